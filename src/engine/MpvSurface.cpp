#include "engine/MpvSurface.h"

#include "engine/EngineLog.h"
#include "engine/MpvLibrary.h"
#include "engine/MpvNames.h"
#include "engine/PictureInput.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPlatformSurfaceEvent>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <optional>

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace kes {

namespace {

const MpvLibrary& lib() {
    return *mpvLibrary(); // a surface exists only beside a core
}

void* glProcAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

} // namespace

// The thread that owns the GL context and mpv's render context. It waits for mpv's word
// that a frame is due, or for the GUI thread's word that the window changed, and never
// waits for the GUI thread itself: mpv's core may wait for this thread while the GUI
// thread is busy, and the picture must go on then.
class MpvSurface::Renderer final : public QThread {
  public:
    // What the GUI thread tells; read on this thread only under the lock.
    struct View {
        bool exposed = false;
        QSize pixels;
        bool showsItem = false;
    };

    Renderer(MpvSurface* window, QColor background)
        : m_window(window), m_background(background), m_format(window->requestedFormat()) {}

    ~Renderer() override { finish(); }

    // Hands over the core and waits until the render context is made (or could not be).
    bool attach(mpv_handle* mpv) {
        std::unique_lock lock(m_lock);
        m_mpv = mpv;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_started.has_value(); });
        return *m_started;
    }

    // Ends the thread; the render context is freed on it, with its GL context current.
    void finish() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        wait();
    }

    void show(const View& view) {
        {
            std::lock_guard lock(m_lock);
            m_view = view;
            m_repaint = true;
        }
        m_wake.notify_all();
    }

  protected:
    void run() override {
        const bool gl = makeGlContext();
        qCDebug(kesEngine) << (gl ? "picture: GL context made" : "picture: no GL context");
        mpv_handle* mpv = nullptr;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || m_mpv; });
            mpv = m_mpv;
        }
        const bool made = gl && mpv && makeRenderContext(mpv);
        {
            std::lock_guard lock(m_lock);
            m_started = made;
        }
        m_wake.notify_all();
        if (!made) {
            if (gl) m_context->doneCurrent();
            m_context.reset();
            return;
        }
        loop();
        lib().render_context_set_update_callback(m_render, nullptr, nullptr);
        lib().render_context_free(m_render);
        m_render = nullptr;
        m_context->doneCurrent();
        m_context.reset();
    }

  private:
    bool makeGlContext() {
        m_context = std::make_unique<QOpenGLContext>();
        m_context->setFormat(m_format);
        return m_context->create() && m_context->makeCurrent(m_window);
    }

    bool makeRenderContext(mpv_handle* mpv) {
        mpv_opengl_init_params gl{&glProcAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (lib().render_context_create(&m_render, mpv, params) < 0) {
            m_render = nullptr;
            return false;
        }
        lib().render_context_set_update_callback(m_render, &Renderer::onUpdate, this);
        return true;
    }

    // The context stays current on this thread, with the window as its surface, until
    // the thread ends; the GUI thread ends it before the window's surface goes.
    void loop() {
        for (;;) {
            View view;
            bool frame = false;
            bool repaint = false;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || m_frame || m_repaint; });
                if (m_stop) return;
                view = m_view;
                frame = std::exchange(m_frame, false);
                repaint = std::exchange(m_repaint, false);
            }
            const bool due =
                frame && (lib().render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME);
            if (!view.exposed || view.pixels.isEmpty()) {
                // Nothing is painted while the window is minimised or hidden, and mpv
                // holds playback until its frame is taken: take it, without drawing.
                if (due) {
                    render(view, true);
                    qCDebug(kesEngine) << "picture: a frame taken unseen, the window not exposed";
                }
                continue;
            }
            if (!due && !repaint) continue;
            if (view.showsItem) {
                if (due && !m_shownOne) qCDebug(kesEngine) << "picture: first frame due";
                render(view, false);
            } else {
                // Nothing to show: look like the window behind, as a hidden control would.
                QOpenGLFunctions* f = m_context->functions();
                f->glClearColor(float(m_background.redF()), float(m_background.greenF()),
                                float(m_background.blueF()), 1.0f);
                f->glClear(GL_COLOR_BUFFER_BIT);
            }
            m_context->swapBuffers(m_window);
            lib().render_context_report_swap(m_render);
            if (due && view.showsItem && !std::exchange(m_shownOne, true))
                qCDebug(kesEngine) << "picture: first frame drawn";
        }
    }

    void render(const View& view, bool skip) {
        mpv_opengl_fbo fbo{int(m_context->defaultFramebufferObject()), view.pixels.width(),
                           view.pixels.height(), 0};
        int flipY = 1;
        int skipRendering = skip ? 1 : 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        lib().render_context_render(m_render, params);
    }

    // Called on one of mpv's threads, which must not be kept: only wake the loop.
    static void onUpdate(void* ctx) {
        auto* self = static_cast<Renderer*>(ctx);
        {
            std::lock_guard lock(self->m_lock);
            self->m_frame = true;
        }
        self->m_wake.notify_all();
    }

    MpvSurface* const m_window;
    const QColor m_background;
    const QSurfaceFormat m_format;
    // Made, used and destroyed on this thread only.
    std::unique_ptr<QOpenGLContext> m_context;
    mpv_render_context* m_render = nullptr;

    std::mutex m_lock;
    std::condition_variable m_wake;
    mpv_handle* m_mpv = nullptr;   // the core, once it has started
    std::optional<bool> m_started; // whether the render context was made
    bool m_stop = false;
    bool m_frame = false;   // mpv has something new
    bool m_repaint = false; // the window changed
    bool m_shownOne = false;
    View m_view;
};

MpvSurface::MpvSurface(std::function<bool()> showsItem, QColor background)
    : m_showsItem(std::move(showsItem)), m_background(background) {
    setSurfaceType(QSurface::OpenGLSurface);
    // Clicks, wheel and drops pass through to the widget underneath, as they did when the
    // picture was a plain widget; the keyboard stays with the window's controls.
    setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

MpvSurface::~MpvSurface() {
    // Gone before the engine (its window closed first): mpv has nowhere to draw, so
    // later items play without a picture rather than failing.
    dropPicture();
    release();
}

void MpvSurface::start() {
    if (m_renderer) return;
    create();
    watchTopLevel();
    m_renderer = std::make_unique<Renderer>(this, m_background);
    m_renderer->start();
}

bool MpvSurface::attach(mpv_handle* mpv) {
    if (!m_renderer || m_mpv || !mpv) return false;
    if (!m_renderer->attach(mpv)) {
        m_renderer.reset();
        return false;
    }
    m_mpv = mpv;
    tellRenderer();
    return true;
}

void MpvSurface::release() {
    m_renderer.reset(); // joins the thread, which frees the render context
    m_mpv = nullptr;
}

void MpvSurface::dropPicture() {
    if (!m_mpv) return;
    const char* none = mpvname::OutputNone;
    lib().set_property_async(m_mpv, 0, mpvname::VideoOutput, MPV_FORMAT_STRING, &none);
}

void MpvSurface::update() {
    tellRenderer();
}

void MpvSurface::tellRenderer() {
    if (!m_renderer) return;
    const qreal ratio = devicePixelRatio();
    m_renderer->show({shown(), QSize(int(width() * ratio), int(height() * ratio)), m_showsItem()});
}

bool MpvSurface::shown() const {
    if (isExposed()) return true;
    // On Wayland the picture's subsurface is told when the window it lies in is no longer
    // drawn (a frame the compositor did not answer), but never when it is again: there its
    // exposure is that window's.
    return m_topLevel && QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
           isVisible() && m_topLevel->isExposed();
}

void MpvSurface::watchTopLevel() {
    QWindow* top = this;
    while (top->parent())
        top = top->parent();
    if (top == this) top = nullptr;
    if (top == m_topLevel) return;
    if (m_topLevel) m_topLevel->removeEventFilter(this);
    m_topLevel = top;
    if (top) top->installEventFilter(this);
}

bool MpvSurface::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_topLevel && e->type() == QEvent::Expose) tellRenderer();
    return QWindow::eventFilter(watched, e);
}

bool MpvSurface::event(QEvent* e) {
    // The render thread draws into the window's surface: it ends before that goes (the
    // player's window closed before the engine), and the picture with it.
    if (e->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        dropPicture();
        release();
    }
    return QWindow::event(e);
}

void MpvSurface::exposeEvent(QExposeEvent*) {
    watchTopLevel();         // the same unless the picture was moved to another window
    letPointerThrough(this); // before the frame drawn for this expose, which carries it
    tellRenderer();
}

void MpvSurface::resizeEvent(QResizeEvent*) {
    tellRenderer();
}

} // namespace kes
