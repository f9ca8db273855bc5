/*
 * Counts each delivery before Update runs, so one that throws counts too.
 */
#include "instruments/transport/runtime/observer.h"

void Observer::Notify(Subject* subject, Argument* argument) {
    stats_.CountRefresh();
    Update(subject, argument);
}
