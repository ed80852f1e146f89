#include "shell/LineEvents.h"

LineEvents &LineEvents::instance()
{
    static LineEvents events;
    return events;
}
