// The picture on a real display (run under Xvfb): the render-API surface shows the
// video inside its parent, looks like the parent while nothing plays, and loads no GL
// driver before an item is put.
#include "Clips.h"
#include "PinGlDriver.h"
#include "engine/MpvEngine.h"

#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>
#include <link.h>
#include <memory>

using namespace kes;

namespace {

// What the X server shows there, child windows included.
QImage onScreen(QWidget* w) {
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()
        ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage();
}

bool loaded(const char* library) {
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void* wanted) {
                   return QByteArray(info->dlpi_name).contains(static_cast<const char*>(wanted))
                              ? 1
                              : 0;
               },
               const_cast<char*>(library)) != 0;
}

int distinctColours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace

class TestSurface : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString clip;

    std::unique_ptr<MpvEngine> make() {
        MpvEngine::Options o;
        o.audio = MpvEngine::Options::Audio::None;
        return std::make_unique<MpvEngine>(std::move(o));
    }

  private slots:
    void initTestCase() {
        clip = test::makeClip(dir.path(), "avi", 3);
        QVERIFY(!clip.isEmpty());
    }

    void showsTheVideoInsideItsParent() {
        QWidget window;
        window.resize(400, 300);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, QColor(0, 128, 0));
        window.setPalette(p);
        auto engine = make();
        QVERIFY(engine->rendersVideo());
        QWidget* surface = engine->createSurface(&window);
#ifndef __SANITIZE_ADDRESS__ // where libmpv is linked, not opened
        // The window first: the engine's library comes after its first paint.
        QVERIFY(!loaded("libmpv.so"));
#endif
        QCOMPARE(surface->parentWidget(), &window);
        engine->setLeft(300);
        engine->setTop(150);
        engine->setWidth(4500);
        engine->setHeight(3600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(surface->isVisible());
        QCOMPARE(surface->geometry(), QRect(20, 10, 300, 240));

        QTRY_VERIFY_WITH_TIMEOUT(loaded("libmpv.so"), 5000);
        // Nothing put: it looks like the window behind it, and no GL is loaded for it.
        QVERIFY(!loaded("_dri.so"));
        QImage idle = onScreen(surface);
        QCOMPARE(distinctColours(idle), 1);
        QCOMPARE(QColor(idle.pixel(10, 10)), QColor(0, 128, 0));

        engine->setMediaPath(clip);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() > 0.5, 10000);
        // The test picture has colour bars and a moving counter.
        QTRY_VERIFY_WITH_TIMEOUT(distinctColours(onScreen(surface)) > 8, 5000);

        // Broken input: back to the window's own look.
        engine->setMediaPath(dir.filePath("missing.avi"));
        QCOMPARE(engine->state(), EngineState::Failed);
        QTRY_COMPARE_WITH_TIMEOUT(distinctColours(onScreen(surface)), 1, 5000);
        engine.reset(); // as the main window does: engine first, its surface after
    }

    // A file on the command line: the item is put before the window is shown, while the
    // core is still starting and the picture's GL context is being made beside it. The
    // load must wait for both, or the item plays without its picture.
    void anItemPutBeforeTheWindowShowsItsPicture() {
        for (int round = 0; round < 4; ++round) {
            QWidget window;
            window.resize(400, 300);
            auto engine = make();
            QWidget* surface = engine->createSurface(&window);
            engine->setLeft(0);
            engine->setTop(0);
            engine->setWidth(6000);
            engine->setHeight(4500);
            engine->setMediaPath(clip);
            engine->Start();
            QCOMPARE(engine->state(), EngineState::Opening);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(distinctColours(onScreen(surface)) > 8, 5000);
        }
    }

    void cleanupTestCase() {
        test::pinGlDriver();
    }

    void surfaceGoneBeforeTheEngine() {
        auto engine = make();
        {
            QWidget window;
            engine->createSurface(&window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            engine->setMediaPath(clip);
            QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, 10000);
        }
        QCOMPARE(engine->surface(), nullptr); // it went with its window
        engine->setWidth(3000);               // and is not touched afterwards
        QCOMPARE(engine->width(), 3000.0f);
        engine->setMediaPath(clip);
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, 10000);
    }
};

QTEST_MAIN(TestSurface)
#include "test_surface.moc"
