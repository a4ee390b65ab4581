// The picture while the GUI thread is busy (run under Xvfb): a search walk, a large load
// or a modal box keeps the GUI thread from its events for seconds, and playback, picture
// included, must go on meanwhile. The screen is read from the X server by a connection
// of the test's own, so the busy thread has no part in it.
#include "PinGlDriver.h"
#include "engine/MpvEngine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace kes;
using namespace std::chrono_literals;

namespace {

// A grey whose brightness changes every second and no other way.
QString makeChangingClip(const QString& folder, int seconds) {
    const QString path = folder + "/changing.avi";
    QProcess p;
    p.start("ffmpeg",
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("color=c=gray:s=160x120:r=25:d=%1").arg(seconds), "-vf",
             "geq=lum='mod(floor(T)*67,256)':cb=128:cr=128", "-c:v", "mpeg4", "-q:v", "2", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return path;
}

// Reads a small square of the screen, on any thread.
class ScreenReader {
  public:
    ScreenReader() : m_conn(xcb_connect(nullptr, nullptr)) {}
    ~ScreenReader() { xcb_disconnect(m_conn); }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_conn); }

    // The mean colour of the 8×8 pixels at `at` (screen coordinates); invalid on failure.
    QColor colourAt(QPoint at) {
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        auto* reply = xcb_get_image_reply(m_conn,
                                          xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                                        std::int16_t(at.x()), std::int16_t(at.y()),
                                                        8, 8, ~0u),
                                          nullptr);
        if (!reply) return {};
        const int length = xcb_get_image_data_length(reply);
        const std::uint8_t* data = xcb_get_image_data(reply);
        long sum[3] = {0, 0, 0};
        const int pixels = length / 4; // 24-bit depth comes as 32 bits a pixel, BGRX
        for (int i = 0; i < pixels; ++i)
            for (int c = 0; c < 3; ++c)
                sum[c] += data[i * 4 + c];
        std::free(reply);
        if (pixels == 0) return {};
        return QColor(int(sum[2] / pixels), int(sum[1] / pixels), int(sum[0] / pixels));
    }

  private:
    xcb_connection_t* m_conn;
};

bool grey(const QColor& c) {
    return c.isValid() && std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12;
}

// Whether the grey at `at` changes to another grey within a few seconds: the picture there
// is the clip's, and it plays.
bool changes(ScreenReader& screen, QPoint at) {
    QElapsedTimer t;
    t.start();
    int first = -1;
    while (t.elapsed() < 4000) {
        const QColor c = screen.colourAt(at);
        if (grey(c)) {
            if (first < 0) first = c.green();
            if (std::abs(first - c.green()) > 20) return true;
        }
        QTest::qWait(100);
    }
    return false;
}

} // namespace

class TestSurfaceBusy : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString clip;

  private slots:
    void initTestCase() {
        clip = makeChangingClip(dir.path(), 20);
        QVERIFY(!clip.isEmpty());
    }

    // Regression: while the GUI thread was busy the picture stood still (mpv logged that
    // rendering was stuck) and jumped ahead afterwards.
    void pictureGoesOnWhileTheGuiThreadIsBusy() {
        QWidget window;
        window.resize(400, 300);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, QColor(0, 128, 0));
        window.setPalette(p);
        MpvEngine::Options o;
        o.audio = MpvEngine::Options::Audio::None;
        auto engine = std::make_unique<MpvEngine>(std::move(o));
        QVERIFY(engine->rendersVideo());
        QWidget* surface = engine->createSurface(&window);
        engine->setLeft(300);
        engine->setTop(150);
        engine->setWidth(4500);
        engine->setHeight(3600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        ScreenReader screen;
        QVERIFY(screen.ok());
        const QPoint middle = surface->mapToGlobal(surface->rect().center());
        engine->setMediaPath(clip);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() > 1.0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(grey(screen.colourAt(middle)), 5000);

        // The GUI thread does nothing else for four seconds; another thread watches the
        // screen meanwhile.
        const auto busy = 4s;
        QList<QColor> seen;
        const double before = engine->Position();
        const auto start = std::chrono::steady_clock::now();
        std::thread watcher([&] {
            ScreenReader own;
            while (std::chrono::steady_clock::now() - start < busy - 200ms) {
                seen.append(own.colourAt(middle));
                std::this_thread::sleep_for(200ms);
            }
        });
        std::this_thread::sleep_for(busy);
        watcher.join();
        const double blocked =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        QList<int> levels; // the brightness of each different picture, in order
        for (const QColor& c : std::as_const(seen)) {
            QVERIFY2(grey(c), qPrintable(c.name()));
            if (levels.isEmpty() || std::abs(levels.back() - c.green()) > 20)
                levels.append(c.green());
        }
        // A new brightness each second: at least three changes in four seconds.
        QVERIFY2(
            levels.size() >= 4,
            qPrintable(
                QStringLiteral("%1 pictures in %2 grabs").arg(levels.size()).arg(seen.size())));

        // Once its events are read, the position is where the wall clock says.
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() - before >= blocked - 1.0, 1500);
        QVERIFY2(engine->Position() - before <= blocked + 2.5,
                 qPrintable(QString::number(engine->Position() - before)));
        qInfo("busy %.2f s: %d pictures in %d grabs, position moved %.2f s", blocked,
              int(levels.size()), int(seen.size()), engine->Position() - before);
        engine.reset(); // as the main window does: engine first, its surface after
    }

    // Hidden, shown again, made larger, made to fill the screen, ended while playing:
    // the picture follows, and playback never waits for it.
    void pictureFollowsTheWindow() {
        QWidget window;
        window.resize(400, 300);
        MpvEngine::Options o;
        o.audio = MpvEngine::Options::Audio::None;
        auto engine = std::make_unique<MpvEngine>(std::move(o));
        QWidget* surface = engine->createSurface(&window);
        engine->setLeft(300);
        engine->setTop(150);
        engine->setWidth(4500);
        engine->setHeight(3600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScreenReader screen;
        engine->setMediaPath(clip);
        engine->Start();
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() > 0.5, 10000);
        QVERIFY(changes(screen, surface->mapToGlobal(surface->rect().center())));

        window.hide();
        const double hidden = engine->Position();
        QTest::qWait(1500);
        QVERIFY2(engine->Position() - hidden > 1.0, qPrintable(QString::number(hidden)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(changes(screen, surface->mapToGlobal(surface->rect().center())));

        // A place the smaller picture did not cover.
        engine->setWidth(9000);
        engine->setHeight(6600);
        window.resize(700, 500);
        QTRY_COMPARE(surface->size(), QSize(600, 440));
        QVERIFY(changes(screen, surface->mapToGlobal(QPoint(500, 300))));

        // As the full-screen command does.
        window.setGeometry(window.screen()->geometry());
        window.showFullScreen();
        engine->setLeft(0);
        engine->setTop(0);
        engine->setWidth(window.screen()->geometry().width() * 15);
        engine->setHeight(window.screen()->geometry().height() * 15);
        QTRY_COMPARE(surface->size(), window.screen()->geometry().size());
        QVERIFY(changes(screen, surface->mapToGlobal(QPoint(1100, 900))));

        // The end of the program while a picture is being drawn.
        engine.reset();
    }

    void cleanupTestCase() { test::pinGlDriver(); }
};

QTEST_MAIN(TestSurfaceBusy)
#include "test_surface_busy.moc"
