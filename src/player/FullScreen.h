#pragma once
// Fullscreen for the main window: the picture alone on the window's screen, and on
// leaving, the window, its layout and the playlist window exactly as they were.

#include "shared/WindowRef.h"

#include <QByteArray>
#include <QPoint>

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
    bool m_active = false;
    QByteArray m_geometry;
    bool m_wasMaximized = false;
    bool m_playlistShown = false;
    QPoint m_playlistPlace;
};

} // namespace kes
