// Fullscreen and back on a real X display, over the scripted engine.
#include "ControlWindows.h"
#include "TestSupport.h"
#include "commands/PlaybackControls.h"
#include "commands/PlayerCommands.h"
#include "shared/Controls.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using namespace kes;
using kes::test::Harness;

class TestFullScreen : public kes::test::ControlWindows {
    Q_OBJECT

  private slots:
    void init() { startWindows(); }
    void cleanup() { h.reset(); }

    void fullScreenRestoresTheWindows() {
        play({"/v/a.avi"}, 0);
        f1().setGeometry(140, 130, 500, 380);
        f1().Timer1_Timer(); // docks the playlist window
        // A window manager frames the windows in its own time; the place to come back to
        // is the one docked within the frames.
        QVERIFY(QTest::qWaitFor([&] { return f3().frameGeometry() != f3().geometry(); }));
        f1().Timer1_Timer();
        const QRect before = f1().geometry();
        const QPoint docked = f3().pos();
        const QPoint dockedClient = f3().geometry().topLeft();
        const QRect slider = f1().Slider1->geometry();
        const QRect picture = f1().mp1->surface()->geometry();
        QVERIFY(f3().isVisible());

        QTest::mouseDClick(f1().client(), Qt::LeftButton, {}, QPoint(60, 60));
        QVERIFY(f1().isFullScreen());
        QVERIFY(!f1().menuBar()->isVisible());
        QVERIFY(!f1().Slider1->isVisible());
        QVERIFY(!f1().Label1->isVisible());
        QVERIFY(!f3().isVisible());
        QTRY_COMPARE(f1().client()->size(), f1().screen()->geometry().size());
        f1().Timer1_Timer();
        QCOMPARE(f1().mp1->surface()->geometry(), f1().client()->rect());
        // Not docked while fullscreen. Its client area is looked at: once the hidden window
        // is unmapped its frame is gone, and with it the place Qt gives as its position.
        QCOMPARE(f3().geometry().topLeft(), dockedClient);

        // Keys go to the active window, and a window manager activates it in its own
        // time after the state changed: a key pressed before then is lost, so press again.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (f1().isFullScreen()) {
                    f1().activateWindow();
                    QTest::keyClick(&f1(), Qt::Key_Escape);
                }
                return !f1().isFullScreen();
            },
            10000));
        QTRY_COMPARE(f1().geometry(), before);
        f1().Timer1_Timer();
        QVERIFY(f1().menuBar()->isVisible());
        QVERIFY(f1().Slider1->isVisible());
        QVERIFY(f3().isVisible());
        // Docked again by the tick once the manager has framed the main window anew.
        QVERIFY(QTest::qWaitFor([&] {
            f1().Timer1_Timer();
            return f3().pos() == docked;
        }));
        QCOMPARE(f1().Slider1->geometry(), slider);
        QCOMPARE(f1().mp1->surface()->geometry(), picture);
        QVERIFY(f1().checked("xifu"));
        QVERIFY(f1().checked("playlist"));
    }

    // Over the slider the double-click is the slider's.
    void doubleClickOnTheSliderStaysWindowed() {
        QTest::mouseDClick(f1().client(), Qt::LeftButton, {}, f1().Slider1->geometry().center());
        QVERIFY(!f1().isFullScreen());
    }

    void fullScreenWithNothingLoaded() {
        // The window manager may hand the focus to the playlist window as it maps it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (!f1().isFullScreen()) {
                    f1().activateWindow();
                    QTest::keyClick(&f1(), Qt::Key_F11);
                }
                return f1().isFullScreen();
            },
            10000));
        QVERIFY(h->messages->shown().empty());
        f1().Timer1_Timer();
        QCOMPARE(h->engine->MediaPath(), QString());
    }
};

QTEST_MAIN(TestFullScreen)
#include "test_fullscreen.moc"
