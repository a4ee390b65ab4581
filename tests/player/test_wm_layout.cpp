// The main window under a window manager that frames it (openbox, started on the test's
// X server): the status line and the seek slider stay inside the client area and no
// native window (the picture) lies over them, at every size; the playlist and search
// windows are tool windows of the main window, so the taskbar lists the player once.
#include "Clips.h"
#include "TestSupport.h"
#include "XWindows.h"
#include "search/Form4.h"
#include "shared/AlwaysOnTop.h"
#include "shared/Controls.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace kes;
using namespace kes::test;

class TestWmLayout : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_clip;
    std::unique_ptr<Harness> h;

    Form1& f1() { return h->form1(); }

    // Waits until the window manager has framed the window at the size asked for.
    bool settled(const std::function<bool()>& sizeReached) {
        return QTest::qWaitFor(
            [&] { return f1().frameGeometry() != f1().geometry() && sizeReached(); }, 10000);
    }

    void expectRowVisible(const char* when) {
        QTest::qWait(400); // a few ticks at the settled size
        const WId id = xid(&f1());
        const QRect client = clientOnScreen(id);
        QVERIFY2(client.isValid(), when);
        QCOMPARE(client.size(), f1().size());
        const QList<NativeWindow> natives = viewableDescendants(id);
        bool picture = false;
        for (QWidget* row :
             {static_cast<QWidget*>(f1().Label1), static_cast<QWidget*>(f1().Slider1)}) {
            QVERIFY(row->isVisible());
            const QRect r(client.topLeft() + row->mapTo(&f1(), QPoint(0, 0)), row->size());
            qInfo("%s: %s at %d,%d %dx%d in a client area of %dx%d (frame extents %s)", when,
                  qPrintable(row->objectName()), r.x() - client.x(), r.y() - client.y(), r.width(),
                  r.height(), client.width(), client.height(),
                  qPrintable(xProperty(id, "_NET_FRAME_EXTENTS")));
            QVERIFY2(
                client.contains(r),
                qPrintable(
                    QStringLiteral("%1: %2 leaves the client area").arg(when, row->objectName())));
            const QSet<WId> holders = drawnInto(row);
            for (const NativeWindow& n : natives) {
                if (holders.contains(n.id)) continue;
                picture = true;
                QVERIFY2(!n.onScreen.intersects(r),
                         qPrintable(QStringLiteral("%1: window %2 at %3,%4 %5x%6 lies over %7")
                                        .arg(when, hex(n.id))
                                        .arg(n.onScreen.x() - client.x())
                                        .arg(n.onScreen.y() - client.y())
                                        .arg(n.onScreen.width())
                                        .arg(n.onScreen.height())
                                        .arg(row->objectName())));
            }
        }
        QVERIFY2(picture, "the picture is a native window of its own");
    }

  private slots:
    void initTestCase() {
        QVERIFY2(!rootXProperty("_NET_SUPPORTING_WM_CHECK").isEmpty(),
                 "a window manager runs on the display");
        m_clip = kes::test::makeClip(m_dir.path(), "avi", 60);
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

    // With openbox's frame (1,1,20,5) the picture covered both at the start size, and
    // resized both lay 5 of their 17 px below the client area.
    void rowStaysVisibleAtEverySize() {
        f1().player().playFiles({m_clip});
        QVERIFY(QTest::qWaitFor([&] { return f1().mp1->Position() > 0.2; }, 20000));
        QVERIFY(settled([&] { return true; }));
        expectRowVisible("start size");

        for (const QSize size : {QSize(900, 650), QSize(560, 400)}) {
            f1().resize(size);
            QVERIFY(settled([&] { return f1().size() == size; }));
            expectRowVisible(qPrintable(
                QStringLiteral("resized to %1x%2").arg(size.width()).arg(size.height())));
        }

        f1().showMaximized();
        QVERIFY(settled([&] { return f1().isMaximized() && f1().width() > 900; }));
        expectRowVisible("maximised");

        f1().showNormal();
        QVERIFY(settled([&] { return !f1().isMaximized() && f1().width() < 900; }));
        expectRowVisible("restored");

        QAction* fullScreen = f1().findChild<QAction*>(QStringLiteral("fullscreen"));
        QVERIFY(fullScreen);
        fullScreen->trigger();
        QVERIFY(QTest::qWaitFor([&] { return f1().isFullScreen(); }, 10000));
        QVERIFY(!f1().Label1->isVisible());
        fullScreen->trigger();
        QVERIFY(settled([&] { return !f1().isFullScreen() && f1().width() < 900; }));
        expectRowVisible("back from fullscreen");
    }

    // The playlist and search windows had taskbar entries of their own.
    void toolWindowsShareTheMainWindowsEntry() {
        f1().item(QStringLiteral("findfile"))->trigger();
        Form3& f3 = h->form3();
        Form4* f4 = h->forms->loadedForm4();
        QVERIFY(f4);
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        QVERIFY(QTest::qWaitForWindowExposed(f4));
        const WId main = xid(&f1());
        for (QWidget* tool : {static_cast<QWidget*>(&f3), static_cast<QWidget*>(f4)}) {
            const WId id = xid(tool);
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return xProperty(id, "_NET_WM_STATE")
                                 .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
                         },
                         5000),
                     qPrintable(tool->objectName() + ": " + xProperty(id, "_NET_WM_STATE")));
            QVERIFY(xProperty(id, "_NET_WM_WINDOW_TYPE")
                        .startsWith(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
            QCOMPARE(xProperty(id, "WM_TRANSIENT_FOR"),
                     QStringLiteral("window id # %1").arg(hex(main)));
        }
        // What a taskbar lists: managed windows that are normal, owned by none and not
        // asked to be left out.
        const QStringList managed = rootXProperty("_NET_CLIENT_LIST")
                                        .remove(QStringLiteral("window id #"))
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts);
        QVERIFY(managed.size() >= 3);
        QStringList listed;
        for (const QString& w : managed) {
            const WId id = WId(w.trimmed().toULongLong(nullptr, 16));
            const QString type = xProperty(id, "_NET_WM_WINDOW_TYPE");
            if (!type.isEmpty() && !type.startsWith(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")))
                continue;
            if (xProperty(id, "WM_TRANSIENT_FOR").startsWith(QStringLiteral("window id"))) continue;
            if (xProperty(id, "_NET_WM_STATE").contains(QStringLiteral("SKIP_TASKBAR"))) continue;
            listed << xProperty(id, "_NET_WM_NAME");
        }
        QCOMPARE(listed, QStringList{QStringLiteral("\"Kestrunedirodeze2004版\"")});
    }
};

QTEST_MAIN(TestWmLayout)
#include "test_wm_layout.moc"
