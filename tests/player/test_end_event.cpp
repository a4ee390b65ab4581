// The engine's end of an item runs the tick's advance at once; the tick still runs it too,
// and between them an item is moved on from exactly once.

#include "Clips.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kes;
using kes::test::Harness;

class TestEndEvent : public QObject {
    Q_OBJECT

  private slots:
    void advancesOnceWhicheverComesFirst_data() {
        QTest::addColumn<bool>("tickFirst");
        QTest::newRow("end event first") << false;
        QTest::newRow("tick first") << true;
    }
    void advancesOnceWhicheverComesFirst() {
        QFETCH(bool, tickFirst);
        Harness h;
        h.form1().Timer1->stop(); // the test ticks by hand
        h.fillPlaylist({"/a.rm", "/b.rm", "/c.rm"});
        h.form3().setSelected(0, true);
        h.engine->setMediaPath("/a.rm");
        h.engine->endItem();
        h.engine->clearCalls();
        if (tickFirst) h.form1().Timer1_Timer();
        QCoreApplication::processEvents();
        // The advance's own steps, once: the next entry put twice and started, by the
        // end event alone when no tick came first.
        const QStringList once = {"MediaPath=/b.rm", "MediaPath=/b.rm", "Start"};
        QCOMPARE(h.engine->calls(), once);
        h.form1().Timer1_Timer();
        QCoreApplication::processEvents();
        QCOMPARE(h.engine->calls(), once);
        QCOMPARE(h.form3().ListIndex(), 1);
        QVERIFY(!h.form3().Selected(0) && !h.form3().Selected(2));
    }

    void endsAloneCarryTheRealEngineThroughThePlaylist() {
        QTemporaryDir media;
        const QString one = test::makeClip(media.path(), "avi", 1, "1");
        const QString broken = test::makeClip(media.path(), "text", 1, "2");
        const QString three = test::makeClip(media.path(), "mpg", 1, "3");
        QVERIFY(!one.isEmpty() && !broken.isEmpty() && !three.isEmpty());
        Harness h(test::UseEngine::Mpv);
        h.form1().show();
        h.dialogs->answer({one, broken, three});
        h.trigger(QStringLiteral("open"));
        // With no tick, only the engine's ends can move the playlist on, past the
        // broken clip too.
        h.form1().Timer1->stop();
        QTRY_VERIFY_WITH_TIMEOUT(h.form3().ListIndex() == 2 && h.mpv->state() == EngineState::Ended,
                                 20000);
        QCOMPARE(h.mpv->MediaPath(), three);
    }
};

QTEST_MAIN(TestEndEvent)
#include "test_end_event.moc"
