#include "shared/Failure.h"

namespace kes {

// Critical only by default: a skipped step is the program's normal course, not news.
Q_LOGGING_CATEGORY(kesSteps, "kes.steps", QtCriticalMsg)

void logFailedStep(const StepFailed& failure, const char* file, int line) {
    qCDebug(kesSteps).noquote() << "step failed at" << QStringLiteral("%1:%2").arg(file).arg(line)
                                << "code" << int(failure.code()) << failure.message();
}

} // namespace kes
