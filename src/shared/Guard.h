#pragma once
// Every handler the event loop calls goes through here. A StepFailed that a handler
// lets through ends that handler, logged like any failed step; no exception may go on
// into Qt's event loop, which cannot unwind it and would end the program.

#include "shared/Failure.h"

#include <QObject>
#include <exception>
#include <type_traits>
#include <utility>

namespace kes {

// A failed step that ended a whole handler, and anything else that ended one, which is
// a fault and so logged as critical.
void logHandlerFailed(const char* handler, const StepFailed& failure) noexcept;
void logHandlerEscape(const char* handler, const std::exception* e) noexcept;

template <class Handler> void runGuarded(const char* handler, Handler&& run) noexcept {
    try {
        std::forward<Handler>(run)();
    } catch (const StepFailed& failure) {
        logHandlerFailed(handler, failure);
    } catch (const std::exception& e) {
        logHandlerEscape(handler, &e);
    } catch (...) {
        logHandlerEscape(handler, nullptr);
    }
}

// connect() for handlers: the handler takes all of the signal's arguments or none of
// them, and runs guarded.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context,
                                       const char* handler, Handler run) {
    return QObject::connect(sender, signal, context,
                            [handler, run = std::move(run)](auto&&... args) mutable {
                                runGuarded(handler, [&] {
                                    if constexpr (std::is_invocable_v<Handler&, decltype(args)...>)
                                        run(args...);
                                    else
                                        run();
                                });
                            });
}

} // namespace kes
