/*
 * Publishes the player on D-Bus under MPRIS and tells the desktop what changes. Changes are found
 * by comparison: refresh() lets follow() update the cached item data, has take() build a snapshot,
 * and passes it to announce() when it differs from m_sent, the state last told. follow() has to
 * run before take(), which copies the cached metadata and judges canPlay by the cached path.
 * Requests from the desktop act on the player or the menu and then come back through refresh().
 */
#include "desktop/MediaControls.h"

#include "shared/FileNames.h"

#include "desktop/MprisAdaptors.h"
#include "desktop/ScreenSaver.h"
#include "player/Form1.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace kes {

namespace {

// Clients find players by the org.mpris.MediaPlayer2 prefix of the bus name and expect the object
// at this path, so both are fixed by the protocol.
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.kestrunedirodeze");

// These words go out on the bus, and refresh() compares with "Playing" to decide on the screen
// saver.
QString statusName(PlaybackStatus s) {
    switch (s) {
    case PlaybackStatus::Playing:
        return QStringLiteral("Playing");
    case PlaybackStatus::Paused:
        return QStringLiteral("Paused");
    case PlaybackStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

// Rounds to the nearest microsecond: 1.2345678 s becomes 1234568.
qlonglong microseconds(double seconds) {
    return qlonglong(std::llround(seconds * 1e6));
}

// The menu's volume items and the attenuation each puts, in hundredths of a decibel.
struct VolumeLevel {
    const char* item;
    int hundredthsDb;
    // 20 dB is a factor of ten in amplitude, hence 2000 hundredths: -1000 gives about 0.316 and
    // -2000 gives 0.1.
    double gain() const { return std::pow(10.0, hundredthsDb / 2000.0); }
};
// The names must match the main window's menu items, because setVolume() looks the chosen one up
// by name and triggers it.
constexpr VolumeLevel kVolumeLevels[] = {
    {"soundbig", 0}, {"soundmid", -1000}, {"soundxiao", -2000}};

} // namespace

QString loopStatusName(LoopMode mode) {
    switch (mode) {
    case LoopMode::Entry:
        return QStringLiteral("Track");
    case LoopMode::List:
        return QStringLiteral("Playlist");
    case LoopMode::Off:
        break;
    }
    return QStringLiteral("None");
}

// Searches through loopStatusName(), so both directions share one set of words. A new mode has to
// be added to this list as well, or its name is not recognised. The match is case-sensitive.
std::optional<LoopMode> loopModeNamed(const QString& name) {
    for (LoopMode m : {LoopMode::Off, LoopMode::Entry, LoopMode::List})
        if (loopStatusName(m) == name) return m;
    return std::nullopt;
}

// The helpers are created before the object is registered, since refresh() uses them even when
// registration fails and the constructor returns early. The object is registered before the name,
// so a client that sees the name appear finds the object in place.
MediaControls::MediaControls(QDBusConnection bus, Hooks hooks, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_hooks(std::move(hooks)) {
    new MprisRootAdaptor(this);
    m_playerAdaptor = new MprisPlayerAdaptor(this);
    m_screenSaver = new ScreenSaverInhibitor(m_bus, this);
    if (!m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return;
    // A second player (or another user's session sharing the bus) takes its own name,
    // as MPRIS asks of a second instance.
    for (const QString& name :
         {kBusName, kBusName + QStringLiteral(".instance") +
                        QString::number(QCoreApplication::applicationPid())}) {
        // The first name granted is kept. With process id 4321 the second one ends in
        // ".instance4321"; if both are refused, m_serviceName stays empty.
        if (m_bus.registerService(name)) {
            m_serviceName = name;
            break;
        }
    }
    // Takes the present state as already told, so the first refresh() announces only what changes
    // after this point.
    follow(loadedPlayer());
    m_sent = take();
    if (const Player* p = loadedPlayer()) m_seeks = p->seekCount();
}

MediaControls::~MediaControls() {
    if (!m_serviceName.isEmpty()) m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(kObjectPath);
}

// Reads go through here so that a client asking for a property does not load the main window.
Player* MediaControls::loadedPlayer() const {
    Form1* f1 = m_hooks.window.loaded();
    return f1 ? &f1->player() : nullptr;
}

Player& MediaControls::player() const {
    return m_hooks.window().player();
}

// SetPosition compares this id with the one the client sends, so it has to change with the item
// for late requests to be dropped.
QString MediaControls::trackId() const {
    if (m_path.isEmpty()) return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/kestrunedirodeze/Player/Track/") + QString::number(m_track);
}

// Without a player the path is empty and the number 0, which clears the metadata. m_player is only
// compared, not dereferenced: the same path and item number from another Player still count as a
// new item.
void MediaControls::follow(const Player* p) {
    const QString path = p ? p->currentPath() : QString();
    const std::uint64_t item = p ? p->itemNumber() : 0;
    const double length = p && !path.isEmpty() ? p->length() : 0;
    if (path != m_path || item != m_item || p != m_player) {
        m_path = path;
        m_item = item;
        m_player = p;
        // Must precede the trackId() call below, which builds the id from this counter and m_path.
        ++m_track;
        m_metadata.clear();
        m_length = 0;
        if (!m_path.isEmpty()) {
            m_metadata.insert(QStringLiteral("mpris:trackid"),
                              QVariant::fromValue(QDBusObjectPath(trackId())));
            m_metadata.insert(QStringLiteral("xesam:url"), fileUrlOf(m_path));
            m_metadata.insert(QStringLiteral("xesam:title"), QFileInfo(m_path).completeBaseName());
        }
    }
    // The length comes once the engine has opened the item.
    if (length != m_length && !m_path.isEmpty()) {
        // A length that falls back to 0 removes the entry, so widgets do not keep an outdated one.
        m_length = length;
        if (length > 0)
            m_metadata.insert(QStringLiteral("mpris:length"), microseconds(length));
        else
            m_metadata.remove(QStringLiteral("mpris:length"));
    }
}

double MediaControls::volume() const {
    // The engine's level, not the menu's mark: a new engine plays at full level.
    const Player* p = loadedPlayer();
    return p ? p->volumeGain() : 1.0;
}

// Nearness is measured on linear gain, not decibels: 0.5 lies 0.5 from soundbig, 0.18 from
// soundmid and 0.4 from soundxiao, so soundmid is chosen.
void MediaControls::setVolume(double gain) {
    gain = std::max(gain, 0.0); // a negative volume is silence, the nearest being the lowest
    const VolumeLevel* nearest = &kVolumeLevels[0];
    for (const VolumeLevel& level : kVolumeLevels)
        if (std::abs(level.gain() - gain) < std::abs(nearest->gain() - gain)) nearest = &level;
    m_hooks.window().item(QLatin1String(nearest->item))->trigger();
    // Reports the level the engine then has, which may differ from the one asked for.
    refresh();
}

MediaControls::Snapshot MediaControls::take() const {
    Snapshot s;
    const Player* p = loadedPlayer();
    s.status = statusName(p ? p->playbackStatus() : PlaybackStatus::Stopped);
    s.metadata = m_metadata;
    s.volume = volume();
    // Without a player the snapshot's defaults stand: no abilities, rate 1.0 and loop status
    // "None".
    if (!p) return s;
    s.rate = p->speed();
    s.loopStatus = loopStatusName(p->loopMode());
    s.canGoNext = p->hasNextEntry();
    s.canGoPrevious = p->hasPreviousEntry();
    s.canPlay = !m_path.isEmpty();
    // Seeking needs a known length, so this stays false until the engine reports one.
    s.canSeek = s.canPlay && p->length() > 0;
    return s;
}

void MediaControls::refresh() {
    const Player* p = loadedPlayer();
    // Read before follow(), which may replace the metadata with that of a new item.
    const QVariant trackWas = m_metadata.value(QStringLiteral("mpris:trackid"));
    follow(p);
    const Snapshot now = take();
    if (!(now == m_sent)) announce(now);
    m_screenSaver->setInhibited(now.status == QLatin1String("Playing"));
    // Stored only after announce(), which works out the differences against the old m_sent.
    m_sent = now;

    // Only a seek the engine was asked for is one: a stall and its catching up are not.
    // A seek that comes with a new item is told by the new item's metadata.
    const std::uint64_t seeks = p ? p->seekCount() : 0;
    const bool sameItem = now.metadata.value(QStringLiteral("mpris:trackid")) == trackWas;
    // Several seeks between two refreshes give one signal with the latest position: a count going
    // from 4 to 7 is told once.
    if (seeks != m_seeks && sameItem && p)
        emit m_playerAdaptor->Seeked(microseconds(p->position()));
    // Updated even when no signal went out, so a seek that came with a new item is not reported
    // later as one within it.
    m_seeks = seeks;
}

// Qt's adaptors do not send PropertiesChanged by themselves, so the signal is built by hand. Only
// entries that differ from m_sent go into the map.
void MediaControls::announce(const Snapshot& now) {
    QVariantMap changed;
    const auto note = [&](const char* name, const auto& was, const auto& is) {
        if (was != is) changed.insert(QLatin1String(name), QVariant::fromValue(is));
    };
    note("PlaybackStatus", m_sent.status, now.status);
    note("Metadata", m_sent.metadata, now.metadata);
    note("CanGoNext", m_sent.canGoNext, now.canGoNext);
    note("CanGoPrevious", m_sent.canGoPrevious, now.canGoPrevious);
    note("CanPlay", m_sent.canPlay, now.canPlay);
    // Compares canPlay again because pausing is possible exactly when playing is.
    note("CanPause", m_sent.canPlay, now.canPlay);
    note("CanSeek", m_sent.canSeek, now.canSeek);
    note("Rate", m_sent.rate, now.rate);
    note("LoopStatus", m_sent.loopStatus, now.loopStatus);
    note("Volume", m_sent.volume, now.volume);
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The empty last list names properties changed without a value; here each changed value is
    // sent along.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_bus.send(signal);
}

} // namespace kes
