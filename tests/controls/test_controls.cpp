// The keys, the picture's context menu and the entry after or before, on the windows
// over the scripted engine.
#include "ControlWindows.h"
#include "TestSupport.h"
#include "commands/PlaybackControls.h"
#include "commands/PlayerCommands.h"
#include "shared/Controls.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using namespace kes;
using kes::test::Harness;

// Drives the player's windows as a user would and checks what reaches the scripted engine. A test
// loads a list with play(), whose second argument is the index of the entry to start, then clicks
// a key on f1() or triggers a menu action. The outcome is read from the engine's record of calls,
// from its state and from the windows. Comparing the whole record works because play() leaves it
// empty, so what is found there came from the step under test.
class TestControls : public kes::test::ControlWindows {
    Q_OBJECT

  private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so a row
    // starts with new windows and an engine no earlier row has touched.
    void init() { startWindows(); }
    void cleanup() { h.reset(); }

    void keyTable_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("fullScreen");
        const int none = Qt::NoModifier;
        // From the middle entry Page Down leads to c.avi. The lists are compared whole and in
        // order, so both MediaPath calls belong to the expectation and Start must come after them.
        const QStringList page = {"MediaPath=/v/c.avi", "MediaPath=/v/c.avi", "Start"};
        QTest::newRow("Space") << int(Qt::Key_Space) << none << QStringList{"Pause=1"} << false;
        QTest::newRow("M") << int(Qt::Key_M) << none << QStringList{"Mute=1"} << false;
        // A plain arrow jumps 5 seconds to a key frame; with Shift it moves 1 second to the exact
        // place. The second word of the record tells the two modes apart.
        QTest::newRow("Right") << int(Qt::Key_Right) << none << QStringList{"SeekBy=5,key"}
                               << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << QStringList{"SeekBy=-5,key"} << false;
        QTest::newRow("Shift+Right") << int(Qt::Key_Right) << int(Qt::ShiftModifier)
                                     << QStringList{"SeekBy=1,exact"} << false;
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier)
                                    << QStringList{"SeekBy=-1,exact"} << false;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << QStringList{"SeekBy=60,key"} << false;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << QStringList{"SeekBy=-60,key"}
                              << false;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << page << false;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none
                                 << QStringList{"MediaPath=/v/a.avi", "MediaPath=/v/a.avi", "Start"}
                                 << false;
        // The empty call list is part of the check: going fullscreen concerns the window and must
        // not reach the engine.
        QTest::newRow("F11") << int(Qt::Key_F11) << none << QStringList{} << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << QStringList{} << true;
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringList{} << true;
        // Esc leaves fullscreen but must not enter it, so in a window it changes neither the
        // window nor the engine.
        QTest::newRow("Esc while windowed")
            << int(Qt::Key_Escape) << none << QStringList{} << false;
    }
    void keyTable() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, calls);
        QFETCH(bool, fullScreen);
        // Starting in the middle of three entries gives both page keys a neighbour to go to.
        play({"/v/a.avi", "/v/b.avi", "/v/c.avi"}, 1);
        // At 20 seconds the Down row asks for 20 - 60 = -40. The record holds the step as it was
        // asked for, -60, not a clamped target.
        h->engine->setPositionValue(20);
        QTest::keyClick(&f1(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(h->engine->calls(), calls);
        // The controller's own flag and the window's real state are compared separately, since one
        // could change without the other.
        QCOMPARE(controls().fullScreen().active(), fullScreen);
        QCOMPARE(f1().isFullScreen(), fullScreen);
        if (fullScreen) {
            QTest::keyClick(&f1(), Qt::Key_Escape);
            QVERIFY(!controls().fullScreen().active());
        }
    }

    // Every key of the menus keeps its item: none of the new keys takes a Ctrl key or F1.
    void menuKeysUntouched() {
        QSet<QKeySequence> menuKeys;
        for (QAction* a : f1().menuBar()->findChildren<QAction*>())
            if (!a->shortcut().isEmpty()) menuKeys << a->shortcut();
        // Without a key known to be there, an empty set would let the loop below pass with nothing
        // compared.
        QVERIFY(menuKeys.contains(QKeySequence("Ctrl+O")));
        QMenu* menu = controls().contextMenu();
        for (QAction* a : menu->actions())
            for (const QKeySequence& k : a->shortcuts()) {
                // The loop goes over shortcuts(), not shortcut(), so a second key given to the
                // same action is checked too.
                QVERIFY2(!menuKeys.contains(k), qPrintable(k.toString()));
                QVERIFY(k != QKeySequence(Qt::Key_F1));
                QVERIFY(!(k[0].keyboardModifiers() & Qt::ControlModifier));
            }
    }

    // The tick also moves the list on, so it must not mistake a paused item for one that has
    // ended.
    void pauseHoldsAgainstTheTick() {
        play({"/v/a.avi", "/v/b.avi"}, 0);
        h->engine->setPositionValue(30);
        QTest::keyClick(&f1(), Qt::Key_Space);
        QVERIFY(h->engine->isPaused());
        // The tick is run by hand, five times in a row, so the test does not depend on timer
        // intervals.
        for (int i = 0; i < 5; ++i)
            f1().Timer1_Timer();
        QCOMPARE(h->engine->MediaPath(), QString("/v/a.avi"));
        QVERIFY(h->engine->isPaused());
        // The slider and the status line still follow the item.
        QCOMPARE(f1().Slider1->Value(), 32);
        QCOMPARE(f1().Label1->text(), QString("节目:.../v/a.avi"));
        // Replay steps back while paused, and the pause holds.
        playerCommands(f1())->Timer2_Timer();
        // One step back from 30 gives 29, which also shows that the five ticks left the position
        // alone.
        QCOMPARE(h->engine->Position(), 29.0);
        QVERIFY(h->engine->isPaused());
        QTest::keyClick(&f1(), Qt::Key_Space);
        QVERIFY(!h->engine->isPaused());
        // play() left the record empty, so this counts the steps of this test: the pause, the
        // ticks and the resume together made a single Start.
        QCOMPARE(h->engine->callsStartingWith("Start"), QStringList{"Start"});
    }

    void seekPastTheEndAdvances_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("playing");
        // The three rows step by 5 seconds: 57 + 5 = 62 lies past the end and leads to the next
        // entry at 0, 3 - 5 = -2 is held at 0 in the same item, and 50 + 5 = 55 is an ordinary
        // seek.
        QTest::newRow("past the end") << 57.0 << int(Qt::Key_Right) << 0.0 << "/v/b.avi";
        QTest::newRow("before the start") << 3.0 << int(Qt::Key_Left) << 0.0 << "/v/a.avi";
        QTest::newRow("short of the end") << 50.0 << int(Qt::Key_Right) << 55.0 << "/v/a.avi";
    }
    void seekPastTheEndAdvances() {
        QFETCH(double, from);
        QFETCH(int, key);
        QFETCH(double, position);
        QFETCH(QString, playing);
        play({"/v/a.avi", "/v/b.avi"}, 0);
        h->engine->setPositionValue(from);
        QTest::keyClick(&f1(), Qt::Key(key));
        // One tick by hand after the key lets the window move on from an item that has run out,
        // without waiting for the timer.
        f1().Timer1_Timer();
        QCOMPARE(h->engine->MediaPath(), playing);
        QCOMPARE(h->engine->Position(), position);
    }

    void nextAndPreviousAtTheEnds_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");
        QTest::newRow("next from the first") << 0 << int(Qt::Key_PageDown) << 1;
        // The list does not wrap: next on the last entry and previous on the first leave the
        // selection where it was.
        QTest::newRow("next from the last") << 2 << int(Qt::Key_PageDown) << 2;
        QTest::newRow("previous from the last") << 2 << int(Qt::Key_PageUp) << 1;
        QTest::newRow("previous from the first") << 0 << int(Qt::Key_PageUp) << 0;
    }
    void nextAndPreviousAtTheEnds() {
        QFETCH(int, current);
        QFETCH(int, key);
        QFETCH(int, selected);
        const QStringList entries = {"/v/a.avi", "/v/b.avi", "/v/c.avi"};
        play(entries, current);
        QTest::keyClick(&f1(), Qt::Key(key));
        QCOMPARE(f3().ListIndex(), selected);
        QCOMPARE(h->engine->MediaPath(), entries.at(selected));
        // At an end the key must not restart the playing item either, so the expected number of
        // starts is 0 there and 1 after a real move.
        QCOMPARE(h->engine->startCount(), selected == current ? 0 : 1);
    }

    // The same entry the advance would choose: an empty entry ends the list.
    void nextStopsAtAnEmptyEntry() {
        play({"/v/a.avi", "", "/v/c.avi"}, 0);
        // hasNextEntry() has to agree with the key: it answers false although c.avi stands beyond
        // the empty entry.
        QVERIFY(!f1().player().hasNextEntry());
        QTest::keyClick(&f1(), Qt::Key_PageDown);
        QCOMPARE(h->engine->MediaPath(), QString("/v/a.avi"));
    }

    void trackMenus() {
        // The tracks are scripted before play(), so the item has them from the moment it opens.
        // The two rows cover a track without a title and one with a title.
        h->engine->scriptTracks(TrackKind::Subtitle,
                                {{1, "", "chi", true, true}, {2, "English", "eng", false, false}});
        h->engine->scriptTracks(TrackKind::Audio, {{1, "", "", true, false}});
        play({"/v/a.avi"}, 0);
        // Filling the menus directly stands in for opening the context menu.
        controls().fillTrackMenus();
        auto* subs = controls().contextMenu()->findChild<QMenu*>("subtitles");
        auto* audio = controls().contextMenu()->findChild<QMenu*>("audiotracks");
        QCOMPARE(subs->title(), QString("字幕"));
        QCOMPARE(audio->title(), QString("音轨"));
        QStringList captions;
        // The star carries the check mark into the text, so one comparison covers captions, order
        // and the selected track.
        for (QAction* a : subs->actions())
            captions << a->text() + (a->isChecked() ? "*" : "");
        // A track without a title is named by its kind and number, one with a title by that title,
        // and the language follows in brackets. The row that turns subtitles off comes first, so
        // track 2 is at index 2.
        QCOMPARE(captions, (QStringList{"关闭字幕", "字幕 1 [chi]*", "English [eng]"}));
        subs->actions().at(2)->trigger();
        subs->actions().at(0)->trigger();
        // Turning subtitles off is sent as track 0, a number none of the scripted tracks has.
        QCOMPARE(h->engine->calls(), (QStringList{"Track=sub,2", "Track=sub,0"}));
        controls().fillTrackMenus();
        // The refill takes its check mark from the engine's present choice, so after Track=sub,0
        // the off row is the checked one.
        QVERIFY(subs->actions().at(0)->isChecked());
        // The sound menu has no row for turning it off: one track gives one action.
        QCOMPARE(audio->actions().size(), 1);
        QCOMPARE(audio->actions().at(0)->text(), QString("音轨 1"));
    }

    // Each opening of the menu once left a new action group behind in each track menu.
    void trackMenusKeepOneGroup() {
        h->engine->scriptTracks(TrackKind::Subtitle,
                                {{1, "", "chi", true, true}, {2, "English", "eng", false, false}});
        // Two audio tracks are needed here, since with a single one the exclusive choice below
        // could not be seen.
        h->engine->scriptTracks(TrackKind::Audio,
                                {{1, "", "", true, false}, {2, "", "", false, false}});
        play({"/v/a.avi"}, 0);
        QMenu* menu = controls().contextMenu();
        // Emitting the signal runs what an opening would run, without showing a popup that would
        // wait for the user.
        for (int i = 0; i < 20; ++i)
            emit menu->aboutToShow();
        for (const char* name : {"subtitles", "audiotracks"}) {
            auto* tracks = menu->findChild<QMenu*>(name);
            const QList<QActionGroup*> groups = tracks->findChildren<QActionGroup*>();
            QCOMPARE(groups.size(), 1);
            // The group must hold the menu's present actions in the same order. An action left
            // over from an earlier fill, or one missing from the group, would make the lists
            // differ.
            QCOMPARE(groups.first()->actions(), tracks->actions());
            // Still one choice at a time after the refills.
            tracks->actions().last()->trigger();
            QStringList checked;
            for (QAction* a : tracks->actions())
                if (a->isChecked()) checked << a->text();
            QCOMPARE(checked, QStringList{tracks->actions().last()->text()});
        }
    }

    void contextMenuListsTheKeys() {
        // Separators are left out and the portable form of the keys is used, so the rows do not
        // depend on the desktop's language. The submenus have no key and end in a bare "=".
        QStringList rows;
        for (QAction* a : controls().contextMenu()->actions())
            if (!a->isSeparator())
                rows << a->text() + "=" + a->shortcut().toString(QKeySequence::PortableText);
        QCOMPARE(rows, (QStringList{"暂停/继续=Space",
                                    "全屏/退出全屏=Return",
                                    "静音/取消静音=M",
                                    "快进5秒=Right",
                                    "快退5秒=Left",
                                    "精确快进1秒=Shift+Right",
                                    "精确快退1秒=Shift+Left",
                                    "快进60秒=Up",
                                    "快退60秒=Down",
                                    "下一个=PgDown",
                                    "上一个=PgUp",
                                    "加快播放速度=]",
                                    "减慢播放速度=[",
                                    "正常速度=Backspace",
                                    "截图=S",
                                    "A-B 循环=L",
                                    "下一帧=.",
                                    "上一帧=,",
                                    "字幕提前0.1秒=Z",
                                    "字幕延后0.1秒=X",
                                    "字幕=",
                                    "音轨=",
                                    "章节=",
                                    "循环=",
                                    "记住播放位置=",
                                    "最近播放="}));
    }
};

// Supplies main(), which creates the application object and runs the private slots. The moc file
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestControls)
#include "test_controls.moc"
