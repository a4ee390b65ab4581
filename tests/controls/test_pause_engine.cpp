// Pause, replay and seeking by key over the real engine: a paused item is not taken
// for ended by the tick, replay still steps back, and a seek past the end moves on.
#include "Clips.h"
#include "TestSupport.h"
#include "commands/PlayerCommands.h"
#include "shared/Controls.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kes;
using kes::test::Harness;

class TestPauseEngine : public QObject {
    Q_OBJECT
    QTemporaryDir media;
    QString one, two;

  private slots:
    void initTestCase() {
        one = test::makeClip(media.path(), "avi", 3, "one");
        two = test::makeClip(media.path(), "avi", 3, "two");
        QVERIFY(!one.isEmpty() && !two.isEmpty());
    }

    void pauseHoldsThenTheListMovesOn() {
        Harness h(test::UseEngine::Mpv);
        Form1& f1 = h.form1();
        f1.show();
        f1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f1));
        h.dialogs->answer({one, two});
        h.trigger(QStringLiteral("open"));
        MpvEngine& e = *h.mpv;
        QTRY_VERIFY_WITH_TIMEOUT(e.state() == EngineState::Playing && e.Position() > 1.3, 10000);

        QTest::keyClick(&f1, Qt::Key_Space);
        QVERIFY(e.isPaused());
        // mpv's last report from before the pause took hold may still come in.
        QTest::qWait(300);
        const double held = e.Position();
        // Longer than what was left of the clip: a running item would have ended.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2500) {
            f1.Timer1_Timer();
            QTest::qWait(100);
        }
        QCOMPARE(e.MediaPath(), one);
        QCOMPARE(e.state(), EngineState::Playing);
        QVERIFY(e.isPaused());
        QVERIFY2(qAbs(e.Position() - held) < 0.05, qPrintable(QString::number(e.Position())));

        playerCommands(f1)->Timer2_Timer();
        QVERIFY(qAbs(e.Position() - (held - 1)) < 0.05);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(e.Position() - (held - 1)) < 0.1, 5000);
        QVERIFY(e.isPaused());

        QTest::keyClick(&f1, Qt::Key_Space);
        QVERIFY(!e.isPaused());
        // Resumed, it plays to its end and the tick moves on to the next entry.
        QTRY_COMPARE_WITH_TIMEOUT((f1.Timer1_Timer(), e.MediaPath()), two, 10000);

        // Past the end of the last entry: the item ends, and nothing follows it.
        QTRY_VERIFY_WITH_TIMEOUT(e.state() == EngineState::Playing && e.Position() > 0.2, 10000);
        QTest::keyClick(&f1, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(e.state(), EngineState::Ended, 5000);
        QVERIFY(e.Position() >= e.ClipLength());
        f1.Timer1_Timer();
        QCOMPARE(e.MediaPath(), two);
        // Before the start stops at 0, and playback goes on from there.
        QTest::keyClick(&f1, Qt::Key_Down);
        QCOMPARE(e.Position(), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(e.state(), EngineState::Playing, 5000);
    }
};

QTEST_MAIN(TestPauseEngine)
#include "test_pause_engine.moc"
