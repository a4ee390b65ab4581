#pragma once
// Failed steps: the layer under the windows throws StepFailed; handlers in skip
// mode run each step through skipStep(), handlers in recovery mode catch it once.
// Every failed step is logged under kes.steps (off by default; on with
// QT_LOGGING_RULES="kes.steps.debug=true"), so "it did nothing" can be traced.

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <exception>
#include <utility>

namespace kes {

Q_DECLARE_LOGGING_CATEGORY(kesSteps)

enum class FailCode {
    General,
    Cancelled,     // a dialog with CancelError set was cancelled
    Overflow,      // a number did not fit the integer it was narrowed to
    LimitReached,  // a list that takes no more entries
    DriveNotReady, // a volume that has gone away or cannot be read
    NotFound,      // a file that cannot be opened
};

class StepFailed : public std::exception {
  public:
    explicit StepFailed(FailCode code, QString what = {})
        : m_code(code), m_what(std::move(what)), m_utf8(m_what.toUtf8()) {}
    FailCode code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_what; }
    const char* what() const noexcept override { return m_utf8.constData(); }

  private:
    FailCode m_code = FailCode::General;
    QString m_what;
    QByteArray m_utf8;
};

[[noreturn]] inline void fail(FailCode code, const QString& what = {}) {
    throw StepFailed(code, what);
}

// Writes one failed step to kes.steps: where it was abandoned (the caller's file and
// line) and why. The clang that builds the fuzzer has no std::source_location.
void logFailedStep(const StepFailed& failure, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE());

// Runs one step of a skip-mode handler; returns whether it succeeded.
template <class Step>
bool skipStep(Step&& step, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const StepFailed& failure) {
        logFailedStep(failure, file, line);
        return false;
    }
}

} // namespace kes
