#pragma once
// The picture: a child window of its own where mpv renders on the GUI thread. It is made
// when the first item is put, so a player that only sits idle never loads the GL driver.

#include <QColor>
#include <QWindow>
#include <functional>
#include <memory>

class QOpenGLContext;
struct mpv_handle;
struct mpv_render_context;

namespace kes {

class MpvSurface final : public QWindow {
  public:
    // showsItem says whether the engine holds an item whose picture belongs here;
    // background is what shows while none does.
    MpvSurface(mpv_handle* mpv, std::function<bool()> showsItem, QColor background);
    ~MpvSurface() override;

    // Makes the GL context and mpv's render context now, while no item has opened its
    // picture yet. False when there is no usable GL: then nothing is rendered here.
    bool start();

    // Frees the render context with its GL context current; mpv needs that before the
    // core goes. Afterwards the surface never touches mpv again.
    void release();

    // A paint at the next update request.
    void update();

  protected:
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;

  private:
    static void onUpdate(void* ctx);
    void frameReady();
    void paint();
    void render(bool skip);
    void dropPicture();

    mpv_handle* m_mpv = nullptr;
    std::function<bool()> m_showsItem;
    QColor m_background;
    std::unique_ptr<QOpenGLContext> m_context;
    mpv_render_context* m_render = nullptr;
};

} // namespace kes
