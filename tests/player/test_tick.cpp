#include "TestSupport.h"
#include "player/Layout.h"
#include "playlist/PlaylistModel.h"
#include "shared/Controls.h"

#include <QLabel>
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

    // Under a window manager the outer size counts a frame: the layout's row can reach
    // below the client area, and the picture, a native window, would cover it.
    void bottomRowStaysVisible_data() {
        QTest::addColumn<int>("rowTop");
        QTest::addColumn<int>("clientHeight");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("pictureAfter");
        // The start size, a menu bar of 23 px: outer 269 px high bare, 294 px in a frame
        // of 20 px above and 5 px below.
        QTest::newRow("bare start: unchanged") << 209 << 246 << 207 << 209 << 207;
        QTest::newRow("framed start") << 234 << 246 << 232 << 229 << 228;
        QTest::newRow("framed 900x650") << 615 << 627 << 613 << 610 << 609;
        QTest::newRow("fits to the pixel") << 964 << 981 << 962 << 964 << 962;
        QTest::newRow("framed after the layout") << 209 << 246 << 232 << 209 << 208;
        QTest::newRow("tiny: above the top stays") << -30 << 7 << 50 << -30 << 0;
    }
    void bottomRowStaysVisible() {
        QFETCH(int, rowTop);
        QFETCH(int, clientHeight);
        QFETCH(int, pictureHeight);
        QFETCH(int, top);
        QFETCH(int, pictureAfter);
        const int rowHeight = 17, pictureTop = 1;
        const BottomRow r =
            keepBottomRowVisible(rowTop, rowHeight, clientHeight, pictureTop, pictureHeight);
        QCOMPARE(r.top, top);
        QCOMPARE(r.pictureHeight, pictureAfter);
        QVERIFY(r.top + rowHeight <= clientHeight);
        QVERIFY(pictureTop + r.pictureHeight <= r.top || r.pictureHeight == 0);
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
        QVERIFY(near(f1().Label1->y() * 15, H - 900));
        QVERIFY(near(f1().Slider1->y() * 15, H - 900));
        QVERIFY(near(f1().Slider1->width() * 15, W / 3));
        QVERIFY(near(f1().Slider1->x() * 15, W / 3 * 2 - 100));
        QVERIFY(near(f1().Label1->width() * 15, W - f1().Slider1->width() * 15));
        MediaEngine& mp = *f1().mp1;
        QVERIFY(near(mp.width(), W - 100));
        QVERIFY(near(mp.height(), H - 930));
        QVERIFY(near(mp.left(), (W - mp.width()) / 2));
        QVERIFY(near(mp.top(), (H - mp.height()) / 2 - 450));

        tick(); // the tick widens the video to the whole width and centres the logo
        QVERIFY(near(mp.width(), W));
        QVERIFY(near(mp.height(), H - 930));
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
        QVERIFY(qAbs(f1().Label1->y() * 15 - (H - 900)) <
                15); // above the window's top when H < 900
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
