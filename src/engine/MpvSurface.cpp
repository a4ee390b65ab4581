#include "engine/MpvSurface.h"

#include "engine/MpvNames.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace kes {

namespace {

void* glProcAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

} // namespace

MpvSurface::MpvSurface(mpv_handle* mpv, std::function<bool()> showsItem, QWidget* parent)
    : QOpenGLWidget(parent), m_mpv(mpv), m_showsItem(std::move(showsItem)) {}

MpvSurface::~MpvSurface() {
    // Gone before the engine (its window closed first): mpv has nowhere to draw, so
    // later items play without a picture rather than failing.
    dropPicture();
    release();
}

void MpvSurface::release() {
    if (m_render) {
        makeCurrent();
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
        m_render = nullptr;
        doneCurrent();
    }
    m_mpv = nullptr;
}

void MpvSurface::dropPicture() {
    if (!m_mpv) return;
    const char* none = mpvname::OutputNone;
    mpv_set_property_async(m_mpv, 0, mpvname::VideoOutput, MPV_FORMAT_STRING, &none);
}

void MpvSurface::initializeGL() {
    if (!m_mpv || m_render) return;
    mpv_opengl_init_params gl{&glProcAddress, nullptr};
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        // No picture then, but items still play rather than fail.
        m_render = nullptr;
        dropPicture();
        return;
    }
    mpv_render_context_set_update_callback(m_render, &MpvSurface::onUpdate, this);
}

void MpvSurface::paintGL() {
    if (!m_render || !m_showsItem()) {
        // Nothing to show: look like the window behind, as a hidden control would.
        const QColor bg =
            parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QColor(Qt::black);
        QOpenGLFunctions* f = context()->functions();
        f->glClearColor(float(bg.redF()), float(bg.greenF()), float(bg.blueF()), 1.0f);
        f->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    render(false);
}

void MpvSurface::render(bool skip) {
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio),
                       int(height() * ratio), 0};
    int flipY = 1;
    int skipRendering = skip ? 1 : 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(m_render, params);
}

// Called on one of mpv's threads: only schedule the frame's turn on the GUI thread.
void MpvSurface::onUpdate(void* ctx) {
    auto* self = static_cast<MpvSurface*>(ctx);
    QMetaObject::invokeMethod(self, [self] { self->frameReady(); }, Qt::QueuedConnection);
}

void MpvSurface::frameReady() {
    if (!m_render) return;
    const QWindow* shown = window()->windowHandle();
    if (isVisible() && shown && shown->isExposed()) {
        update();
        return;
    }
    // Qt paints nothing while the window is minimised or hidden, and mpv holds playback
    // until its frame is taken: take it here, without drawing.
    if (!(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)) return;
    makeCurrent();
    render(true);
    doneCurrent();
}

} // namespace kes
