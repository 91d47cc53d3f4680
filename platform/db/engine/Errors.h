// The words the user is shown for the engine's failures.
#pragma once

#include "db/engine/Engine.h"

namespace dbengine {

extern const char* const notUpdatableMessage;
extern const char* const updateConflictMessage;
extern const char* const deleteConflictMessage;

// The failure that stops a snapshot growing past its limit.
EngineError tooLarge(const Limits& limits);

}  // namespace dbengine
