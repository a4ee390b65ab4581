#include "engine/MpvSurface.h"

#include "engine/MpvLibrary.h"
#include "engine/MpvNames.h"

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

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

MpvSurface::MpvSurface(mpv_handle* mpv, std::function<bool()> showsItem, QColor background)
    : m_mpv(mpv), m_showsItem(std::move(showsItem)), m_background(background) {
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

bool MpvSurface::start() {
    if (!m_mpv || m_render) return m_render != nullptr;
    create();
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(requestedFormat());
    if (!context->create() || !context->makeCurrent(this)) return false;
    m_context = std::move(context);
    mpv_opengl_init_params gl{&glProcAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    const bool made = lib().render_context_create(&m_render, m_mpv, params) >= 0;
    if (!made) m_render = nullptr;
    m_context->doneCurrent();
    if (made) lib().render_context_set_update_callback(m_render, &MpvSurface::onUpdate, this);
    return made;
}

void MpvSurface::release() {
    if (m_render) {
        m_context->makeCurrent(this);
        lib().render_context_set_update_callback(m_render, nullptr, nullptr);
        lib().render_context_free(m_render);
        m_render = nullptr;
        m_context->doneCurrent();
    }
    m_mpv = nullptr;
}

void MpvSurface::dropPicture() {
    if (!m_mpv) return;
    const char* none = mpvname::OutputNone;
    lib().set_property_async(m_mpv, 0, mpvname::VideoOutput, MPV_FORMAT_STRING, &none);
}

void MpvSurface::update() {
    requestUpdate();
}

bool MpvSurface::event(QEvent* e) {
    if (e->type() == QEvent::UpdateRequest) {
        paint();
        return true;
    }
    return QWindow::event(e);
}

void MpvSurface::exposeEvent(QExposeEvent*) {
    if (isExposed()) paint();
}

void MpvSurface::paint() {
    if (!m_context || !isExposed() || !m_context->makeCurrent(this)) return;
    if (m_render && m_showsItem()) {
        render(false);
    } else {
        // Nothing to show: look like the window behind, as a hidden control would.
        QOpenGLFunctions* f = m_context->functions();
        f->glClearColor(float(m_background.redF()), float(m_background.greenF()),
                        float(m_background.blueF()), 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
    m_context->swapBuffers(this);
    if (m_render) lib().render_context_report_swap(m_render);
}

void MpvSurface::render(bool skip) {
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{int(m_context->defaultFramebufferObject()), int(width() * ratio),
                       int(height() * ratio), 0};
    int flipY = 1;
    int skipRendering = skip ? 1 : 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    lib().render_context_render(m_render, params);
}

// Called on one of mpv's threads: only schedule the frame's turn on the GUI thread.
void MpvSurface::onUpdate(void* ctx) {
    auto* self = static_cast<MpvSurface*>(ctx);
    QMetaObject::invokeMethod(
        self, [self] { self->frameReady(); }, Qt::QueuedConnection);
}

void MpvSurface::frameReady() {
    if (!m_render) return;
    if (isExposed()) {
        requestUpdate();
        return;
    }
    // Nothing is painted while the window is minimised or hidden, and mpv holds playback
    // until its frame is taken: take it here, without drawing.
    if (!(lib().render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)) return;
    if (!m_context->makeCurrent(this)) return;
    render(true);
    m_context->doneCurrent();
}

} // namespace kes
