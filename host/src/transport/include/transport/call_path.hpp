// The one road of a bridge call through the host, whatever carries it: the shell
// reads the call off its transport (a request of the transport scheme, a message of
// the web view's channel) on the UI thread and hands it over here; the registry checks
// the key, the origin and the name and starts a task; the answer, made on a worker (or
// at once for a refusal), is shaped for the transport on the thread that made it and
// handed to the UI thread, where the shell delivers it. A dropped call (wrong key) is
// never answered: the shell learns it from the result and finishes what it holds.
#pragma once

#include <memory>
#include <utility>

#include "bridge/command_registry.hpp"
#include "transport/ui_dispatcher.hpp"

namespace cdm::transport {

// `shape(CommandAnswer) -> R` runs where the answer is made (a worker for a started
// call); `deliver(R)` runs on the UI thread, at most once. `ui` outlives every call.
// `call` is moved into dispatch(); the check cannot see that through the template.
template <class Shape, class Deliver>
// NOLINTNEXTLINE(performance-unnecessary-value-param)
bridge::DispatchResult carry_call(bridge::CommandRegistry& registry, UiDispatcher& ui, bridge::CommandCall call,
                                  Shape shape, Deliver deliver) {
    auto delivery = std::make_shared<Deliver>(std::move(deliver));
    return registry.dispatch(std::move(call), [&ui, shape = std::move(shape), delivery](bridge::CommandAnswer answer) {
        ui.post([delivery, shaped = shape(std::move(answer))]() mutable { (*delivery)(std::move(shaped)); });
    });
}

}  // namespace cdm::transport
