// The item tracker on scripted orders of the core's events: the orders a real core
// produces only now and then (a late end of the previous entry, an answer for an older
// item, a stale end flag after a switch, a seek while loading) played on purpose.
#include "engine/ItemTracker.h"

#include <QTest>
#include <map>
#include <vector>

using namespace kes;

namespace {

// Notes what the tracker asks of the core, and the tags it asked with, so a script can
// answer any earlier request.
class RecordingCore final : public ItemCore {
  public:
    QStringList done;
    std::map<QString, std::vector<std::uint64_t>> tags; // per request kind, oldest first

    void opening() override { done << "opening"; }
    void load(std::uint64_t tag, const QString& path) override {
        tags["load"].push_back(tag);
        done << "load " + path;
    }
    void stop() override { done << "stop"; }
    void ask(std::uint64_t tag, Value value) override {
        const QString kind = value == Value::Duration  ? "duration"
                             : value == Value::TimePos ? "time"
                                                       : "eof";
        tags[kind].push_back(tag);
        done << "ask " + kind;
    }
    void seek(std::uint64_t tag, double seconds, Seek how) override {
        tags["seek"].push_back(tag);
        done << (how == Seek::Exact ? QStringLiteral("seek %1 exact").arg(seconds)
                                    : QStringLiteral("step %1").arg(seconds));
    }
    void setPause(bool paused) override { done << QStringLiteral("pause %1").arg(paused); }
    void addSubtitleFiles(const QString&) override { done << "subtitles"; }
    void blankOpenName(std::uint64_t tag) override {
        tags["blank"].push_back(tag);
        done << "blank";
    }
    void continueHook(std::uint64_t hook) override {
        done << QStringLiteral("continue %1").arg(hook);
    }
    void repaint() override {}
};

// Plays a script of steps separated by ";". A reply answers the latest request of its
// kind, or with "@-2" the one before it, and so on.
//   put PATH | putbad PATH | start-item | pause-item 0|1 | seek S | seekby S exact|key
//   loadok N [@-K] | loadrefused | seekok [@-K] | seekfail | duration|time|eof V [@-K]
//   started N | loaded | end N eof|error | restart | obs-time S | obs-duration S | obs-eof 0|1
//   obs-pause 0|1
//   hook H | blankok | blankfail
void play(ItemTracker& t, RecordingCore& core, const QString& script) {
    for (const QString& raw : script.split(';', Qt::SkipEmptyParts)) {
        QStringList w = raw.simplified().split(' ');
        const QString op = w.value(0);
        int back = 1;
        if (w.last().startsWith("@-")) back = w.takeLast().mid(2).toInt();
        const auto tagOf = [&](const QString& kind) {
            const auto& list = core.tags[kind];
            if (int(list.size()) < back) qFatal("no %s request to answer", qPrintable(kind));
            return list[list.size() - back];
        };
        const double n = w.value(1).toDouble();
        if (op == "put") {
            t.put(w.value(1), true);
        } else if (op == "putbad") {
            t.put(w.value(1), false);
        } else if (op == "start-item") {
            t.start();
        } else if (op == "pause-item") {
            t.setPaused(n != 0);
        } else if (op == "seek") {
            t.setPosition(n);
        } else if (op == "seekby") {
            t.seekBy(n, w.value(2) == "exact" ? SeekMode::Exact : SeekMode::KeyFrame);
        } else if (op == "loadok") {
            t.replied({tagOf("load"), 0, std::int64_t(n), std::nullopt});
        } else if (op == "loadrefused") {
            t.replied({tagOf("load"), -1, -1, std::nullopt});
        } else if (op == "seekok" || op == "seekfail") {
            t.replied({tagOf("seek"), op == "seekok" ? 0 : -1, -1, std::nullopt});
        } else if (op == "duration" || op == "time" || op == "eof") {
            t.replied({tagOf(op), 0, -1, n});
        } else if (op == "started") {
            t.started(std::int64_t(n));
        } else if (op == "loaded") {
            t.loaded();
        } else if (op == "end") {
            t.ended(std::int64_t(n), w.value(2) == "eof");
        } else if (op == "restart") {
            t.restarted();
        } else if (op == "obs-time") {
            t.timePosChanged(n);
        } else if (op == "obs-duration") {
            t.durationChanged(n);
        } else if (op == "obs-eof") {
            t.eofChanged(n != 0);
        } else if (op == "obs-pause") {
            t.pauseChanged(n != 0);
        } else if (op == "hook") {
            t.hooked(std::uint64_t(n));
        } else if (op == "blankok" || op == "blankfail") {
            t.replied({tagOf("blank"), op == "blankok" ? 0 : -1, -1, std::nullopt});
        } else {
            qFatal("unknown step %s", qPrintable(raw));
        }
    }
}

// The first item, loaded and playing a 10 s clip from its start.
const QString kPlayingA = "put /a.avi; loadok 1; started 1; loaded; duration 10; time 0; eof 0; ";
// The same, a 100 s clip: room for key frames after a step's target.
const QString kPlayingLong =
    "put /a.avi; loadok 1; started 1; loaded; duration 100; time 0; eof 0; ";
// The first item played to its end; then the second put.
const QString kEndedAThenB = kPlayingA + "obs-time 9.96; obs-eof 1; put /b.avi; ";

} // namespace

Q_DECLARE_METATYPE(EngineState)

class TestItemTracker : public QObject {
    Q_OBJECT
  private slots:
    void eventOrders_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<EngineState>("state");
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("length");

        using S = EngineState;
        QTest::newRow("loads and plays")
            << kPlayingA + "obs-time 2.5" << S::Playing << "/a.avi" << 2.5 << 10.0;
        QTest::newRow("loaded before the load's answer")
            << "put /a.avi; started 1; loaded; loadok 1; duration 8" << S::Playing << "/a.avi"
            << 0.0 << 8.0;
        QTest::newRow("plays to its end")
            << kPlayingA + "obs-time 9.96; obs-eof 1" << S::Ended << "/a.avi" << 10.0 << 10.0;
        QTest::newRow("the previous end flag comes after a switch")
            << kEndedAThenB + "loadok 2; obs-eof 1; started 2; loaded; obs-time 0.1" << S::Playing
            << "/b.avi" << 0.1 << 0.0;
        QTest::newRow("an answer for the previous item comes after a switch")
            << kPlayingA + "put /b.avi; loadok 2; started 2; loaded; eof 1 @-2; duration 60 @-2"
            << S::Playing << "/b.avi" << 0.0 << 0.0;
        QTest::newRow("the previous entry's end comes after the new one loaded")
            << kPlayingA + "put /b.avi; loadok 2; started 2; loaded; end 1 eof" << S::Playing
            << "/b.avi" << 0.0 << 0.0;
        QTest::newRow("the previous entry's end comes before the new one's answer")
            << kPlayingA + "put /b.avi; end 1 error; loadok 2" << S::Opening << "/b.avi" << 0.0
            << 0.0;
        QTest::newRow("an end naming no entry while the new one has none yet")
            << "put /a.avi; end -1 error" << S::Opening << "/a.avi" << 0.0 << 0.0;
        QTest::newRow("the older item's load is answered after the newer one was put")
            << "put /a.avi; put /b.avi; loadok 1 @-2; started 1; loaded; end 1 error" << S::Opening
            << "/b.avi" << 0.0 << 0.0;
        QTest::newRow("the newer item loads after the older one's late answer")
            << "put /a.avi; put /b.avi; loadok 1 @-2; started 1; loaded; loadok 2; started 2; "
               "loaded; duration 5"
            << S::Playing << "/b.avi" << 0.0 << 5.0;
        QTest::newRow("a seek while loading is kept until loaded")
            << "put /a.avi; seek 5; loadok 1; started 1; loaded; duration 10" << S::Playing
            << "/a.avi" << 5.0 << 10.0;
        QTest::newRow("time before a seek landed is not where it went")
            << kPlayingA + "obs-time 1; seek 6; obs-time 1.1; seekok; obs-time 1.2; restart"
            << S::Playing << "/a.avi" << 6.0 << 10.0;
        QTest::newRow("the end flag before a seek landed does not end it")
            << kPlayingA + "obs-time 9.9; seek 2; obs-eof 1; seekok; restart" << S::Playing
            << "/a.avi" << 2.0 << 10.0;
        QTest::newRow("a landed seek reports where it landed")
            << kPlayingA + "seek 6; seekok; restart; time 6.04; eof 0" << S::Playing << "/a.avi"
            << 6.04 << 10.0;
        QTest::newRow("two seeks: the first one's restart is not the second's")
            << kPlayingA + "seek 3; seek 7; seekok @-2; restart; obs-time 3.1" << S::Playing
            << "/a.avi" << 7.0 << 10.0;
        QTest::newRow("a refused seek waits for no restart")
            << kPlayingA + "seek 3; seekfail; obs-time 1.5" << S::Playing << "/a.avi" << 1.5
            << 10.0;
        QTest::newRow("ends while paused")
            << kPlayingA + "pause-item 1; obs-time 9.96; obs-eof 1; start-item" << S::Ended
            << "/a.avi" << 10.0 << 10.0;
        QTest::newRow("a seek after the end plays on from there")
            << kPlayingA + "obs-time 9.96; obs-eof 1; seek 4; seekok; restart; time 4; eof 0"
            << S::Playing << "/a.avi" << 4.0 << 10.0;
        QTest::newRow("a seek past the end lands at the end")
            << kPlayingA + "seekby 30 key; seekok; restart; time 10; eof 1" << S::Ended << "/a.avi"
            << 10.0 << 10.0;
        // The core's answer to a step forward past the last key frame: it ends the file,
        // pauses, and shows the last frame; the item had ended and stood paused.
        const QString noKeyFrameAfter =
            "obs-time 1; seekby 5 key; seekok; restart; obs-pause 1; obs-eof 1; restart; "
            "obs-eof 0; ";
        QTest::newRow("a step forward lands on the next key frame")
            << kPlayingLong + "obs-time 2.3; seekby 5 key; seekok; restart; time 10; obs-time 10.1"
            << S::Playing << "/a.avi" << 10.1 << 100.0;
        QTest::newRow("a step forward past the last key frame goes to its target")
            << kPlayingLong + noKeyFrameAfter + "time 5.96; eof 0; seekok; restart; time 6; eof 0"
            << S::Playing << "/a.avi" << 6.0 << 100.0;
        QTest::newRow("a step back lands at or before its target")
            << kPlayingLong + "obs-time 8; seekby -5 key; seekok; restart; time 0" << S::Playing
            << "/a.avi" << 0.0 << 100.0;
        QTest::newRow("the core ends the entry after its end")
            << kPlayingA + "obs-time 9.96; obs-eof 1; end 1 eof" << S::Ended << "/a.avi" << 10.0
            << 10.0;
        QTest::newRow("broken while opening")
            << "put /a.avi; loadok 1; started 1; end 1 eof" << S::Failed << "/a.avi" << 0.0 << 0.0;
        QTest::newRow("refused by the core")
            << "put /a.avi; loadrefused" << S::Failed << "/a.avi" << 0.0 << 0.0;
        QTest::newRow("an entry that cannot be told apart")
            << "put /a.avi; loadok -1" << S::Failed << "/a.avi" << 0.0 << 0.0;
        QTest::newRow("no playable file")
            << kPlayingA + "putbad /gone.avi" << S::Failed << "/gone.avi" << 0.0 << 0.0;
        QTest::newRow("no path") << kPlayingA + "putbad " << S::Empty << "" << 0.0 << 0.0;
    }

    void eventOrders() {
        QFETCH(QString, script);
        RecordingCore core;
        ItemTracker t(core);
        play(t, core, script);
        QFETCH(EngineState, state);
        QFETCH(QString, path);
        QFETCH(double, position);
        QFETCH(double, length);
        QCOMPARE(t.state(), state);
        QCOMPARE(t.path(), path);
        QCOMPARE(t.position(), position);
        QCOMPARE(t.clipLength(), length);
    }

    // What goes to the core, in order, for the orders where the order matters.
    void requests_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("tail"); // the last requests made

        QTest::newRow("a new item plays whatever pause the last one was left in")
            << kPlayingA + "pause-item 1; put /b.avi"
            << QStringList{"pause 1", "opening", "pause 0", "load /b.avi"};
        QTest::newRow("loaded: fresh values asked for, subtitles added, the kept seek made")
            << "put /a.avi; seek 5; loadok 1; started 1; loaded"
            << QStringList{"ask duration", "ask time", "ask eof", "subtitles", "seek 5 exact"};
        QTest::newRow("a landed seek asks where it landed")
            << kPlayingA + "seek 6; seekok; restart"
            << QStringList{"seek 6 exact", "ask time", "ask eof"};
        QTest::newRow("a restart with a seek still on its way asks nothing")
            << kPlayingA + "seek 3; seek 7; seekok @-2; restart"
            << QStringList{"seek 3 exact", "seek 7 exact"};
        QTest::newRow("key frames for a relative seek, the exact end past the end")
            << kPlayingLong + "seekby 4 key; seekok; restart; time 10; seekby 300 key"
            << QStringList{"step 4", "ask time", "ask eof", "seek 100 exact"};
        QTest::newRow("a step forward within the last group of pictures goes exactly")
            << kPlayingLong + "obs-time 82; seekby 5 key; seekok; restart; time 87; seekby -5 key"
            << QStringList{"seek 87 exact", "ask time", "ask eof", "step -5"};
        QTest::newRow("a step that landed past its target stands")
            << kPlayingLong + "obs-time 1; seekby 5 key; seekok; restart; time 10"
            << QStringList{"step 5", "ask time", "ask eof"};
        // Where the core stepped from a frame behind the kept position, a key frame just
        // short of the target still counts; further short, the target is sought exactly.
        QTest::newRow("a step landing within a frame short of its target stands")
            << kPlayingLong + "obs-time 1; seekby 5 key; seekok; restart; time 5.96"
            << QStringList{"step 5", "ask time", "ask eof"};
        QTest::newRow("a step that landed before its target goes there exactly")
            << kPlayingLong + "obs-time 1; seekby 5 key; seekok; restart; time 0.04"
            << QStringList{"step 5", "ask time", "ask eof", "seek 6 exact", "pause 0"};
        QTest::newRow("a step back that landed after its target goes there exactly")
            << kPlayingLong + "obs-time 8; seekby -5 key; seekok; restart; time 5"
            << QStringList{"step -5", "ask time", "ask eof", "seek 3 exact", "pause 0"};
        QTest::newRow("past the last key frame: exactly, playing on as before")
            << kPlayingLong + "obs-time 1; seekby 5 key; seekok; restart; obs-pause 1; obs-eof 1; "
                              "restart; obs-eof 0; time 5.96; seekok; restart; time 6"
            << QStringList{"step 5",  "ask time", "ask eof", "seek 6 exact",
                           "pause 0", "ask time", "ask eof"};
        // The core's own pause at the end it found may come after the exact seek was asked.
        QTest::newRow("past the last key frame: a late pause of the core's is taken back")
            << kPlayingLong + "obs-time 1; seekby 5 key; seekok; restart; obs-eof 1; obs-pause 1; "
                              "restart; obs-eof 0; time 5.96; seekok; restart; time 6"
            << QStringList{"step 5",  "ask time", "ask eof", "seek 6 exact",
                           "pause 0", "ask time", "ask eof", "pause 0"};
        QTest::newRow("past the last key frame while paused: it stays paused")
            << kPlayingLong + "pause-item 1; obs-time 1; seekby 5 key; seekok; restart; obs-eof 1; "
                              "seekok; restart; time 6"
            << QStringList{"pause 1",      "step 5",   "ask time", "ask eof",
                           "seek 6 exact", "ask time", "ask eof"};
        QTest::newRow("a seek after the end unpauses")
            << kPlayingA + "obs-time 9.96; obs-eof 1; seek 4"
            << QStringList{"seek 4 exact", "pause 0"};
        QTest::newRow("a file that cannot play stops the previous one")
            << kPlayingA + "putbad /gone.avi" << QStringList{"subtitles", "stop"};
        QTest::newRow("an entry that cannot be told apart is stopped")
            << "put /a.avi; loadok -1" << QStringList{"load /a.avi", "stop"};
        QTest::newRow("Start at the end asks nothing, paused or not")
            << kPlayingA + "pause-item 1; obs-time 9.96; obs-eof 1; start-item"
            << QStringList{"subtitles", "pause 1"};
        QTest::newRow("a seek is not made while nothing plays")
            << "put /a.avi; loadrefused; seek 5; seekby 3 exact"
            << QStringList{"opening", "pause 0", "load /a.avi"};

        // The load hook: an entry of ours opens what it names; one the core made itself from
        // a playlist inside a "video" file opens nothing, and if its name cannot be blanked
        // it is stopped before it may go on, unless an item of ours replaces it anyway.
        // The disguised playlist: its own entry ends at once, and entry 2 is the core's.
        const QString disguised = "put /list.avi; loadok 1; started 1; hook 11; end 1 error; "
                                  "started 2; hook 12; ";
        QTest::newRow("our entry goes on")
            << "put /a.avi; loadok 1; started 1; hook 7" << QStringList{"continue 7"};
        QTest::newRow("an older entry of ours goes on too")
            << "put /a.avi; put /b.avi; loadok 1 @-2; started 1; hook 7"
            << QStringList{"load /b.avi", "continue 7"};
        QTest::newRow("the core's entry is blanked, then goes on")
            << disguised + "blankok" << QStringList{"blank", "continue 12"};
        QTest::newRow("not blanked: stopped before it goes on")
            << disguised + "blankfail" << QStringList{"blank", "stop", "continue 12"};
        QTest::newRow("not blanked while our next item opens: that item replaces it")
            << "put /list.avi; loadok 1; started 1; hook 11; end 1 error; put /b.avi; "
               "started 2; hook 12; blankfail"
            << QStringList{"load /b.avi", "blank", "continue 12"};
        QTest::newRow("not blanked, asked before an item was put: that put ends it")
            << disguised + "put /b.avi; blankfail" << QStringList{"load /b.avi", "continue 12"};
        QTest::newRow("not blanked, asked before a put that stopped everything")
            << disguised + "putbad /gone.avi; blankfail"
            << QStringList{"blank", "stop", "continue 12"};
    }

    void requests() {
        QFETCH(QString, script);
        QFETCH(QStringList, tail);
        RecordingCore core;
        ItemTracker t(core);
        play(t, core, script);
        QCOMPARE(core.done.mid(core.done.size() - tail.size()), tail);
    }

    // The numbers the desktop's widgets follow.
    void itemsAndSeeksAreCounted() {
        RecordingCore core;
        ItemTracker t(core);
        play(t, core, kPlayingA + "put /a.avi");
        QCOMPARE(t.itemNumber(), std::uint64_t(2)); // the same file again is a new item
        play(t, core, "put /a.avi");
        QCOMPARE(t.itemNumber(), std::uint64_t(3));
        play(t, core, "seek 4; loadok 3; started 3; loaded; duration 10; seek 2; seekby 1 key");
        QCOMPARE(t.seekCount(), std::uint64_t(3));
        // Time running on, stalling and catching up is no seek.
        play(t, core,
             "seekok @-3; seekok @-2; seekok; restart; time 3; obs-time 3.5; obs-time 9; "
             "obs-time 9.1");
        QCOMPARE(t.seekCount(), std::uint64_t(3));
        QCOMPARE(t.position(), 9.1);
        // Nothing to seek in: no seek.
        play(t, core, "putbad /gone.avi; seek 3");
        QCOMPARE(t.seekCount(), std::uint64_t(3));
    }
};

QTEST_GUILESS_MAIN(TestItemTracker)
#include "test_itemtracker.moc"
