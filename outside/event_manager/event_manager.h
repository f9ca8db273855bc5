#pragma once
// The platform's event hub EventManager, an outside component (its interface
// is declared with the platform layer in outside/vesk/vesk.h): subscribers
// name an event source and give a dispatch sink; every event of that source
// reaches the sink's Invoke until the subscription's last reference goes.
//
// The stand-in in this folder (an in-process server, `outside_event_manager`)
// keeps the subscriptions of the process and delivers each event on the
// thread that fires it, to the subscribers in subscription order.
#include <string>

#include "outside/vesk/vesk.h"

namespace quor::outside {

// A new hub object (all hub objects of a process share the subscriptions).
HRESULT create_event_manager(IEventManager** hub);

// Delivers event `dispid` (no arguments) of `source` to its subscribers;
// the number of sinks it reached.
int fire_event(std::u16string_view source, DISPID dispid);

}  // namespace quor::outside
