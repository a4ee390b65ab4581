// The whole picture inside the window, on the window manager and scale factor the test
// runs under (openbox or icewm, KES_WM; QT_SCALE_FACTOR): at the start size, resized and
// maximised the picture stays inside the client area, the status line and the slider
// end at its bottom with no band under them, the docked playlist window stays on the
// screen and off the main window's title bar, and the playlist and search windows are
// left out of the taskbar. Measured on the X server, in its pixels.
#include "NumberedClip.h"
#include "TestSupport.h"
#include "XWindows.h"
#include "search/Form4.h"
#include "shared/Controls.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace kes;
using namespace kes::test;

class TestTruthDesktop : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_clip;
    std::unique_ptr<Harness> h;

    Form1& f1() { return h->form1(); }
    double ratio() const { return h->form1().devicePixelRatioF(); }
    // A window's outer rectangle (its frame) in the X server's pixels.
    QRect deviceFrame(const QWidget* w) const {
        const QRect r = w->frameGeometry();
        const double k = ratio();
        return {int(std::lround(r.x() * k)), int(std::lround(r.y() * k)),
                int(std::lround(r.width() * k)), int(std::lround(r.height() * k))};
    }

    bool settled(const std::function<bool()>& reached) {
        return QTest::qWaitFor([&] { return f1().frameGeometry() != f1().geometry() && reached(); },
                               10000);
    }

    // What is not as it should be now; nothing once the window manager and the ticks
    // have done their part.
    QStringList untrue(const QString& when) {
        QStringList found;
        const WId id = xid(&f1());
        const QRect client = clientOnScreen(id);
        if (!client.isValid()) return {when + QStringLiteral(": no client area")};
        const QString extents = xProperty(id, "_NET_FRAME_EXTENTS");
        const double k = ratio();
        // The row's bottom meets the client area's.
        for (QWidget* row :
             {static_cast<QWidget*>(f1().Label1), static_cast<QWidget*>(f1().Slider1)}) {
            const int bottom =
                client.y() + int(std::lround(row->mapTo(&f1(), QPoint(0, row->height())).y() * k));
            const int band = client.y() + client.height() - bottom;
            if (std::abs(band) > 1)
                found << QStringLiteral("%1: %2 ends %3 px above the client area's bottom "
                                        "(client %4x%5, frame %6)")
                             .arg(when, row->objectName())
                             .arg(band)
                             .arg(client.width())
                             .arg(client.height())
                             .arg(extents);
        }
        // Every native window in it that is not the row's own is the picture.
        QSet<WId> rows = drawnInto(f1().Label1);
        rows.unite(drawnInto(f1().Slider1));
        bool picture = false;
        for (const NativeWindow& n : viewableDescendants(id)) {
            if (rows.contains(n.id)) continue;
            picture = true;
            if (!client.contains(n.onScreen))
                found << QStringLiteral("%1: the picture %2,%3 %4x%5 leaves the client area "
                                        "%6x%7 (frame %8)")
                             .arg(when)
                             .arg(n.onScreen.x() - client.x())
                             .arg(n.onScreen.y() - client.y())
                             .arg(n.onScreen.width())
                             .arg(n.onScreen.height())
                             .arg(client.width())
                             .arg(client.height())
                             .arg(extents);
        }
        if (!picture) found << when + QStringLiteral(": no native window for the picture");
        // The docked playlist window: on the main window's screen, off its title bar.
        Form3& f3 = h->form3();
        const QRect playlist = deviceFrame(&f3);
        const QRect screen(QPoint(0, 0), f1().screen()->geometry().size() * k);
        if (!f3.isVisible() || !screen.contains(playlist))
            found << QStringLiteral("%1: the playlist window at %2,%3 %4x%5")
                         .arg(when)
                         .arg(playlist.x())
                         .arg(playlist.y())
                         .arg(playlist.width())
                         .arg(playlist.height());
        const QRect outer = deviceFrame(&f1());
        const QRect titleBar(outer.x(), outer.y(), outer.width(), client.y() - outer.y());
        if (playlist.intersects(titleBar))
            found << QStringLiteral("%1: the playlist window at %2,%3 lies over the title bar "
                                    "%4,%5 %6x%7")
                         .arg(when)
                         .arg(playlist.x())
                         .arg(playlist.y())
                         .arg(titleBar.x())
                         .arg(titleBar.y())
                         .arg(titleBar.width())
                         .arg(titleBar.height());
        return found;
    }

    void expectWholeInside(const char* when) {
        // The window manager places the playlist window and the ticks lay out the main
        // window some time after the size settled: a loaded machine takes its time.
        QStringList found;
        const bool settledNow = QTest::qWaitFor(
            [&] { return (found = untrue(QString::fromLatin1(when))).isEmpty(); }, 10000);
        QVERIFY2(settledNow && found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
        if (!qEnvironmentVariableIsEmpty("KES_TRUTH_SHOTS")) {
            // For a look by eye: the whole screen as the window manager draws it.
            QProcess::execute("import", {"-window", "root",
                                         qEnvironmentVariable("KES_TRUTH_SHOTS") + "/" +
                                             QString::fromLatin1(when).replace(' ', '-') + ".png"});
        }
    }

  private slots:
    void initTestCase() {
        QVERIFY2(!rootXProperty("_NET_SUPPORTING_WM_CHECK").isEmpty(),
                 "a window manager runs on the display");
        m_clip = makeNumberedClip(m_dir.path(), QStringLiteral("h264"), 30);
        QVERIFY(!m_clip.isEmpty());
    }
    void init() {
        h = std::make_unique<Harness>(UseEngine::MpvPicture);
        f1().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f1()));
    }
    void cleanup() {
        keepLoadedLibraries();
        h.reset();
    }

    // Under openbox the picture's right 6 px were cut (397 px in a 395 px client area);
    // at scale factor 2 a band of 14 px lay under the row; maximised, the docked playlist
    // window went off the screen or over the main window's close button.
    void wholePictureInsideAtEverySize() {
        f1().player().playFiles({m_clip});
        QVERIFY(QTest::qWaitFor([&] { return f1().mp1->Position() > 0.2; }, 20000));
        QVERIFY(settled([&] { return true; }));
        expectWholeInside("start size");

        const QSize size(900, 650);
        f1().resize(size / ratio());
        QVERIFY(settled([&] { return f1().size() == size / ratio(); }));
        expectWholeInside("resized");

        f1().showMaximized();
        QVERIFY(settled([&] { return f1().isMaximized(); }));
        expectWholeInside("maximised");

        f1().showNormal();
        QVERIFY(settled([&] { return !f1().isMaximized(); }));
        expectWholeInside("restored");
    }

    // Two taskbar entries under tint2 and fluxbox: the playlist and the search window.
    void utilityWindowsStayOutOfTheTaskbar() {
        f1().item(QStringLiteral("findfile"))->trigger();
        Form3& f3 = h->form3();
        Form4* f4 = h->forms->loadedForm4();
        QVERIFY(f4);
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        QVERIFY(QTest::qWaitForWindowExposed(f4));
        const auto leftOut = [](QWidget* w) {
            return QTest::qWaitFor(
                [&] {
                    return xProperty(xid(w), "_NET_WM_STATE")
                        .contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"));
                },
                5000);
        };
        for (QWidget* w : {static_cast<QWidget*>(&f3), static_cast<QWidget*>(f4)})
            QVERIFY2(leftOut(w),
                     qPrintable(w->objectName() + ": " + xProperty(xid(w), "_NET_WM_STATE")));
        // The main window keeps its entry.
        QVERIFY(!xProperty(xid(&f1()), "_NET_WM_STATE")
                     .contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    }

    // Hidden and shown again through its menu item, the playlist window came back under
    // icewm at scale factor 2 (about one showing in five) with no states at all: a taskbar
    // entry of its own, and no longer on top.
    void reshownPlaylistKeepsItsStates() {
        Form3& f3 = h->form3();
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        for (int round = 0; round < 8; ++round) {
            f1().item(QStringLiteral("playlist"))->trigger();
            QVERIFY(QTest::qWaitFor([&] { return !f3.isVisible(); }, 5000));
            QTest::qWait(round % 2 ? 0 : 50); // at once, and once the window manager is done
            f1().item(QStringLiteral("playlist"))->trigger();
            QVERIFY(QTest::qWaitForWindowExposed(&f3));
            QString states;
            const bool kept = QTest::qWaitFor(
                [&] {
                    states = xProperty(xid(&f3), "_NET_WM_STATE");
                    return states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
                           states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
                },
                5000);
            QVERIFY2(kept, qPrintable(QStringLiteral("showing %1: %2").arg(round).arg(states)));
        }
    }
};

QTEST_MAIN(TestTruthDesktop)
#include "test_truth_desktop.moc"
