// The picture on native Wayland, as a client of weston: its subsurface lets the pointer
// through to the window, so the right button, the wheel and a double-click on the picture
// do what they do on X11. The pointer is weston's, moved and pressed with xdotool on the
// Xvfb that shows weston's output at 0,0; where the picture lies is read off that screen.
#include "ColourClip.h"
#include "TestSupport.h"
#include "XWindows.h"
#include "player/Form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace kes;
using namespace kes::test;

namespace {

bool xdotool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

QImage screen() {
    QProcess p;
    p.start(QStringLiteral("import"), {"-window", "root", "png:-"});
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

// Where the picture shows one of the clip's saturated colours (red to magenta), on the
// screen; the window's own greens and the desktop's greys are far less saturated.
QRect pictureOn(const QImage& shot) {
    QRect found;
    for (int y = 0; y < shot.height(); y += 2) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); x += 2) {
            const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 200) found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

} // namespace

class TestTruthWayland : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_clip;
    std::unique_ptr<Harness> h;
    QPoint m_centre;

    Form1& f1() { return h->form1(); }

    // The picture's centre on the screen, once it shows a saturated second of the clip.
    bool findPicture() {
        const QSize expected = f1().client()->size() * f1().devicePixelRatioF() / 2;
        return QTest::qWaitFor(
            [&] {
                const QRect r = pictureOn(screen().convertToFormat(QImage::Format_RGB32));
                // A good part of the window: the picture, not a stray pixel.
                if (r.height() < expected.height() / 2 || r.width() < expected.width() / 2)
                    return false;
                m_centre = r.center();
                return true;
            },
            20000);
    }

  private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        m_clip =
            makeColourClip(m_dir.path(), QStringLiteral("h264"), 60, QStringLiteral("320x240"));
        QVERIFY(!m_clip.isEmpty());
    }
    void init() {
        h = std::make_unique<Harness>(UseEngine::MpvPicture);
        f1().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f1()));
        h->form3().hide(); // weston may stack it over the main window
        f1().player().playFiles({m_clip});
        QVERIFY(QTest::qWaitFor([&] { return f1().mp1->Position() > 0.2; }, 20000));
        QVERIFY2(findPicture(), "the clip's picture is on weston's screen");
    }
    void cleanup() {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        keepLoadedLibraries();
        h.reset();
    }

    // The subsurface took every press: the picture's menu never opened.
    void rightButtonOpensThePicturesMenu() {
        QVERIFY(xdotool({"mousemove", QString::number(m_centre.x()), QString::number(m_centre.y()),
                         "click", "3"}));
        QVERIFY(
            QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10000));
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("videomenu"));
    }

    void wheelSeeksForward() {
        const double before = f1().mp1->Position();
        QVERIFY(xdotool({"mousemove", QString::number(m_centre.x()), QString::number(m_centre.y()),
                         "click", "4"}));
        // 5 s on, to the next key frame (one a second); playing on meanwhile adds little.
        QVERIFY2(QTest::qWaitFor([&] { return f1().mp1->Position() >= before + 4.5; }, 10000),
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(f1().mp1->Position())));
    }

    // A window the compositor does not draw for a while (not yet shown, covered, on another
    // workspace) stops being exposed, and its picture's subsurface with it; when the window
    // was drawn again only the window heard of it, and the picture stood still for good.
    void pictureGoesOnOnceTheWindowIsDrawnAgain() {
        const qint64 weston = qEnvironmentVariable("KES_WESTON_PID").toLongLong();
        QVERIFY(weston > 0);
        // A compositor that answers no frame: the window's next one goes unanswered.
        QVERIFY(::kill(pid_t(weston), SIGSTOP) == 0);
        f1().Label1->setText(QStringLiteral("…"));
        QTest::qWait(400);
        const bool unexposed = !f1().windowHandle()->isExposed();
        f1().player().playFiles({m_clip}); // a new item: the picture is told anew
        QTest::qWait(400);
        QVERIFY(::kill(pid_t(weston), SIGCONT) == 0);
        QVERIFY(unexposed);
        QVERIFY(QTest::qWaitFor([&] { return f1().mp1->Position() > 0.2; }, 20000));
        // The clip's colour changes every second: a picture that goes on shows several.
        QSet<QRgb> seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 4000 && seen.size() < 3) {
            const QImage shot = screen();
            if (shot.valid(m_centre)) seen.insert(shot.pixel(m_centre) & 0xe0e0e0);
            QTest::qWait(250);
        }
        QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
    }

    void doubleClickTogglesFullScreen() {
        QVERIFY(xdotool({"mousemove", QString::number(m_centre.x()), QString::number(m_centre.y()),
                         "click", "--repeat", "2", "--delay", "80", "1"}));
        QVERIFY(QTest::qWaitFor([&] { return f1().isFullScreen(); }, 10000));
    }
};

QTEST_MAIN(TestTruthWayland)
#include "test_truth_wayland.moc"
