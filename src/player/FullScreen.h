#pragma once
// Fullscreen for the main window: the picture alone on the window's screen, and on
// leaving, the window, its layout and the playlist window exactly as they were.

#include "shared/WindowRef.h"

#include <QByteArray>
#include <QPoint>
#include <chrono>
#include <memory>

namespace kes {

class Form1;
class Form3;

class FullScreen {
  public:
    FullScreen(Form1& window, WindowRef<Form3> playlist);

    bool active() const { return m_active; }
    void toggle();
    void enter();
    void leave();

  private:
    Form1& m_window;
    WindowRef<Form3> m_playlist;
    static constexpr std::chrono::milliseconds kManagerGrace{300};
    bool m_active = false;
    std::shared_ptr<bool> m_entered; // held while entered; a late size request checks it
    QByteArray m_geometry;
    bool m_wasMaximized = false;
    bool m_playlistShown = false;
    QPoint m_playlistPlace;
};

} // namespace kes
