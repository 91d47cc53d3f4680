// The artwork embedded under ":/art".
#pragma once

// Registers the artwork resource. Linking tirmovan_resources already does so
// before main(); calling this as well is harmless and makes the dependency
// plain where the pictures are used.
void InitTirmovanResources();
