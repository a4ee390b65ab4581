#pragma once
// The picture: mpv renders into this widget's framebuffer on the GUI thread.

#include <QOpenGLWidget>
#include <functional>

struct mpv_handle;
struct mpv_render_context;

namespace kes {

class MpvSurface final : public QOpenGLWidget {
  public:
    // showsItem says whether the engine holds an item whose picture belongs here.
    MpvSurface(mpv_handle* mpv, std::function<bool()> showsItem, QWidget* parent);
    ~MpvSurface() override;

    // Frees the render context with its GL context current; mpv needs that before the
    // core goes. Afterwards the surface never touches mpv again.
    void release();

  protected:
    void initializeGL() override;
    void paintGL() override;

  private:
    static void onUpdate(void* ctx);
    void frameReady();
    void render(bool skip);
    void dropPicture();

    mpv_handle* m_mpv = nullptr;
    std::function<bool()> m_showsItem;
    mpv_render_context* m_render = nullptr;
};

} // namespace kes
