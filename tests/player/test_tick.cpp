#include "TestSupport.h"
#include "player/Layout.h"
#include "playlist/PlaylistModel.h"
#include "shared/Controls.h"
#include "shared/Numeric.h"

#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace kes;
using kes::test::Harness;

namespace {
// Counts the events that would mean a control was moved, resized or re-texted.
class EventCounter : public QObject {
  public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ToolTipChange:
        case QEvent::LayoutRequest:
        case QEvent::FontChange:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
};
} // namespace

class TestTick : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

    Form1& f1() { return h->form1(); }
    Form3& f3() { return h->form3(); }
    void tick() { f1().Timer1_Timer(); }

  private slots:
    void init() {
        h = std::make_unique<Harness>();
        f1().Timer1->stop(); // the tests tick by hand
        f1().show();
    }
    void cleanup() { h.reset(); }

    void statusLine_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("afterTick");
        QTest::addColumn<QString>("afterResize");
        QTest::newRow("nothing loaded") << ""
                                        << "节目:..."
                                        << "节目:...";
        QTest::newRow("16 characters") << "/movies/abcd.avi"
                                       << "节目:.../movies/abcd.avi"
                                       << "节目:...movies/abcd.avi";
        QTest::newRow("longer") << "/home/用户/电影/第一集.rmvb"
                                << "节目:...e/用户/电影/第一集.rmvb"
                                << "节目:.../用户/电影/第一集.rmvb";
    }
    void statusLine() {
        QFETCH(QString, path);
        QFETCH(QString, afterTick);
        QFETCH(QString, afterResize);
        if (!path.isEmpty()) h->engine->setMediaPath(path);
        tick();
        QCOMPARE(f1().Label1->text(), afterTick);
        f1().Form_Resize();
        QCOMPARE(f1().Label1->text(), afterResize);
        tick();
        QCOMPARE(f1().Label1->text(), afterTick);
    }

    // Under a window manager the outer size counts a frame, thicker or thinner than the
    // layout assumes: the layout's row can reach below the client area or leave a band
    // under it, and the picture, a native window, can cover the row or reach past the
    // client area's right edge (the tick makes it as wide as the outer width).
    void fitsInTheClientArea_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("picture");
        QTest::addColumn<int>("rowTop");
        QTest::addColumn<QRect>("fitted");
        // The start size: a client area of 395 x 246 px below the menu bar.
        QTest::newRow("inside: unchanged")
            << QSize(395, 246) << QRect(3, 1, 389, 200) << 229 << QRect(3, 1, 389, 200);
        QTest::newRow("as wide as the outer width") // openbox: 397 px in a 395 px client area
            << QSize(395, 246) << QRect(3, 1, 397, 200) << 229 << QRect(3, 1, 392, 200);
        QTest::newRow("down to the row")
            << QSize(395, 246) << QRect(3, 1, 392, 240) << 229 << QRect(3, 1, 392, 228);
        QTest::newRow("left of the client area")
            << QSize(395, 246) << QRect(-5, 1, 100, 100) << 229 << QRect(0, 1, 95, 100);
        QTest::newRow("maximised")
            << QSize(1280, 981) << QRect(3, 1, 1290, 962) << 964 << QRect(3, 1, 1277, 962);
        QTest::newRow("tiny: the row above the top, no room for the picture")
            << QSize(50, 7) << QRect(3, 1, 40, 50) << -10 << QRect(3, 0, 40, 0);
    }
    void fitsInTheClientArea() {
        QFETCH(QSize, client);
        QFETCH(QRect, picture);
        QFETCH(int, rowTop);
        QFETCH(QRect, fitted);
        const int rowHeight = 17;
        const ClientFit f = fitInClient(rowHeight, client, picture);
        QCOMPARE(f.rowTop, rowTop);
        QCOMPARE(f.rowTop + rowHeight, client.height()); // no band under the row
        QCOMPARE(f.picture, fitted);
        QVERIFY(f.picture.isEmpty() || QRect(QPoint(0, 0), client).contains(f.picture));
        QVERIFY(f.picture.isEmpty() || f.picture.bottom() < f.rowTop);
    }

    // Docked beside a maximised window the playlist window went off the screen, or over the
    // main window's close button where the window manager pushed it back.
    void dockingStaysOnTheScreen_data() {
        QTest::addColumn<QPoint>("docked");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("beside, room enough") << QPoint(500, 100) << QPoint(500, 100);
        QTest::newRow("maximised: against the edge, below the title bar")
            << QPoint(1280, 0) << QPoint(1130, 24);
        QTest::newRow("near the right edge") << QPoint(1200, 300) << QPoint(1130, 324);
        QTest::newRow("near the bottom") << QPoint(500, 900) << QPoint(500, 794);
        QTest::newRow("above the top") << QPoint(500, -40) << QPoint(500, 0);
    }
    void dockingStaysOnTheScreen() {
        QFETCH(QPoint, docked);
        QFETCH(QPoint, place);
        const QSize playlist(150, 230);
        const QRect screen(0, 0, 1280, 1024);
        const int belowTitleBar = docked.y() + 24;
        const QPoint at = keepDockedOnScreen(docked, playlist, screen, belowTitleBar);
        QCOMPARE(at, place);
        QVERIFY(screen.contains(QRect(at, playlist)));
        // Pushed over the main window, it keeps below the title bar.
        if (at.x() < docked.x()) QVERIFY(at.y() >= belowTitleBar);
    }

    // Whatever takes room from the client area without resizing the window (here a
    // status bar, on a desktop a frame or a taller menu bar): the tick keeps the row
    // inside and the picture above it.
    void aClientAreaShorterThanTheLayoutThinksKeepsTheRowInside() {
        f1().resize(600, 400);
        tick();
        QWidget* client = f1().client();
        const int before = client->height();
        f1().statusBar()->showMessage("x");
        f1().statusBar()->show();
        QTRY_VERIFY(client->height() < before - 10);
        QVERIFY(f1().Label1->geometry().bottom() >= client->height()); // as the layout left it
        tick();
        for (QWidget* w : {static_cast<QWidget*>(f1().Label1), static_cast<QWidget*>(f1().Slider1)})
            QVERIFY2(w->geometry().bottom() < client->height(), qPrintable(w->objectName()));
        const QRect picture = f1().mp1->surface()->geometry();
        QVERIFY(picture.bottom() < f1().Label1->y());
        QVERIFY(picture.bottom() < f1().Slider1->y());
    }

    void sliderRounding_data() {
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::newRow("10.5") << 10.5 << 0.0 << 14 << 2;
        QTest::newRow("11.5") << 11.5 << 0.0 << 14 << 2;
        QTest::newRow("position 0.5") << 100.0 << 0.5 << 103 << 2;
        QTest::newRow("position 1.5") << 100.0 << 1.5 << 103 << 4;
        QTest::newRow("nothing loaded") << 0.0 << 0.0 << 3 << 2;
    }
    void sliderRounding() {
        QFETCH(double, length);
        QFETCH(double, position);
        QFETCH(int, max);
        QFETCH(int, value);
        h->engine->setMediaPath(length > 0 ? "/a.rm" : "");
        h->engine->setLength(length);
        h->engine->setPositionValue(position);
        tick();
        QCOMPARE(f1().Slider1->Max(), max);
        QCOMPARE(f1().Slider1->Min(), 1);
        QCOMPARE(f1().Slider1->Value(), value);
    }

    void tooltip_data() {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("length");
        QTest::addColumn<QString>("tip");
        QTest::newRow("12.3456789")
            << 12.3456789 << 540.5 << "当前位置:12.3456/总长:540.5  已播放:2.28%";
        QTest::newRow("half") << 270.25 << 540.5 << "当前位置:270.25/总长:540.5  已播放:50%";
        QTest::newRow("start") << 0.0 << 540.5 << "当前位置:0/总长:540.5  已播放:0%";
        QTest::newRow("0.001") << 0.001 << 540.5 << "当前位置:0.001/总长:540.5  已播放:0.00%";
        QTest::newRow("E-notation")
            << 0.0001 << 540.5 << "当前位置:0.0001/总长:540.5  已播放:1.85%";
        QTest::newRow("no length yet") << 0.0 << 0.0 << "当前位置:0/总长:0  已播放:0%";
    }
    void tooltip() {
        QFETCH(double, position);
        QFETCH(double, length);
        QFETCH(QString, tip);
        QCOMPARE(sliderToolTip(position, length), tip);
        h->engine->setMediaPath("/a.rm");
        h->engine->setLength(length);
        h->engine->setPositionValue(position);
        tick();
        QCOMPARE(f1().Slider1->ToolTipText(), tip);
        QCOMPARE(f1().Slider1->toolTip(), tip);
    }

    void dockingFollowsTheMainWindowOnlyWhileChecked() {
        f1().move(100, 50);
        tick();
        QCOMPARE(f3().frameGeometry().topLeft(), QPoint(f1().frameGeometry().right() + 1, 50));
        f1().setChecked("xifu", false);
        f1().move(130, 80);
        const QPoint before = f3().frameGeometry().topLeft();
        tick();
        QCOMPARE(f3().frameGeometry().topLeft(), before);
    }

    void dockedAgainstTheScreensEdgeStaysOnIt() {
        const QRect screen = f1().screen()->availableGeometry();
        // As a maximised window stands: its right edge at the screen's.
        f1().move(screen.right() + 1 - f1().frameGeometry().width(), screen.top() + 40);
        tick();
        QVERIFY2(screen.contains(f3().frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2").arg(f3().x()).arg(f3().y())));
        QCOMPARE(f3().frameGeometry().right(), screen.right());
        QVERIFY(f3().frameGeometry().top() >= f1().geometry().top());
    }

    void dockingRecreatesAClosedPlaylistWindow() {
        f3().appendEntry("/a.rm");
        f3().close();
        QVERIFY(!h->forms->loadedForm3());
        tick();
        QVERIFY(h->forms->loadedForm3());
        QCOMPARE(f3().count(), 0);
        QVERIFY(!f3().isVisible());
    }

    void layoutPlacesStatusLineSliderAndVideo() {
        f1().resize(600, 400);
        const float W = f1().outerWidth(), H = f1().outerHeight();
        QVERIFY(W >= 9000 && H >= 6000); // the outer size counts the frame and the menu bar
        auto near = [](float a, float b) { return qAbs(a - b) < 15; };
        // The row at the bottom of the client area, whatever frame the outer size counts:
        // here none, where the layout's H - 900 would leave a band under it.
        const QWidget* client = f1().client();
        QCOMPARE(f1().Label1->geometry().bottom(), client->height() - 1);
        QCOMPARE(f1().Slider1->geometry().bottom(), client->height() - 1);
        QVERIFY(near(f1().Slider1->width() * 15, W / 3));
        QVERIFY(near(f1().Slider1->x() * 15, W / 3 * 2 - 100));
        QVERIFY(near(f1().Label1->width() * 15, W - f1().Slider1->width() * 15));
        MediaEngine& mp = *f1().mp1;
        // W - 100 wide, as far as the client area reaches: the frame the outer size counts
        // (2 px on each side here) leaves it narrower than W.
        QCOMPARE(mp.surface()->x() + mp.surface()->width(),
                 std::min(mp.surface()->x() + twipsToPixels(W - 100), client->width()));
        QVERIFY(near(mp.left(), 50));
        QVERIFY(near(mp.top(), 15));
        // The picture ends where the row begins, as the layout's H - 930 ends it above the
        // layout's row.
        const QRect picture = mp.surface()->geometry();
        QVERIFY(qAbs(picture.bottom() + 2 - f1().Label1->y()) <= 1);

        tick(); // the tick widens the video to the whole width and centres the logo
        QCOMPARE(mp.surface()->geometry().right(), client->width() - 1); // cut at the edge
        QCOMPARE(mp.surface()->geometry().bottom(), picture.bottom());
        const QLabel* logo = f1().Picture1;
        QVERIFY(near(logo->y() * 15, (H - logo->height() * 15) / 2 - 400));
        QVERIFY(near(logo->x() * 15, (W - logo->width() * 15) / 2));
    }

    void aSmallWindowLeavesTheVideoAlone() {
        f1().resize(600, 400);
        const float w = f1().mp1->width();
        f1().resize(600, 30);
        const float H = f1().outerHeight();
        QVERIFY(H <= 930);
        QCOMPARE(f1().mp1->width(), w);
        // The row's bottom at the client area's, so its top above the window's.
        QCOMPARE(f1().Label1->geometry().bottom(), f1().client()->height() - 1);
        QVERIFY(f1().Label1->y() < 0);
        tick();
        QCOMPARE(f1().mp1->width(), w);
    }

    void anUnchangedTickTouchesNoControl() {
        h->engine->setMediaPath("/movies/a.rm");
        h->engine->setLength(540.5);
        h->engine->setPositionValue(12.3456789);
        tick();
        EventCounter counter;
        for (QWidget* w : {static_cast<QWidget*>(f1().Label1), static_cast<QWidget*>(f1().Slider1),
                           static_cast<QWidget*>(f1().Picture1), f1().mp1->surface(),
                           static_cast<QWidget*>(&f3())})
            w->installEventFilter(&counter);
        tick();
        tick();
        QCOMPARE(counter.count, 0);
    }

    void advanceStartsTheNextEntry() {
        h->fillPlaylist({"/a.rm", "/b.rm", "/c.rm"});
        f3().setSelected(1, true);
        h->engine->scriptLength("/c.rm", 7.5);
        h->engine->setMediaPath("/b.rm");
        h->engine->endItem();
        f1().Picture1->setVisible(true);
        h->engine->clearCalls();
        tick();
        QCOMPARE(h->engine->calls(), (QStringList{"MediaPath=/c.rm", "MediaPath=/c.rm", "Start"}));
        QCOMPARE(f3().ListIndex(), 2);
        QVERIFY(f3().Selected(2));
        QVERIFY(!f3().Selected(1));
        QCOMPARE(f1().Slider1->Max(), 8); // the length, no + 3, rounded to even
        QCOMPARE(f1().Slider1->Value(), 1);
        QVERIFY(!f1().Picture1->isHidden()); // the advance leaves the logo alone

        tick(); // the next tick widens the range again
        QCOMPARE(f1().Slider1->Max(), 10);

        h->engine->endItem();
        h->engine->clearCalls();
        tick();
        tick();
        QVERIFY(h->engine->calls().isEmpty()); // no wrap-around
        QCOMPARE(f3().ListIndex(), 2);
    }

    void anEmptyEntryStopsTheAdvance() {
        h->fillPlaylist({"/a.rm", "", "/c.rm"});
        f3().setSelected(0, true);
        h->engine->setMediaPath("/a.rm");
        h->engine->endItem();
        h->engine->clearCalls();
        tick();
        QVERIFY(h->engine->calls().isEmpty());
        QCOMPARE(f3().ListIndex(), 0);
    }

    void withNoCurrentEntryTheFirstStarts() {
        h->fillPlaylist({"/a.rm", "/b.rm"});
        QCOMPARE(f3().ListIndex(), -1);
        h->engine->setMediaPath("/old.rm");
        h->engine->endItem();
        h->engine->clearCalls();
        tick();
        QCOMPARE(h->engine->calls(), (QStringList{"MediaPath=/a.rm", "MediaPath=/a.rm", "Start"}));
        QCOMPARE(f3().ListIndex(), 0);
    }

    void anItemStillOpeningIsNotSkipped() {
        h->fillPlaylist({"/a.rm", "/b.rm"});
        f3().setSelected(0, true);
        h->engine->scriptState("/a.rm", EngineState::Opening);
        h->engine->setMediaPath("/a.rm");
        QCOMPARE(h->engine->ClipLength(), 0.0);
        h->engine->clearCalls();
        for (int i = 0; i < 5; ++i)
            tick();
        QVERIFY(h->engine->calls().isEmpty());
        QCOMPARE(f1().Slider1->ToolTipText(), QString("当前位置:0/总长:0  已播放:0%"));
    }

    void aFailedItemIsPassed() {
        h->fillPlaylist({"/broken.avi", "/b.rm"});
        f3().setSelected(0, true);
        h->engine->scriptState("/broken.avi", EngineState::Failed);
        h->engine->setMediaPath("/broken.avi");
        h->engine->clearCalls();
        tick();
        QCOMPARE(h->engine->callsStartingWith("MediaPath="), QStringList(2, "MediaPath=/b.rm"));
        QCOMPARE(f3().ListIndex(), 1);
    }

    // The timer's own ticks, not calls by hand: a refused read must neither end the timer
    // nor leave the tick unable to do its work once the engine answers again.
    void aRefusingEngineDoesNotStopTheTick() {
        h->fillPlaylist({"/a.rm", "/b.rm"});
        f3().setSelected(0, true);
        h->engine->setMediaPath("/a.rm");
        // Ended without the end event, so only a tick can start the next entry.
        h->engine->setState(EngineState::Ended);
        h->engine->setPositionValue(h->engine->ClipLength());
        const QList<FakeEngine::Op> refused{FakeEngine::Op::ClipLength, FakeEngine::Op::Position,
                                            FakeEngine::Op::MediaPath};
        for (const FakeEngine::Op op : refused)
            h->engine->refuse(op);
        QSignalSpy ticks(f1().Timer1, &QTimer::timeout);
        f1().Timer1->start();
        QTRY_VERIFY(ticks.count() >= 3);
        QCOMPARE(f3().ListIndex(), 0); // nothing could be read, so nothing advanced
        for (const FakeEngine::Op op : refused)
            h->engine->refuse(op, false);
        QTRY_COMPARE(f3().ListIndex(), 1);
        QCOMPARE(h->engine->MediaPath(), QStringLiteral("/b.rm"));
    }
};

QTEST_MAIN(TestTick)
#include "test_tick.moc"
