#include "player/FullScreen.h"

#include "player/Form1.h"
#include "playlist/Form3.h"

#include <QScreen>
#include <QTimer>

namespace kes {

FullScreen::FullScreen(Form1& window, WindowRef<Form3> playlist)
    : m_window(window), m_playlist(std::move(playlist)) {}

void FullScreen::toggle() {
    if (m_active)
        leave();
    else
        enter();
}

void FullScreen::enter() {
    if (m_active) return;
    m_active = true;
    m_geometry = m_window.saveGeometry();
    m_wasMaximized = m_window.isMaximized();
    // Only looked at: fullscreen does not bring back a playlist window that was closed.
    Form3* f3 = m_playlist.loaded();
    m_playlistShown = f3 && f3->isVisible();
    if (f3) m_playlistPlace = f3->pos();
    if (m_playlistShown) f3->hide();
    m_window.setVideoOnly(true);
    m_window.showFullScreen();
    // Without a window manager that knows fullscreen the state alone leaves the window as
    // it was, so its size is asked for too, once the manager had its chance. Asking
    // before would make a manager keep the screen's size as the one to go back to.
    const std::weak_ptr<bool> entered = m_entered = std::make_shared<bool>(true);
    QTimer::singleShot(kManagerGrace, &m_window, [entered, window = &m_window] {
        if (entered.expired()) return;
        const QRect screen = window->screen()->geometry();
        if (window->geometry() != screen) window->setGeometry(screen);
    });
}

void FullScreen::leave() {
    if (!m_active) return;
    m_active = false;
    m_entered.reset();
    if (m_wasMaximized)
        m_window.showMaximized();
    else
        m_window.showNormal();
    m_window.restoreGeometry(m_geometry);
    m_window.setVideoOnly(false);
    if (Form3* f3 = m_playlist.loaded()) {
        f3->move(m_playlistPlace);
        if (m_playlistShown) f3->show();
    }
    m_window.activateWindow();
}

} // namespace kes
