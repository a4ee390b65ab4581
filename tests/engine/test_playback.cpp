// The windows over the real engine: the refresh tick walks the playlist as items end,
// past items that cannot be played, and stops after the last.
#include "Clips.h"
#include "TestSupport.h"
#include "player/Player.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace kes;
using kes::test::Harness;
using kes::test::UseEngine;

class TestPlayback : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<Harness> h;

  private slots:
    void init() { h = std::make_unique<Harness>(UseEngine::Mpv); }
    void cleanup() { h.reset(); }

    void playlistPlaysThroughAndSkipsBrokenItems() {
        const QStringList entries = {
            test::makeClip(dir.path(), "avi", 1.5, "first"),
            test::makeClip(dir.path(), "text", 1, "broken"),
            dir.filePath("missing.rm"),
            "http://127.0.0.1:9/remote.avi",
            test::makeClip(dir.path(), "mpg", 1.5, "last"),
        };
        for (const QString& e : entries) {
            QVERIFY(!e.isEmpty());
            h->form3().appendEntry(e);
        }
        h->form3().setSelected(0, true);
        h->form1().player().PlaySelected();
        MpvEngine& mp = *h->mpv;

        // Watch how far each entry got while it was the engine's item.
        QHash<QString, double> reached;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            const QString path = mp.MediaPath();
            if (mp.state() == EngineState::Playing || mp.state() == EngineState::Ended)
                reached[path] = std::max(reached.value(path), mp.Position());
            if (h->form3().ListIndex() == entries.size() - 1 && mp.state() == EngineState::Ended)
                break;
            QTest::qWait(5);
        }
        QCOMPARE(h->form3().ListIndex(), int(entries.size() - 1));
        QCOMPARE(mp.state(), EngineState::Ended);
        QVERIFY(reached.value(entries.first()) >= 1.4); // played to its end, not skipped
        QVERIFY(reached.value(entries.last()) >= 1.4);
        // Nothing more happens after the last entry, however many ticks look at it.
        QSignalSpy ticks(h->form1().Timer1, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 20000);
        QCOMPARE(mp.MediaPath(), entries.last());
        QCOMPARE(mp.state(), EngineState::Ended);
    }
};

QTEST_MAIN(TestPlayback)
#include "test_playback.moc"
