// Speed, screenshots, the A-B loop, frame steps, the subtitle delay, the wheel and the
// picture's context menu (chapters, loop modes, remembered positions, recent files), on
// the windows over the scripted engine.
#include "controls/ControlWindows.h"
#include "player/Player.h"
#include "session/PlaybackMemory.h"
#include "session/Preferences.h"
#include "session/RecentFiles.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWheelEvent>

using namespace kes;

// Each test drives the windows by key, wheel, menu action or player call, then reads what reached
// the scripted engine. The engine logs calls as text such as "Speed=1.25", in order, so the tests
// can check the values as well as the number of calls.
class TestDailyControls : public kes::test::ControlWindows {
    Q_OBJECT

    QAction* contextItem(const QString& name) {
        // Searches submenus too, and gives null when no action has that object name.
        return controls().contextMenu()->findChild<QAction*>(name);
    }
    QMenu* submenu(const QString& name) {
        return controls().contextMenu()->findChild<QMenu*>(name);
    }
    Player& player() { return f1().player(); }

  private slots:
    // Runs before each data row as well as each test, so speed, delay, loop points and preferences
    // start afresh.
    void init() { startWindows(); }
    void cleanup() { h.reset(); }

    void keys_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("text");
        // Builds the one logged call that a speed change should make; rows join several with + in
        // the order of the keys.
        const auto speed = [](const char* x) { return QStringList{QStringLiteral("Speed=") + x}; };
        QTest::newRow("]") << QList<int>{Qt::Key_BracketRight} << speed("1.25") << "播放速度 1.25×";
        // The steps are not even: from 1 the keys give 1.25, 1.5 and then 2, not 1.75.
        QTest::newRow("] ] ]") << QList<int>{Qt::Key_BracketRight, Qt::Key_BracketRight,
                                             Qt::Key_BracketRight}
                               << speed("1.25") + speed("1.5") + speed("2") << "播放速度 2.0×";
        QTest::newRow("[") << QList<int>{Qt::Key_BracketLeft} << speed("0.75") << "播放速度 0.75×";
        QTest::newRow("Backspace after [") << QList<int>{Qt::Key_BracketLeft, Qt::Key_Backspace}
                                           << speed("0.75") + speed("1") << "播放速度 1.0×";
        // Frame steps put no text on the picture, hence the empty string.
        QTest::newRow(". and ,") << QList<int>{Qt::Key_Period, Qt::Key_Comma}
                                 << QStringList{"Frame=+1", "Frame=-1"} << "";
        QTest::newRow("Z") << QList<int>{Qt::Key_Z} << QStringList{"SubDelay=-0.1"}
                           << "字幕延迟 -0.1 秒";
        QTest::newRow("X X Z") << QList<int>{Qt::Key_X, Qt::Key_X, Qt::Key_Z}
                               << QStringList{"SubDelay=0.1", "SubDelay=0.2", "SubDelay=0.1"}
                               << "字幕延迟 0.1 秒";
        // Back at zero, both the call and the text must read as plain zero, with no minus sign
        // left over.
        QTest::newRow("Z X") << QList<int>{Qt::Key_Z, Qt::Key_X}
                             << QStringList{"SubDelay=-0.1", "SubDelay=0"} << "字幕延迟 0.0 秒";
    }
    void keys() {
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, calls);
        QFETCH(QString, text);
        play({"/v/a.avi"}, 0);
        h->engine->setPositionValue(20);
        for (int k : keys)
            QTest::keyClick(&f1(), Qt::Key(k));
        QStringList made = h->engine->calls();
        // The text is checked by itself below; with its calls taken out, the rest must match
        // exactly, so one extra call to the engine fails the row.
        made.removeIf([](const QString& c) { return c.startsWith("Text="); });
        QCOMPARE(made, calls);
        QCOMPARE(h->engine->shownText(), text);
    }

    // ] and [ stop at the ends of the range; a speed between steps goes to the next one.
    void speedRange_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<bool>("up");
        QTest::addColumn<double>("to");
        QTest::newRow("top") << 3.0 << true << 3.0;
        QTest::newRow("bottom") << 0.5 << false << 0.5;
        // 1.1 is not a step itself: up goes to 1.25, the next step above, and down to 1.0, the
        // next below, rather than adding or taking away a fixed amount.
        QTest::newRow("between, up") << 1.1 << true << 1.25;
        QTest::newRow("between, down") << 1.1 << false << 1.0;
        QTest::newRow("2 down") << 2.0 << false << 1.5;
    }
    void speedRange() {
        QFETCH(double, from);
        QFETCH(bool, up);
        QFETCH(double, to);
        play({"/v/a.avi"}, 0);
        // Set on the engine, not through the player, so the step has to start from the speed the
        // engine really has.
        h->engine->setSpeed(from);
        player().stepSpeed(up);
        QCOMPARE(player().speed(), to);
        // Out of range from outside (the desktop) is kept within it.
        player().setSpeed(7);
        // 7 is cut to 3 and 0.1 is raised to 0.5, the same ends at which the keys stop.
        QCOMPARE(player().speed(), 3.0);
        player().setSpeed(0.1);
        QCOMPARE(player().speed(), 0.5);
    }

    void screenshotGoesToThePicturesFolder() {
        const QString pictures = h->programDir.filePath("图片");
        QVERIFY(test::usePicturesFolder(pictures));
        play({"/v/第1集.avi"}, 0);
        // 75.5 s is 1 minute 15.5 seconds, which the file name writes as 00-01-15.500, with
        // milliseconds and with hyphens where a clock has colons.
        h->engine->setPositionValue(75.5);
        // Empties the text first, so that the empty text found after the key means S has announced
        // nothing yet.
        h->engine->showText({}, 0);
        QTest::keyClick(&f1(), Qt::Key_S);
        const QString shot = pictures + "/Kestrunedirodeze/第1集 00-01-15.500.png";
        QCOMPARE(h->engine->callsStartingWith("Screenshot="), QStringList{"Screenshot=" + shot});
        // Said once the engine has written it, not before.
        QCOMPARE(h->engine->shownText(), QString());
        // Lets the scripted engine report success for the pending screenshot; only this answer may
        // bring up the message.
        h->engine->finishScreenshots(true);
        QCOMPARE(h->engine->shownText(), QString("截图已保存：第1集 00-01-15.500.png"));
        QVERIFY(QFileInfo(pictures + "/Kestrunedirodeze").isDir());
        // Again at the same place before the engine has written the first: a name of its own.
        QTest::keyClick(&f1(), Qt::Key_S);
        QCOMPARE(h->engine->callsStartingWith("Screenshot=").last(),
                 "Screenshot=" + pictures + "/Kestrunedirodeze/第1集 00-01-15.500 (2).png");
        // Nothing to take while nothing plays.
        h->engine->setMediaPath({});
        // The log still holds the two earlier screenshots, which would hide whether this key press
        // asked for another.
        h->engine->clearCalls();
        QTest::keyClick(&f1(), Qt::Key_S);
        QVERIFY(h->engine->callsStartingWith("Screenshot=").isEmpty());
    }

    // L goes round three states: set A, set B, cancel. In the logged pairs -1 means a point that
    // is not set. At 12 s A is set (12,-1); at 5 s the press is ignored and sends nothing; at 20.5
    // s B is set (12,20.5); the last press cancels (-1,-1).
    void abLoopCycles() {
        play({"/v/a.avi", "/v/b.avi"}, 0);
        h->engine->setPositionValue(12);
        QTest::keyClick(&f1(), Qt::Key_L);
        QCOMPARE(h->engine->shownText(), QString("A-B 循环：A 点 0:12"));
        // B before A makes no loop; A stays.
        h->engine->setPositionValue(5);
        QTest::keyClick(&f1(), Qt::Key_L);
        h->engine->setPositionValue(20.5);
        QTest::keyClick(&f1(), Qt::Key_L);
        // The text drops the fraction, 20.5 showing as 0:20, while the engine is given the exact
        // 20.5.
        QCOMPARE(h->engine->shownText(), QString("A-B 循环：0:12 - 0:20"));
        QTest::keyClick(&f1(), Qt::Key_L);
        QCOMPARE(h->engine->shownText(), QString("A-B 循环已取消"));
        QCOMPARE(h->engine->callsStartingWith("AbLoop="),
                 (QStringList{"AbLoop=12,-1", "AbLoop=12,20.5", "AbLoop=-1,-1"}));
        // B is where playback is: it goes back to A at once.
        QCOMPARE(h->engine->callsStartingWith("Position="), QStringList{"Position=12"});
        // Points set on one item do not carry to the next: L there sets a new A.
        h->engine->setPositionValue(30);
        QTest::keyClick(&f1(), Qt::Key_L);
        QTest::keyClick(&f1(), Qt::Key_PageDown);
        // 3 lies before the old A at 30. Had that A been carried over, this press would count as a
        // B before A and send nothing, so the call below proves it was dropped.
        h->engine->setPositionValue(3);
        // Cleared after the change of item, so calls made by the change itself are not counted.
        h->engine->clearCalls();
        QTest::keyClick(&f1(), Qt::Key_L);
        QCOMPARE(h->engine->callsStartingWith("AbLoop="), QStringList{"AbLoop=3,-1"});
    }

    void wheelSeeksOverThePicture_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QStringList>("calls");
        // Qt reports 120 for one notch of a usual wheel, and each full 120 seeks by 5 seconds.
        QTest::newRow("up") << QList<int>{120} << QStringList{"SeekBy=5,key"};
        QTest::newRow("down") << QList<int>{-120} << QStringList{"SeekBy=-5,key"};
        // Small movements add up: 60 + 60 makes one notch and one seek, and the third 60 is kept
        // waiting without a seek.
        QTest::newRow("touchpad halves") << QList<int>{60, 60, 60} << QStringList{"SeekBy=5,key"};
        // 240 in one event gives two seeks of 5, not one of 10.
        QTest::newRow("two notches")
            << QList<int>{240} << QStringList{"SeekBy=5,key", "SeekBy=5,key"};
    }
    void wheelSeeksOverThePicture() {
        QFETCH(QList<int>, deltas);
        QFETCH(QStringList, calls);
        play({"/v/a.avi"}, 0);
        QWidget* client = f1().client();
        const QPoint at = f1().mp1->surface()->geometry().center();
        for (int d : deltas) {
            QWheelEvent e(at, client->mapToGlobal(at), {}, {0, d}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            // sendEvent delivers before it returns, so the log can be read at once. It is compared
            // whole, which relies on play() leaving no calls of its own there.
            QCoreApplication::sendEvent(client, &e);
        }
        QCOMPARE(h->engine->calls(), calls);
    }

    // Every key of the context menu is its own and none is a menu bar's.
    void keysAreDistinct() {
        // Starts with the menu bar's keys and takes in each context menu key once it is checked,
        // so a clash with the bar and a clash between two context items both fail.
        QSet<QKeySequence> seen;
        for (QAction* a : f1().menuBar()->findChildren<QAction*>())
            if (!a->shortcut().isEmpty()) seen << a->shortcut();
        const QStringList ours = {"speedup",   "speeddown", "speednormal", "screenshot", "abloop",
                                  "nextframe", "prevframe", "subearlier",  "sublater"};
        for (QAction* a : controls().contextMenu()->actions())
            for (const QKeySequence& k : a->shortcuts()) {
                QVERIFY2(!seen.contains(k), qPrintable(k.toString()));
                seen << k;
            }
        // Makes sure the loop above had something to check: each of these actions must exist, have
        // a key and be in the context menu.
        for (const QString& name : ours) {
            QAction* a = f1().findChild<QAction*>(name);
            QVERIFY2(a && !a->shortcut().isEmpty(), qPrintable(name));
            QVERIFY(controls().contextMenu()->actions().contains(a));
        }
    }

    void chaptersListedWhenThereAreSome() {
        play({"/v/a.avi"}, 0);
        // The menu is brought up to date on this signal, so emitting it does the work of opening
        // the menu without a popup on the screen.
        emit controls().contextMenu()->aboutToShow();
        QVERIFY(!submenu("chapters")->menuAction()->isVisible());
        h->engine->scriptChapters({{"片头", 0}, {"", 95.5}, {"片尾", 3700}});
        // Opening another item after scripting the chapters makes the player meet them as those of
        // a new clip.
        h->engine->setMediaPath("/v/b.avi");
        emit controls().contextMenu()->aboutToShow();
        QMenu* chapters = submenu("chapters");
        QVERIFY(chapters->menuAction()->isVisible());
        QStringList captions;
        for (QAction* a : chapters->actions())
            captions << a->text();
        // A chapter without a title gets its number, counted from 1. The time follows a tab, which
        // QMenu sets in the shortcut column. 95.5 s shows as 1:35, and 3700 s, being 1 h 1 min 40
        // s, as 1:01:40.
        QCOMPARE(captions, (QStringList{"片头\t0:00", "章节 2\t1:35", "片尾\t1:01:40"}));
        h->engine->clearCalls();
        chapters->actions().at(1)->trigger();
        // The seek uses the chapter's exact start, 95.5, not the whole seconds of the caption.
        QCOMPARE(h->engine->calls(), QStringList{"Position=95.5"});
    }

    void loopModes_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("next"); // "" when nothing new is put
        // current counts from 0, so 2 is c.avi, the last entry: with looping off nothing follows
        // it, while looplist goes round to a.avi.
        QTest::newRow("off, last") << "loopoff" << 2 << "";
        QTest::newRow("off, middle") << "loopoff" << 1 << "/v/c.avi";
        QTest::newRow("entry") << "loopentry" << 1 << "/v/b.avi";
        QTest::newRow("list, last") << "looplist" << 2 << "/v/a.avi";
        QTest::newRow("list, middle") << "looplist" << 0 << "/v/b.avi";
    }
    void loopModes() {
        QFETCH(QString, item);
        QFETCH(int, current);
        QFETCH(QString, next);
        emit controls().contextMenu()->aboutToShow();
        // Off is the mode of a fresh configuration, before anything is chosen.
        QVERIFY(contextItem("loopoff")->isChecked());
        contextItem(item)->trigger();
        emit controls().contextMenu()->aboutToShow();
        QVERIFY(contextItem(item)->isChecked());
        play({"/v/a.avi", "/v/b.avi", "/v/c.avi"}, current);
        // Ending the item does not move the list by itself; the tick called next sees the ended
        // state and puts the next entry.
        h->engine->endItem();
        f1().Timer1_Timer();
        const QStringList put = h->engine->callsStartingWith("MediaPath=");
        if (next.isEmpty()) {
            QVERIFY2(put.isEmpty(), qPrintable(put.join(' ')));
        } else {
            QVERIFY(!put.isEmpty());
            QCOMPARE(put.last(), "MediaPath=" + next);
            QCOMPARE(h->engine->state(), EngineState::Playing);
            // Matters most for loopentry, where the same path is put again and must start from the
            // beginning.
            QCOMPARE(h->engine->Position(), 0.0);
        }
        // Kept for the next run.
        player().memory()->flush();
        // A new Preferences object reads the file rather than the player's memory, so flush() has
        // to come first or the change might not be on disk yet.
        QCOMPARE(Preferences(h->userDir.filePath("config")).loopMode(), player().loopMode());
    }

    void rememberPositionsIsKept() {
        emit controls().contextMenu()->aboutToShow();
        QAction* resume = contextItem("resume");
        QVERIFY(resume->isCheckable());
        QVERIFY(!resume->isChecked());
        resume->trigger();
        QVERIFY(player().preferences()->rememberPositions());
        player().memory()->flush();
        QVERIFY(Preferences(h->userDir.filePath("config")).rememberPositions());
        // Switching off must be saved too, not only switching on, so the file is read again after
        // the second trigger.
        resume->trigger();
        player().memory()->flush();
        QVERIFY(!Preferences(h->userDir.filePath("config")).rememberPositions());
    }

    void recentFilesOpenAsOneFile() {
        const QString a = h->programDir.filePath("甲.avi");
        const QString b = h->programDir.filePath("乙.avi");
        for (const QString& f : {a, b}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Started by any command, each is noted once the tick sees it.
        player().playFiles({a});
        // QTimer's timeout is a private signal that cannot be emitted from here, so it is invoked
        // by name. This runs what is connected to the timer without waiting for its interval. It
        // must happen before b is played, or a would never be seen by a tick.
        QVERIFY(QMetaObject::invokeMethod(f1().Timer1, "timeout"));
        player().playFiles({b});
        QVERIFY(QMetaObject::invokeMethod(f1().Timer1, "timeout"));
        // Written on the worker; the menu shows the list it wrote.
        player().memory()->flush();
        emit controls().contextMenu()->aboutToShow();
        QMenu* recent = submenu("recent");
        QVERIFY(recent->isEnabled());
        QStringList captions;
        for (QAction* act : recent->actions())
            captions << act->text();
        // The newest comes first, so index 1 below is a, which is not the file that was played
        // last.
        QCOMPARE(captions, (QStringList{"乙.avi", "甲.avi"}));
        // Emptied so that the count of 1 afterwards can only come from the menu entry, which must
        // both fill the list and start the file.
        f3().clearPlaylist();
        h->engine->clearCalls();
        recent->actions().at(1)->trigger();
        QCOMPARE(f3().count(), 1);
        QCOMPARE(f3().entry(0), a);
        QCOMPARE(h->engine->MediaPath(), a);
    }
};

QTEST_MAIN(TestDailyControls)
#include "test_daily_controls.moc"
