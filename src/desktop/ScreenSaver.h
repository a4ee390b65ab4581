#pragma once
// Keeps the desktop's screen saver away while a video plays, through
// org.freedesktop.ScreenSaver on the session bus.

#include <QDBusConnection>
#include <QObject>
#include <optional>

class QDBusPendingCallWatcher;

namespace kes {

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
  public:
    explicit ScreenSaverInhibitor(QDBusConnection bus, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override; // releases a held inhibition

    // Asks for or releases the inhibition; repeated calls with the same value cost nothing.
    void setInhibited(bool on);
    bool inhibited() const { return m_cookie.has_value(); }
    bool asking() const { return m_request != nullptr; } // an answer is on its way

  private:
    void release();

    QDBusConnection m_bus;
    bool m_wanted = false;
    QDBusPendingCallWatcher* m_request = nullptr; // an Inhibit not answered yet
    // A desktop without the service answers with an error; it is asked again only when
    // playback starts anew, not at every tick.
    bool m_unavailable = false;
    std::optional<uint> m_cookie;
};

} // namespace kes
