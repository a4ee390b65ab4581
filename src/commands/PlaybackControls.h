#pragma once
// The controls a user reaches without the menu bar: keys on the main window, a
// double-click on the picture for fullscreen, and the picture's context menu with the
// same commands and the subtitle and audio track lists. They act through the Player.

#include "player/FullScreen.h"
#include "shared/WindowRef.h"

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;

namespace kes {

class Form1;
class Form3;

class PlaybackControls : public QObject {
    Q_OBJECT
  public:
    PlaybackControls(Form1& form, WindowRef<Form3> playlist);
    ~PlaybackControls() override;

    FullScreen& fullScreen() { return m_fullScreen; }
    // The picture's context menu; its submenus are filled each time it opens.
    QMenu* contextMenu() const { return m_menu; }
    void fillTrackMenus();
    // The chapters, loop, remembered-position and recent-file items, as they are now.
    void fillPlayerMenus();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool onPicture(const QObject* watched, QPoint pos) const;

    Form1& m_form;
    FullScreen m_fullScreen;
    QMenu* m_menu = nullptr;
    QMenu* m_subtitles = nullptr;
    QMenu* m_audio = nullptr;
    QActionGroup* m_subtitleGroup = nullptr; // one each, reused at every opening
    QActionGroup* m_audioGroup = nullptr;
    QMenu* m_chapters = nullptr;
    QMenu* m_loop = nullptr;
    QMenu* m_recent = nullptr;
    QAction* m_resume = nullptr;
    int m_wheel = 0; // wheel turn not yet taken as a step
};

} // namespace kes
