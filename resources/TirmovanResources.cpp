/*
 * Registers the embedded artwork resource through Qt's resource initialization macro.
 */
#include "TirmovanResources.h"

#include <QtGlobal>

void InitTirmovanResources()
{
    Q_INIT_RESOURCE(art);
}
