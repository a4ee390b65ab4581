/*
 * Logs what ended a handler to kes.steps: a StepFailed at debug level, which the category hides by
 * default, anything else as critical, which it shows.
 */
#include "shared/Guard.h"

namespace kes {

void logHandlerFailed(const char* handler, const StepFailed& failure) noexcept {
    qCDebug(kesSteps).noquote() << "handler" << handler << "ended by a failed step, code"
                                << int(failure.code()) << failure.message();
}

void logHandlerEscape(const char* handler, const std::exception* e) noexcept {
    qCCritical(kesSteps) << "handler" << handler << "ended by an unexpected exception:"
                         << (e ? e->what() : "(not a std::exception)");
}

} // namespace kes
