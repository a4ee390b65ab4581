// The main window under a window manager that frames it (openbox, started on the test's
// X server): the status line and the seek slider stay inside the client area and no
// native window (the picture) lies over them, at every size; the playlist and search
// windows are tool windows of the main window, so the taskbar lists the player once.
#include "Clips.h"
#include "TestSupport.h"
#include "search/Form4.h"
#include "shared/AlwaysOnTop.h"
#include "shared/Controls.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <dlfcn.h>
#include <link.h>

using namespace kes;
using kes::test::Harness;

namespace {

QByteArray x11(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

QString hex(WId id) {
    return QStringLiteral("0x%1").arg(qulonglong(id), 0, 16);
}

// A property's value as xprop prints it after "=" or ":"; "" when the window has none.
QString propertyOf(const QStringList& window, const char* name) {
    const QByteArray out = x11("xprop", window + QStringList{QString::fromLatin1(name)});
    if (out.contains("not found") || out.contains("no such atom")) return {};
    const qsizetype at = out.indexOf(out.contains('=') ? '=' : ':');
    return at < 0 ? QString() : QString::fromUtf8(out.mid(at + 1)).trimmed();
}
QString xProperty(WId id, const char* name) {
    return propertyOf({"-id", hex(id)}, name);
}
QString rootXProperty(const char* name) {
    return propertyOf({"-root"}, name);
}

// The window as the X server has it: its client area on the screen.
QRect clientOnScreen(WId id) {
    const QString out = QString::fromUtf8(x11("xwininfo", {"-id", hex(id)}));
    const auto number = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

struct NativeWindow {
    WId id = 0;
    QRect onScreen;
};

// Every window below `id` that the X server shows, with its place on the screen.
QList<NativeWindow> viewableDescendants(WId id) {
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+)\\b.*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+(-?\\d+"
                       ")\\+(-?\\d+)\\s*$"));
    QList<NativeWindow> found;
    // Only the children's lines carry a geometry.
    const QString tree = QString::fromUtf8(x11("xwininfo", {"-tree", "-id", hex(id)}));
    for (const QString& l : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch()) continue;
        NativeWindow w;
        w.id = WId(m.captured(1).toULongLong(nullptr, 16));
        w.onScreen = QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(2).toInt(),
                           m.captured(3).toInt());
        if (x11("xwininfo", {"-id", m.captured(1)}).contains("IsViewable")) found << w;
    }
    return found;
}

// The window's id as the X server has it now: Qt makes a window anew when it is shown
// after its stay-on-top flag changed, and QWidget::winId() keeps the first one.
WId xid(const QWidget* w) {
    return w->windowHandle() ? w->windowHandle()->winId() : w->internalWinId();
}

// The native windows that a widget is drawn into: they hold it, they cannot cover it.
QSet<WId> drawnInto(const QWidget* w) {
    QSet<WId> ids;
    for (const QWidget* n = w->nativeParentWidget(); n;
         n = n->parentWidget() ? n->parentWidget()->nativeParentWidget() : nullptr)
        ids.insert(xid(n));
    return ids;
}

// GL drivers are unloaded when the picture goes; what they keep cached is then reported as
// leaked from an unknown module, past the suppressions that name those drivers. Loaded
// libraries stay for the report.
void keepLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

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
        h = std::make_unique<Harness>([]() -> std::unique_ptr<MediaEngine> {
            MpvEngine::Options o;
            o.audio = MpvEngine::Options::Audio::None;
            o.hardwareDecoding = false; // probing decoder drivers is not what is tested here
            return std::make_unique<MpvEngine>(std::move(o));
        });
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
