#pragma once
// Form1: the main window. Holds the engine mp1, the seek slider, the status line,
// the logo, both timers, the common dialog Cd1 and the menu bar. Whatever starts
// playback goes through its Player.

#include "engine/MediaEngine.h"
#include "shared/CommonDialog.h"
#include "shared/WindowRef.h"

#include <QHash>
#include <QMainWindow>
#include <QSizeF>
#include <memory>

class QAction;
class QMimeData;
class QLabel;
class QMenu;
class QTimer;

namespace kes {

class Form3;
class MessageBoxService;
class Player;
class SeekPreview;
class Slider;

class Form1 : public QMainWindow {
    Q_OBJECT
  public:
    Form1(std::unique_ptr<MediaEngine> engine, std::shared_ptr<DialogBackend> dialogs,
          std::shared_ptr<MessageBoxService> messages, WindowRef<Form3> playlist);
    ~Form1() override;

    Player& player() const { return *m_player; }

    // Controls, under their own names.
    QLabel* Picture1 = nullptr; // the logo
    QTimer* Timer2 = nullptr;   // replay
    Slider* Slider1 = nullptr;  // seek slider
    std::unique_ptr<CommonDialog> Cd1;
    QTimer* Timer1 = nullptr; // the 100 ms refresh tick
    QLabel* Label1 = nullptr; // the status line
    std::unique_ptr<MediaEngine> mp1;
    QWidget* client() const { return m_client; }

    // Menu items by name ("open", "xifu", "soundmid", ...); submenus by name too.
    QAction* item(const QString& name) const;
    QMenu* menu(const QString& name) const;
    bool checked(const QString& name) const;
    void setChecked(const QString& name, bool on);

    // Outer geometry in twips (frame, caption bar and menu bar included).
    float outerWidth() const;
    float outerHeight() const;
    float outerLeft() const;
    float outerTop() const;

    // Handlers.
    void Form_Load();
    void Form_Resize();
    void Form_Unload();
    void Timer1_Timer();
    void open_Click();
    void Slider1_Scroll();
    // Drag and drop: the effect is 1 (copy) when files may be dropped, else 0.
    int OLEDragOver(const QMimeData* mime, int effect);
    void OLEDragDrop(const QMimeData* mime);
    void ShowLogo();

    // Fullscreen shows the picture alone: no menu bar, slider or status line, the picture
    // over the whole client area, and the playlist window left where it is.
    void setVideoOnly(bool on);
    bool videoOnly() const { return m_videoOnly; }

  signals:
    // Its Unload step has begun: the windows that go with it are unloaded now.
    void unloading();
    // Closed: forget it.
    void unloaded();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    void buildControls();
    void dragOverSteps();
    void answerDrag(QDragMoveEvent* e);
    void buildMenus();
    QWidget* m_client = nullptr;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    void fillWithVideo();
    // Puts the status line and the slider at the bottom of the client area and the picture
    // at the size asked for (twips) as far as it fits inside the client area above them;
    // `followRow`: the picture's bottom moves as far as the row did from the layout's place.
    void fitInClientArea(float pictureWidth, float pictureHeight, bool followRow);
    bool m_videoOnly = false;
    QSizeF m_laidOutSize;           // the outer size the last layout worked from
    bool m_dragOffersFiles = false; // the drag over the window carries a list of files
    std::shared_ptr<MessageBoxService> m_messages;
    WindowRef<Form3> m_playlist;
    std::unique_ptr<Player> m_player;
    SeekPreview* m_preview = nullptr; // the picture over the slider
};

} // namespace kes
