#include "desktop/MediaControls.h"

#include "shared/FileNames.h"

#include "desktop/MprisAdaptors.h"
#include "desktop/ScreenSaver.h"
#include "player/Form1.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

namespace kes {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.kestrunedirodeze");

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

qlonglong microseconds(double seconds) {
    return qlonglong(std::llround(seconds * 1e6));
}

} // namespace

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
        if (m_bus.registerService(name)) {
            m_serviceName = name;
            break;
        }
    }
    m_sent = take();
    m_sincePoll.start();
}

MediaControls::~MediaControls() {
    if (!m_serviceName.isEmpty()) m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(kObjectPath);
}

Player* MediaControls::loadedPlayer() const {
    Form1* f1 = m_hooks.window.loaded();
    return f1 ? &f1->player() : nullptr;
}

Player& MediaControls::player() const {
    return m_hooks.window().player();
}

QString MediaControls::trackId() const {
    if (m_path.isEmpty()) return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/kestrunedirodeze/Player/Track/") + QString::number(m_track);
}

QVariantMap MediaControls::metadata() const {
    const Player* p = loadedPlayer();
    if (!p || m_path.isEmpty()) return {};
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
    m.insert(QStringLiteral("xesam:url"), fileUrlOf(m_path));
    m.insert(QStringLiteral("xesam:title"), QFileInfo(m_path).completeBaseName());
    if (const double length = p->length(); length > 0)
        m.insert(QStringLiteral("mpris:length"), microseconds(length));
    return m;
}

MediaControls::Snapshot MediaControls::take() const {
    Snapshot s;
    const Player* p = loadedPlayer();
    s.status = statusName(p ? p->playbackStatus() : PlaybackStatus::Stopped);
    s.metadata = metadata();
    if (!p) return s;
    s.canGoNext = p->hasNextEntry();
    s.canGoPrevious = p->hasPreviousEntry();
    s.canPlay = !m_path.isEmpty();
    s.canSeek = s.canPlay && p->length() > 0;
    return s;
}

void MediaControls::refresh() {
    update();
}

bool MediaControls::update() {
    const Player* p = loadedPlayer();
    const QString path = p ? p->currentPath() : QString();
    if (path != m_path) {
        m_path = path;
        ++m_track;
    }
    const Snapshot now = take();
    if (!(now == m_sent)) announce(now);
    m_screenSaver->setInhibited(now.status == QLatin1String("Playing"));

    // A jump the clock does not explain (a key, the slider) is a seek for the desktop.
    const double position = p ? p->position() : 0;
    const double elapsed = m_sincePoll.restart() / 1000.0;
    const double expected = m_lastPosition + (now.status == QLatin1String("Playing") ? elapsed : 0);
    const bool sameItem = now.metadata.value(QStringLiteral("mpris:trackid")) ==
                          m_sent.metadata.value(QStringLiteral("mpris:trackid"));
    const bool jumped = sameItem && std::abs(position - expected) > 1.0;
    if (jumped) sendSeeked(position);
    m_lastPosition = position;
    m_sent = now;
    return jumped;
}

void MediaControls::seeked() {
    if (update()) return;
    if (const Player* p = loadedPlayer()) sendSeeked(p->position());
}

void MediaControls::sendSeeked(double position) {
    m_lastPosition = position;
    emit m_playerAdaptor->Seeked(microseconds(position));
}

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
    note("CanPause", m_sent.canPlay, now.canPlay);
    note("CanSeek", m_sent.canSeek, now.canSeek);
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_bus.send(signal);
}

} // namespace kes
