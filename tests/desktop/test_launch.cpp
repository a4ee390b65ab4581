// A start's request acted on by the windows: the playlist, its numbers and what plays.
#include "Answering.h"
#include "FileBytes.h"
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/Flow.h"
#include "app/SingleInstance.h"
#include "playlist/PlaylistModel.h"

#include <QLabel>
#include <QTest>

using namespace kes;
using kes::test::Harness;

// Drives launches from parsed arguments through to their effect: the command line becomes a
// request, Flow acts on it, and the tests then look at the playlist window, the engine's recorded
// calls and the messages shown. Each row gets its own harness and temporary folder. The last test
// sends the request through the single-instance socket instead of calling launch() directly.
class TestLaunch : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;
    // Holds list.mvk and is the folder that "%T" stands for; the hand-over test also uses it as
    // the meeting place of the two instances.
    std::unique_ptr<QTemporaryDir> tmp;

    // QTest runs the _data functions before init(), when the folder does not exist yet, so the
    // tables write "%T" and the test puts the real path in. For a folder /tmp/x, "%T/a.avi"
    // becomes /tmp/x/a.avi; names without the mark pass unchanged.
    QStringList withFolder(QStringList names) const {
        for (QString& n : names)
            n.replace(QLatin1String("%T"), tmp->path());
        return names;
    }

  private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        h = std::make_unique<Harness>();
        h->form1();
        kes::test::writeBytes(tmp->filePath("list.mvk"), "/lib/p.rm\r\n/lib/q.avi\r\n");
    }
    void cleanup() {
        // The harness goes first, while the folder it may still refer to exists.
        h.reset();
        tmp.reset();
    }

    // Each row gives the playlist and engine state before the launch, the arguments, and then the
    // playlist, the file that starts and the current row expected after it.
    void request_data() {
        QTest::addColumn<QStringList>("before"); // the playlist; its first entry was put
        QTest::addColumn<int>("state");          // EngineState of that entry
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("plays"); // "" when the engine is left alone
        QTest::addColumn<int>("current");

        const int playing = int(EngineState::Playing);
        const int ended = int(EngineState::Ended);
        const int empty = int(EngineState::Empty);
        // The relative name is resolved against the temporary folder, and the missing /gone/c.rm
        // stays in the list like the others.
        QTest::newRow("files replace the playlist, the first plays")
            << QStringList{"/x.rm", "/y.rm"} << playing
            << QStringList{"a.avi", "/m/b.wmv", "/gone/c.rm"}
            << QStringList{"%T/a.avi", "/m/b.wmv", "/gone/c.rm"} << "%T/a.avi" << 0;
        QTest::newRow("enqueue while playing appends only")
            << QStringList{"/x.rm"} << playing << QStringList{"--enqueue", "/m/a.avi", "/m/b.avi"}
            << QStringList{"/x.rm", "/m/a.avi", "/m/b.avi"} << "" << 0;
        // One entry was there before, so the first added file lands at index 1, and that is where
        // playing goes on.
        QTest::newRow("enqueue after the end plays the first added")
            << QStringList{"/x.rm"} << ended << QStringList{"--enqueue", "/m/a.avi", "/m/b.avi"}
            << QStringList{"/x.rm", "/m/a.avi", "/m/b.avi"} << "/m/a.avi" << 1;
        QTest::newRow("enqueue on an empty player")
            << QStringList{} << empty << QStringList{"--enqueue", "/m/a.avi"}
            << QStringList{"/m/a.avi"} << "/m/a.avi" << 0;
        QTest::newRow("a playlist replaces and its first entry plays")
            << QStringList{"/x.rm"} << playing << QStringList{"list.mvk"}
            << QStringList{"/lib/p.rm", "/lib/q.avi"} << "/lib/p.rm" << 0;
        QTest::newRow("a playlist enqueued while playing")
            << QStringList{"/x.rm"} << playing << QStringList{"--enqueue", "%T/list.mvk"}
            << QStringList{"/x.rm", "/lib/p.rm", "/lib/q.avi"} << "" << 0;
        // The only argument is refused, which leaves a request without files, and it must act like
        // the row below: neither the list nor the playing item is touched.
        QTest::newRow("URLs only: nothing changes")
            << QStringList{"/x.rm"} << playing << QStringList{"http://h/a.avi"}
            << QStringList{"/x.rm"} << "" << 0;
        QTest::newRow("no files: nothing changes")
            << QStringList{"/x.rm"} << playing << QStringList{} << QStringList{"/x.rm"} << "" << 0;
    }
    void request() {
        QFETCH(QStringList, before);
        QFETCH(int, state);
        QFETCH(QStringList, args);
        QFETCH(QStringList, after);
        QFETCH(QString, plays);
        QFETCH(int, current);
        h->fillPlaylist(before);
        // Puts the engine in the wanted state by hand, with the first entry selected and loaded.
        // An empty playlist skips this, so the engine keeps its fresh state.
        if (!before.isEmpty()) {
            h->form3().setSelected(0, true);
            h->engine->setMediaPath(before.front());
            h->engine->Start();
            h->engine->setState(EngineState(state));
        }
        // Forgets the calls made by the setup, so that whatever is found later came from the
        // launch.
        h->engine->clearCalls();

        const CommandLine cl =
            parseCommandLine(QStringList{"kestrunedirodeze"} + withFolder(args), tmp->path());
        h->flow->launch(cl.request);

        const QStringList expected = withFolder(after);
        QCOMPARE(h->form3().model()->entries(), expected);
        QCOMPARE(h->form3().numbering(), kes::test::playlistNumbers(1, int(expected.size())));
        QCOMPARE(h->form3().ListIndex(), expected.isEmpty() ? -1 : current);
        // Exactly one row may be selected; a selection left over from before an append or
        // replacement would show up here.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(h->form3().Selected(i), i == current);
        if (plays.isEmpty()) {
            QVERIFY2(h->engine->callsStartingWith("MediaPath=").isEmpty(),
                     qPrintable(h->engine->calls().join(' ')));
            // The setup itself started the engine once when there was an entry, and clearCalls()
            // does not reset that count, so 1 means that the launch added no start.
            QCOMPARE(h->engine->startCount(), before.isEmpty() ? 0 : 1);
        } else {
            QCOMPARE(h->engine->MediaPath(), withFolder({plays}).front());
            QVERIFY(h->engine->calls().contains("Start"));
            QVERIFY(h->form1().Picture1->isHidden());
        }
        // Missing media files and refused URLs bring up no message box at this stage.
        QVERIFY(h->messages->shown().empty());
    }

    // Regression: a playlist file that could not be read emptied the playlist first.
    void unreadablePlaylistLeavesThePlaylist_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("missing") << QStringList{"/nowhere/l.mvk"};
        // A folder named like a playlist does exist, so this row covers a read that fails rather
        // than a name that is not found.
        QTest::newRow("a folder") << QStringList{"%T/folder.mvk"};
        QTest::newRow("missing, enqueued") << QStringList{"--enqueue", "/nowhere/l.mvk"};
    }
    void unreadablePlaylistLeavesThePlaylist() {
        QFETCH(QStringList, args);
        QVERIFY(QDir(tmp->path()).mkdir("folder.mvk"));
        h->fillPlaylist({"/x.rm", "/y.rm"});
        // The second row is chosen so that a reset to the first one would be noticed.
        h->form3().setSelected(1, true);
        h->engine->setMediaPath("/y.rm");
        // After the end, enqueued files would start playing, so this state also shows that a
        // failed load starts nothing.
        h->engine->setState(EngineState::Ended);
        h->engine->clearCalls();

        h->flow->launch(
            parseCommandLine(QStringList{"kestrunedirodeze"} + withFolder(args), "/").request);
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, QStringLiteral("找不到您要打开的文件"));
        QCOMPARE(h->form3().model()->entries(), QStringList({"/x.rm", "/y.rm"}));
        QCOMPARE(h->form3().numbering(), kes::test::playlistNumbers(1, 2));
        QCOMPARE(h->form3().ListIndex(), 1);
        QVERIFY(h->engine->callsStartingWith("MediaPath=").isEmpty());
    }

    // With nothing in the list to protect, the failure must still be told, once, and leave the
    // list empty.
    void missingPlaylistOnAnEmptyPlayerTellsAsOpenPlaylistDoes() {
        h->flow->launch(parseCommandLine({"kestrunedirodeze", "/nowhere/l.mvk"}, "/").request);
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, QStringLiteral("找不到您要打开的文件"));
        QCOMPARE(h->form3().count(), 0);
        QVERIFY(h->engine->callsStartingWith("MediaPath=").isEmpty());
    }

    // Entries added by a second launch must belong to the same run of playing: when a.avi at index
    // 0 ends, b.avi at index 1 follows.
    void enqueuedEntriesAreReachedByTheAdvance() {
        h->flow->launch(parseCommandLine({"k", "/m/a.avi"}, "/").request);
        h->flow->launch(parseCommandLine({"k", "--enqueue", "/m/b.avi"}, "/").request);
        h->engine->endItem();
        // The timer's handler is called directly, so the advance happens now and the test need not
        // wait for a tick.
        h->form1().Timer1_Timer();
        QCOMPARE(h->engine->MediaPath(), QStringLiteral("/m/b.avi"));
        QCOMPARE(h->form3().ListIndex(), 1);
    }

    // A later start hands over through the socket; the running player acts on it and
    // comes to the front, also when it names nothing.
    void laterStartReachesTheRunningPlayer_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("files") << QStringList{"/m/c.avi"} << QStringList{"/m/c.avi"};
        QTest::newRow("nothing") << QStringList{} << QStringList{"/x.rm"};
    }
    void laterStartReachesTheRunningPlayer() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, after);
        h->fillPlaylist({"/x.rm"});
        // Hidden on purpose, so that being visible later can only come from the hand-over.
        h->form1().hide();
        h->engine->clearCalls();
        SingleInstance running(tmp->path());
        // The first instance on a folder becomes the player, so this has to happen before the
        // later start, and serve() must be connected before a request can come in.
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        h->flow->serve(running);

        const LaunchRequest request = parseCommandLine(QStringList{"k"} + args, "/").request;
        // start() blocks until the player answers, and the player answers from this thread's event
        // loop; called directly here it would wait for itself. Capturing by reference works
        // because whileAnswering() returns after the work is done.
        const auto role =
            kes::test::whileAnswering([&] { return SingleInstance(tmp->path()).start(request); });
        QCOMPARE(role, SingleInstance::Role::HandedOver);
        // The later start can return before the window is shown, so this keeps the event loop
        // running until it is.
        QTRY_VERIFY(h->form1().isVisible());
        QCOMPARE(h->form3().model()->entries(), after);
        // fillPlaylist() loads nothing into the engine, so a start that names no file must leave
        // the media path empty.
        QCOMPARE(h->engine->MediaPath(), args.isEmpty() ? QString() : args.front());
    }
};

QTEST_MAIN(TestLaunch)
#include "test_launch.moc"
