#pragma once
// The picture: a child window of its own where mpv renders, on a thread of its own, so
// frames keep coming while the GUI thread is busy (a search walk, a large load, a modal
// box). It is made when the first item is put, so a player that only sits idle never
// loads the GL driver; its GL context is made while the core is still starting.

#include <QColor>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <memory>

struct mpv_handle;

namespace kes {

class MpvSurface final : public QWindow {
  public:
    // showsItem says whether the engine holds an item whose picture belongs here; it is
    // asked on the GUI thread only, at update(). background is what shows while none does.
    MpvSurface(std::function<bool()> showsItem, QColor background);
    ~MpvSurface() override;

    // Starts the render thread, which makes its GL context at once: that needs no core.
    void start();

    // Waits for the GL context and makes mpv's render context on it, before any item has
    // opened its picture. False when there is no usable GL: then nothing is rendered here.
    bool attach(mpv_handle* mpv);

    // Ends the render thread, which frees the render context with its GL context current;
    // mpv needs that before the core goes. Afterwards the surface never touches mpv again.
    void release();

    // Looks at showsItem again and paints the picture anew.
    void update();

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    class Renderer;

    void dropPicture();
    void tellRenderer();
    bool shown() const;
    void watchTopLevel();

    mpv_handle* m_mpv = nullptr;
    std::function<bool()> m_showsItem;
    QColor m_background;
    std::unique_ptr<Renderer> m_renderer;
    QPointer<QWindow> m_topLevel; // the window the picture lies in
};

} // namespace kes
