#pragma once
// The desktop's media keys and sound widgets (MPRIS 2 on the session bus) and the
// screen saver, both driven through the player API.

#include "player/Player.h"
#include "shared/WindowRef.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kes {

class Form1;
class MprisPlayerAdaptor;
class ScreenSaverInhibitor;

// The object the adaptors hang on: D-Bus gives the call's context to it, not to them.
// MPRIS's names of the loop modes: None, Track, Playlist.
QString loopStatusName(LoopMode mode);
std::optional<LoopMode> loopModeNamed(const QString& name);

class MediaControls : public QObject, protected QDBusContext {
    Q_OBJECT
  public:
    struct Hooks {
        WindowRef<Form1> window;
        std::function<void()> raise; // brings the main window to the front
        std::function<void()> quit;  // ends the program
    };
    MediaControls(QDBusConnection bus, Hooks hooks, QObject* parent = nullptr);
    ~MediaControls() override;

    // The bus name taken: the usual one, or with an instance suffix when another
    // player holds it; "" when none could be taken.
    QString serviceName() const { return m_serviceName; }

    // Compares what the desktop was last told with the player now and sends what changed.
    void refresh();

    // What the desktop is shown of the player now.
    struct Snapshot {
        QString status;
        QVariantMap metadata;
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canPlay = false; // and pause: both need an item
        bool canSeek = false;
        double rate = 1.0;
        QString loopStatus = QStringLiteral("None");
        double volume = 0;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot take() const;

    // For the adaptors.
    Player* loadedPlayer() const; // nullptr while the main window is not loaded
    Player& player() const;       // loads the main window when needed
    const Hooks& hooks() const { return m_hooks; }
    QVariantMap metadata() const { return m_metadata; }
    QString trackId() const;
    // The level the engine plays at, as a linear gain.
    double volume() const;
    // Chooses the volume item nearest `gain` through its menu command.
    void setVolume(double gain);
    // Answers the call being served with an error.
    void refuse(QDBusError::ErrorType type, const QString& message) {
        sendErrorReply(type, message);
    }
    // A seek the desktop asked for: tells the others at once.
    void seeked() { refresh(); }

  private:
    void announce(const Snapshot& now);
    // What the widgets are told of the item: built when it changes, never on a tick.
    void follow(const Player* p);

    QDBusConnection m_bus;
    Hooks m_hooks;
    QString m_serviceName;
    ScreenSaverInhibitor* m_screenSaver = nullptr;
    MprisPlayerAdaptor* m_playerAdaptor = nullptr;
    Snapshot m_sent;
    // The item the track id names: the player's engine numbers its items.
    const Player* m_player = nullptr;
    std::uint64_t m_item = 0;
    QString m_path;
    quint64 m_track = 0; // a new id for every new item, even the same file again
    QVariantMap m_metadata;
    double m_length = 0;       // the length m_metadata gives
    std::uint64_t m_seeks = 0; // the engine's seek count last seen
};

} // namespace kes
