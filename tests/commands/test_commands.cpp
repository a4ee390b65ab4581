/*
 * Triggers the main window's menu commands over the scripted engine and checks what they leave
 * behind: the calls the engine recorded, the check marks, the replay timer and the set of loaded
 * windows. A new Harness is made for every test, with the main window shown and the call list
 * emptied, so expected calls start at the test's own first command. Windows that are closed may be
 * deleted later, through the event queue. Tests that look for a window to be gone therefore call
 * Harness::flushDeletes() first, except where immediate destruction is the point.
 */
#include "TestSupport.h"
#include "commands/Form2.h"
#include "commands/PlayerCommands.h"
#include "search/Form4.h"
#include "shared/AlwaysOnTop.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace kes;
using kes::test::Harness;

namespace {

// The order gives the mark strings below their meaning: the first three items set the volume, the
// last three the balance, and each group carries one mark.
const QStringList kSoundItems = {"soundbig",  "soundmid",  "soundxiao",
                                 "soundliti", "soundleft", "soundri"};

// One character per item, in the order of `items`: "-x-x--" over kSoundItems means that soundmid
// and soundliti are checked.
QString marks(Form1& f1, const QStringList& items) {
    QString out;
    for (const QString& i : items)
        out += f1.checked(i) ? QLatin1Char('x') : QLatin1Char('-');
    return out;
}

// Counts the times a window is hidden: switching always-on-top must not hide it.
class HideCounter : public QObject {
  public:
    int hides = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) ++hides;
        // False passes the event on, so the watched window behaves as it would without the filter.
        return false;
    }
};

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

  private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->form1().show();
        // Drops whatever was recorded while the windows were being made, since the tests compare
        // the whole call list.
        h->engine->clearCalls();
    }
    void cleanup() { h.reset(); }

    // A command moves the mark within its own group and leaves the other group alone: from
    // "-x-x--", soundleft gives "-x--x-". The "again" rows choose an item that is already marked;
    // the value is still put to the engine.
    void soundCommands_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("put");
        QTest::addColumn<QString>("marksAfter"); // big mid xiao liti left ri
        // At start "mid" and "stereo" carry the marks.
        QTest::newRow("soundbig") << "soundbig"
                                  << "Volume=0"
                                  << "x--x--";
        QTest::newRow("soundmid again") << "soundmid"
                                        << "Volume=-1000"
                                        << "-x-x--";
        QTest::newRow("soundxiao") << "soundxiao"
                                   << "Volume=-2000"
                                   << "--xx--";
        QTest::newRow("soundliti again") << "soundliti"
                                         << "Balance=0"
                                         << "-x-x--";
        QTest::newRow("soundleft") << "soundleft"
                                   << "Balance=-9460"
                                   << "-x--x-";
        QTest::newRow("soundri") << "soundri"
                                 << "Balance=9460"
                                 << "-x---x";
    }
    void soundCommands() {
        QFETCH(QString, item);
        QFETCH(QString, put);
        QFETCH(QString, marksAfter);
        Form1& f1 = h->form1();
        QCOMPARE(marks(f1, kSoundItems), QString("-x-x--"));
        h->trigger(item);
        QCOMPARE(h->engine->calls(), QStringList{put});
        QCOMPARE(marks(f1, kSoundItems), marksAfter);
        // The same command again puts the same value and keeps the marks.
        h->trigger(item);
        QCOMPARE(h->engine->calls(), (QStringList{put, put}));
        QCOMPARE(marks(f1, kSoundItems), marksAfter);
    }

    // The two groups are mixed on purpose. The last command of each one decides: soundri leaves
    // the balance at 9460 and soundxiao the volume at -2000.
    void volumeAndBalanceAreIndependent() {
        Form1& f1 = h->form1();
        h->trigger("soundleft");
        h->trigger("soundbig");
        h->trigger("soundri");
        h->trigger("soundxiao");
        QCOMPARE(marks(f1, kSoundItems), QString("--x--x"));
        QCOMPARE(h->engine->volume(), -2000);
        QCOMPARE(h->engine->balance(), 9460);
    }

    void refusedSoundLeavesThePlayerRunning() {
        Form1& f1 = h->form1();
        h->engine->refuse(FakeEngine::Op::Volume);
        h->trigger("soundbig");
        // The mark moves to soundbig although the engine refused the value. The refusal must not
        // stop later commands either, which soundxiao shows once the engine accepts volumes again.
        QCOMPARE(marks(f1, kSoundItems), QString("x--x--"));
        h->engine->refuse(FakeEngine::Op::Volume, false);
        h->trigger("soundxiao");
        QCOMPARE(h->engine->volume(), -2000);
    }

    void replaySpeeds_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("marksAfter"); // hf1 hf2 hf3
        QTest::newRow("hf1") << "hf1" << 40 << "x--";
        QTest::newRow("hf2") << "hf2" << 200 << "-x-";
        QTest::newRow("hf3") << "hf3" << 700 << "--x";
    }
    void replaySpeeds() {
        QFETCH(QString, item);
        QFETCH(int, interval);
        QFETCH(QString, marksAfter);
        Form1& f1 = h->form1();
        const QStringList speeds = {"hf1", "hf2", "hf3"};
        // Off: the speed items cannot be chosen.
        h->trigger(item);
        // Triggering a disabled action does nothing, so the timer keeps its starting interval of
        // 200 ms and the mark stays on hf2.
        QCOMPARE(f1.Timer2->interval(), 200);
        QCOMPARE(marks(f1, speeds), QString("-x-"));

        h->trigger("hf");
        QVERIFY(f1.checked("hf"));
        QVERIFY(f1.Timer2->isActive());
        QCOMPARE(f1.Timer2->interval(), 200);
        for (const QString& s : speeds)
            QVERIFY(f1.item(s)->isEnabled());
        h->trigger(item);
        QCOMPARE(f1.Timer2->interval(), interval);
        QVERIFY(f1.Timer2->isActive());
        QCOMPARE(marks(f1, speeds), marksAfter);
    }

    // Switching replay off stops the timer and disables the speed items, but their mark and the
    // interval stay. Here hf1 is chosen, so replay comes back at 40 ms and not at the starting
    // 200.
    void replayOffAndOnKeepsTheSpeed() {
        Form1& f1 = h->form1();
        h->trigger("hf");
        h->trigger("hf1");
        h->trigger("hf");
        QVERIFY(!f1.checked("hf"));
        QVERIFY(!f1.Timer2->isActive());
        for (const char* s : {"hf1", "hf2", "hf3"})
            QVERIFY(!f1.item(s)->isEnabled());
        QVERIFY(f1.checked("hf1"));
        QCOMPARE(f1.Timer2->interval(), 40);
        h->trigger("hf");
        QVERIFY(f1.Timer2->isActive());
        QCOMPARE(f1.Timer2->interval(), 40);
        QVERIFY(f1.checked("hf1"));
        QVERIFY(!f1.checked("hf2"));
    }

    // A tick puts ReplaySwitch=1 and then goes back by 1, but only from a position above 1: 1.25
    // becomes 0.25, while 1.0 and 0.5 get no Position call. That keeps the new position above
    // zero.
    void replayTick_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<double>("position");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<double>("after");
        QTest::newRow("1.0 stays") << true << 1.0 << QStringList{"ReplaySwitch=1"} << 1.0;
        QTest::newRow("1.25") << true << 1.25 << QStringList{"ReplaySwitch=1", "Position=0.25"}
                              << 0.25;
        QTest::newRow("0.5 stays") << true << 0.5 << QStringList{"ReplaySwitch=1"} << 0.5;
        QTest::newRow("30") << true << 30.0 << QStringList{"ReplaySwitch=1", "Position=29"} << 29.0;
        QTest::newRow("nothing loaded") << false << 0.0 << QStringList{"ReplaySwitch=1"} << 0.0;
    }
    void replayTick() {
        QFETCH(bool, loaded);
        QFETCH(double, position);
        QFETCH(QStringList, calls);
        QFETCH(double, after);
        if (loaded) h->engine->setMediaPath("/a.rm");
        h->engine->setPositionValue(position);
        h->engine->clearCalls();
        // Called directly with replay off, so the timer itself is idle and exactly one tick is
        // measured.
        playerCommands(h->form1())->Timer2_Timer();
        QCOMPARE(h->engine->calls(), calls);
        QCOMPARE(h->engine->Position(), after);
        QCOMPARE(h->engine->replaySwitch(), 1);
    }

    void replayTimerStepsBackWhileOn() {
        h->engine->setMediaPath("/a.rm");
        h->engine->setPositionValue(20);
        h->trigger("hf");
        h->trigger("hf1");
        // At 40 ms a tick, three ticks are enough: 20, 19, 18, 17. The long timeout only allows
        // for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(h->engine->Position() <= 17, 3000);
        h->trigger("hf");
        const double stopped = h->engine->Position();
        // Five intervals of 40 ms: a timer still running would have moved the position by now.
        QTest::qWait(200);
        QCOMPARE(h->engine->Position(), stopped);
    }

    // The two puts of a tick fail independently. With ReplaySwitch refused the step back still
    // happens, from 5 to 4. With Position refused as well the second tick must simply return, and
    // the list still holds the first tick's Position call alone.
    void replayTickSurvivesARefusingEngine() {
        h->engine->setMediaPath("/a.rm");
        h->engine->setPositionValue(5);
        h->engine->refuse(FakeEngine::Op::ReplaySwitch);
        playerCommands(h->form1())->Timer2_Timer();
        QCOMPARE(h->engine->Position(), 4.0);
        h->engine->refuse(FakeEngine::Op::Position);
        playerCommands(h->form1())->Timer2_Timer();
        QCOMPARE(h->engine->callsStartingWith("Position=").size(), 1);
    }

    void topmostTwice() {
        Form1& f1 = h->form1();
        f1.move(120, 90);
        f1.resize(500, 330);
        // The geometry is read only once the window is on the screen, so that a late placement is
        // not mistaken for a move caused by the command.
        QVERIFY(QTest::qWaitForWindowExposed(&f1));
        const QRect before = f1.geometry();
        HideCounter hides;
        // QWidget::setWindowFlags() hides a visible widget, so a count of 0 at the end shows that
        // the switch was made without it.
        f1.installEventFilter(&hides);
        QAction* top1 = f1.item("top1");

        h->trigger("top1");
        // The item shows its state by its text and not by a check mark: while the window is on
        // top, it offers to undo that.
        QCOMPARE(top1->text(), QString("取消窗口置于最顶层"));
        QVERIFY(isAlwaysOnTop(&f1));
        QVERIFY(f1.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(f1.isVisible());
        QCOMPARE(f1.geometry(), before);
        QVERIFY(!top1->isChecked());

        h->trigger("top1");
        QCOMPARE(top1->text(), QString("窗口置于最顶层"));
        QVERIFY(!isAlwaysOnTop(&f1));
        QVERIFY(!f1.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(f1.geometry(), before);
        QCOMPARE(hides.hides, 0);
        QCOMPARE(top1->shortcut(), QKeySequence("Ctrl+T"));
        f1.removeEventFilter(&hides);
    }

    void alwaysOnTopBeforeTheWindowExistsKeepsItsPlace() {
        // `plain` is the reference: both windows get the same geometry, so any shift the platform
        // makes on showing them applies to both, and a difference can come only from the flag.
        QWidget plain, w;
        plain.setGeometry(40, 50, 200, 100);
        w.setGeometry(40, 50, 200, 100);
        setAlwaysOnTop(&w, true);
        QVERIFY(isAlwaysOnTop(&w));
        QVERIFY(!w.isVisible());
        plain.show();
        w.show();
        QVERIFY(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(w.geometry(), plain.geometry());
    }

    void dockingSwitchTwice() {
        Form1& f1 = h->form1();
        QVERIFY(f1.checked("xifu"));
        h->trigger("xifu");
        QVERIFY(!f1.checked("xifu"));
        h->trigger("xifu");
        QVERIFY(f1.checked("xifu"));
    }

    // The menu item hides the playlist without unloading it. The same Form3 object comes back,
    // with its entries, its selection and its numbering column.
    void playlistTwiceKeepsEntries() {
        Form1& f1 = h->form1();
        h->fillPlaylist({"/a.rm", "/b.rm"});
        Form3* f3 = &h->form3();
        h->form3().setSelected(1, true);
        QVERIFY(f3->isVisible());
        h->trigger("playlist");
        QVERIFY(!f1.checked("playlist"));
        QVERIFY(!f3->isVisible());
        QCOMPARE(h->forms->loadedForm3(), f3);
        h->trigger("playlist");
        QVERIFY(f1.checked("playlist"));
        QVERIFY(f3->isVisible());
        QCOMPARE(h->forms->loadedForm3(), f3);
        QCOMPARE(f3->count(), 2);
        QCOMPARE(f3->ListIndex(), 1);
        QCOMPARE(f3->numbering(), QString("1.") + QChar(13) + "2." + QChar(13));
    }

    // Unlike the menu item, the close box unloads the playlist. The next "playlist" command makes
    // a new one, which is empty but on top of other windows again.
    void playlistAfterItsCloseBox() {
        Form1& f1 = h->form1();
        h->fillPlaylist({"/a.rm", "/b.rm"});
        h->form3().close();
        // The closed window is deleted through a posted event, and no event loop runs here to
        // deliver it.
        Harness::flushDeletes();
        QVERIFY(!h->forms->loadedForm3());
        QVERIFY(!f1.checked("playlist"));
        h->trigger("playlist");
        QVERIFY(f1.checked("playlist"));
        Form3* f3 = h->forms->loadedForm3();
        QVERIFY(f3);
        QVERIFY(f3->isVisible());
        QCOMPARE(f3->count(), 0);
        QCOMPARE(f3->numbering(), QString());
        QVERIFY(isAlwaysOnTop(f3));
    }

    // Each window had its own taskbar entry: they are the main window's tool windows now,
    // above everything as before.
    void playlistAndSearchAreToolWindowsOfTheMainWindow() {
        Forms& forms = *h->forms;
        Form1& f1 = h->form1();
        f1.show();
        forms.form4().show();
        QWindow* owner = f1.windowHandle();
        QVERIFY(owner);
        for (QWidget* w :
             {static_cast<QWidget*>(&h->form3()), static_cast<QWidget*>(forms.loadedForm4())}) {
            QCOMPARE(w->windowType(), Qt::Tool);
            QVERIFY(w->windowHandle());
            QCOMPARE(w->windowHandle()->transientParent(), owner);
            QVERIFY(isAlwaysOnTop(w));
        }
    }

    // The about window and the playlist go with the main window, even with replay running, but the
    // search window stays and the program must not end.
    void closingTheMainWindowLeavesTheSearchWindow() {
        Forms& forms = *h->forms;
        h->trigger("hhelp");
        forms.form4().show();
        h->trigger("hf");
        // Qt ends the program when the last window that is no other's closes.
        QSignalSpy last(qApp, &QGuiApplication::lastWindowClosed);
        h->form1().close();
        QCOMPARE(last.count(), 0);
        Harness::flushDeletes();
        QVERIFY(!forms.loadedForm1());
        QVERIFY(!forms.loadedForm2());
        QVERIFY(!forms.loadedForm3());
        QVERIFY(forms.loadedForm4());
        QVERIFY(forms.loadedForm4()->isVisible());
        QVERIFY(!h->ended);
        // What keeps the program running: the one window left that ends it when closed.
        QWidgetList keeping;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->testAttribute(Qt::WA_QuitOnClose)) keeping << w;
        QCOMPARE(keeping, QWidgetList{forms.loadedForm4()});
        // Qt leaves windows with a transient parent out when it decides whether the last window
        // was closed, so the search window must have lost its owner to count.
        QCOMPARE(forms.loadedForm4()->windowHandle()->transientParent(), nullptr);
        // A main window made anew owns it again.
        h->form1();
        QCOMPARE(forms.loadedForm4()->windowHandle()->transientParent(), h->form1().windowHandle());
    }

    // Everything is checked before flushDeletes(), so the windows must be gone by the time the
    // command returns; a deferred deletion would fail here.
    void quitEndsEverythingAtOnce() {
        Forms& forms = *h->forms;
        forms.form4().show();
        QPointer<Form4> f4 = forms.loadedForm4();
        h->trigger("quit");
        QVERIFY(h->ended);
        QVERIFY(!forms.loadedForm1());
        QVERIFY(!forms.loadedForm3());
        QVERIFY(!forms.loadedForm4());
        QVERIFY(!f4); // destroyed, not merely hidden
        Harness::flushDeletes();
    }

    void quitLoadsNoAboutWindow() {
        int aboutWindowsMade = 0;
        const auto countAbout = [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<Form2*>(w)) ++aboutWindowsMade;
        };
        h->trigger("quit");
        // Counted before the deferred deletes run, so an about window made during quit and already
        // waiting for deletion would still be found, hidden or not.
        countAbout();
        Harness::flushDeletes();
        QCOMPARE(aboutWindowsMade, 0);
        QVERIFY(h->ended);
    }

    void quitClosesAnOpenAboutWindow() {
        h->trigger("hhelp");
        QPointer<Form2> about = h->forms->loadedForm2();
        QVERIFY(about && about->isVisible());
        h->trigger("quit");
        QVERIFY(!h->forms->loadedForm2());
        // Until the deferred deletes run, the window may be either destroyed or just hidden; after
        // flushDeletes() the QPointer must be null.
        QVERIFY(!about || !about->isVisible());
        QVERIFY(h->ended);
        Harness::flushDeletes();
        QVERIFY(!about);
    }

    void closingTheMainWindowStopsReplay() {
        Form1& f1 = h->form1();
        h->trigger("hf");
        // A QPointer, since the timer may be destroyed along with the window or merely stopped;
        // either ends the replay.
        QPointer<QTimer> timer2 = f1.Timer2;
        f1.close();
        QVERIFY(!timer2 || !timer2->isActive());
        // f1 is still used after close(), which relies on its deletion being deferred: a
        // flushDeletes() before this check would leave the reference dangling.
        QVERIFY(!f1.checked("playlist"));
    }
};

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
