/*
 * Registers the processor as the object's owner, its DbOwner base already built.
 */
#include "instruments/transport/application/apf_processor_monitor.h"

#include "instruments/transport/database/db_object.h"

ApfProcessorMonitor::ApfProcessorMonitor(DbObject& object) { object.RegisterOwner(this); }
