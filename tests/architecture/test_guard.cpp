/*
 * Checks how a failing step is contained: skipStep turns it into a false return, and
 * connectGuarded ends just the handler it was thrown in. Around each test a Qt message handler
 * collects the lines of the "kes.steps" category in g_logged, and the tests read their outcome
 * from that list. Debug lines appear there only after logSteps(), while an unexpected exception is
 * logged regardless.
 */
#include "shared/Failure.h"
#include "shared/Guard.h"

#include <QTimer>
#include <QtTest>
#include <stdexcept>

using namespace kes;

namespace {

QStringList g_logged;

// Each entry is the message type's number, a space and the text, so a critical line starts with
// "2". Messages of other categories are dropped while this handler is installed.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (QLatin1String(context.category) == QLatin1String("kes.steps"))
        g_logged << QString::number(type) + QLatin1Char(' ') + text;
}

} // namespace

class TestGuard : public QObject {
    Q_OBJECT
    QtMessageHandler m_previous = nullptr;

    void logSteps() { QLoggingCategory::setFilterRules(QStringLiteral("kes.steps.debug=true")); }

  private slots:
    void init() {
        g_logged.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    // Clears the filter rule too, so that a test that called logSteps() does not make the steps
    // loud for the next one.
    void cleanup() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }

    void stepsAreSilentByDefault() {
        QVERIFY(!kesSteps().isDebugEnabled());
        QVERIFY(!skipStep([] { fail(FailCode::General, QStringLiteral("refused")); }));
        QVERIFY(g_logged.isEmpty());
    }

    void aSkippedStepIsLoggedWithItsPlaceAndReason() {
        logSteps();
        // The skipStep call must stay directly below this line, or the place looked for in the log
        // is wrong.
        const int line = __LINE__ + 1;
        QVERIFY(!skipStep([] { fail(FailCode::NotFound, QStringLiteral("no such file")); }));
        QVERIFY(skipStep([] {}));
        QCOMPARE(g_logged.size(), 1);
        QVERIFY2(g_logged[0].contains(QStringLiteral("test_guard.cpp")), qPrintable(g_logged[0]));
        QVERIFY2(g_logged[0].contains(QString::number(line)), qPrintable(g_logged[0]));
        QVERIFY2(g_logged[0].contains(QStringLiteral("no such file")), qPrintable(g_logged[0]));
    }

    void aFailedStepEndsOnlyItsHandler() {
        logSteps();
        QTimer timer;
        timer.setSingleShot(true);
        int before = 0, after = 0;
        // Qt calls handlers in the order they were connected, so "second" runs after this one has
        // failed.
        connectGuarded(&timer, &QTimer::timeout, this, "first", [&] {
            ++before;
            fail(FailCode::General, QStringLiteral("refused"));
            ++after;
        });
        int second = 0;
        connectGuarded(&timer, &QTimer::timeout, this, "second", [&] { ++second; });
        timer.start(0);
        QTRY_COMPARE(second, 1);
        QCOMPARE(before, 1);
        QCOMPARE(after, 0);
        QCOMPARE(g_logged.size(), 1);
        QVERIFY2(g_logged[0].contains(QStringLiteral("first")), qPrintable(g_logged[0]));
    }

    void noExceptionReachesTheEventLoop() {
        // Qt cannot unwind an exception through its event loop: without the guard the
        // process would end here.
        QTimer timer;
        timer.setSingleShot(true);
        bool ran = false;
        connectGuarded(&timer, &QTimer::timeout, this, "faulty", [&] {
            ran = true;
            throw std::runtime_error("out of range");
        });
        timer.start(0);
        QTRY_VERIFY(ran);
        // A fault is reported even with the steps' log off.
        QCOMPARE(g_logged.size(), 1);
        QVERIFY2(g_logged[0].startsWith(QString::number(QtCriticalMsg)), qPrintable(g_logged[0]));
        QVERIFY2(g_logged[0].contains(QStringLiteral("out of range")), qPrintable(g_logged[0]));
    }

    void theSignalsArgumentsReachTheHandler() {
        QObject receiver;
        QObject* gone = nullptr;
        auto* sender = new QObject;
        connectGuarded(sender, &QObject::destroyed, &receiver, "destroyed",
                       [&](QObject* o) { gone = o; });
        // destroyed is emitted during the delete, so `gone` is set once it returns; just the
        // pointer's value is compared afterwards.
        delete sender;
        QCOMPARE(gone, sender);
    }
};

QTEST_MAIN(TestGuard)
#include "test_guard.moc"
