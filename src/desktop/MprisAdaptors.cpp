#include "desktop/MprisAdaptors.h"

#include "desktop/MediaControls.h"
#include "player/Player.h"
#include "playlist/OpenRequest.h"
#include "shared/FileUrl.h"
#include "shared/MediaTypes.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>

namespace kes {

MprisRootAdaptor::MprisRootAdaptor(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), m_controls(*controls) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Kestrunedirodeze");
}

QString MprisRootAdaptor::desktopEntry() const {
    return QGuiApplication::desktopFileName();
}

QStringList MprisRootAdaptor::supportedUriSchemes() const {
    return {QStringLiteral("file")}; // local files only: the player talks to no network
}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    return openedMimeTypes();
}

void MprisRootAdaptor::Raise() {
    m_controls.hooks().raise();
}

void MprisRootAdaptor::Quit() {
    // After the reply has gone: ending the program now would leave the caller waiting.
    QMetaObject::invokeMethod(
        &m_controls, [c = &m_controls] { c->hooks().quit(); }, Qt::QueuedConnection);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MediaControls* controls)
    : QDBusAbstractAdaptor(controls), m_controls(*controls) {}

template <class Step> void MprisPlayerAdaptor::act(Step&& step) {
    step(m_controls.player());
    m_controls.refresh();
}

QString MprisPlayerAdaptor::playbackStatus() const {
    return m_controls.take().status;
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return m_controls.metadata();
}

double MprisPlayerAdaptor::rate() const {
    return m_controls.take().rate;
}

void MprisPlayerAdaptor::setRate(double rate) {
    // A rate of 0 is a pause, as the interface asks; others are kept within the range.
    if (rate == 0)
        act([](Player& p) { p.setPaused(true); });
    else if (rate > 0)
        act([rate](Player& p) { p.setSpeed(rate); });
}

double MprisPlayerAdaptor::minimumRate() const {
    return Player::kMinSpeed;
}

double MprisPlayerAdaptor::maximumRate() const {
    return Player::kMaxSpeed;
}

QString MprisPlayerAdaptor::loopStatus() const {
    return m_controls.take().loopStatus;
}

void MprisPlayerAdaptor::setLoopStatus(const QString& status) {
    // A name the interface does not have changes nothing.
    const std::optional<LoopMode> mode = loopModeNamed(status);
    if (!mode) return;
    act([mode](Player& p) { p.setLoopMode(*mode); });
}

double MprisPlayerAdaptor::volume() const {
    return m_controls.volume();
}

void MprisPlayerAdaptor::setVolume(double volume) {
    m_controls.setVolume(volume);
}

qlonglong MprisPlayerAdaptor::position() const {
    const Player* p = m_controls.loadedPlayer();
    return p ? qlonglong(p->position() * 1e6) : 0;
}

bool MprisPlayerAdaptor::canGoNext() const {
    return m_controls.take().canGoNext;
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return m_controls.take().canGoPrevious;
}

bool MprisPlayerAdaptor::canPlay() const {
    return m_controls.take().canPlay;
}

bool MprisPlayerAdaptor::canSeek() const {
    return m_controls.take().canSeek;
}

void MprisPlayerAdaptor::PlayPause() {
    act([](Player& p) {
        if (p.playbackStatus() == PlaybackStatus::Playing)
            p.setPaused(true);
        else
            p.play();
    });
}

void MprisPlayerAdaptor::Play() {
    act([](Player& p) { p.play(); });
}

void MprisPlayerAdaptor::Pause() {
    act([](Player& p) { p.setPaused(true); });
}

void MprisPlayerAdaptor::Stop() {
    act([](Player& p) { p.stop(); });
}

void MprisPlayerAdaptor::Next() {
    act([](Player& p) { p.nextEntry(); });
}

void MprisPlayerAdaptor::Previous() {
    act([](Player& p) { p.previousEntry(); });
}

void MprisPlayerAdaptor::Seek(qlonglong offset) {
    m_controls.player().seekBy(double(offset) / 1e6, SeekMode::Exact);
    m_controls.seeked();
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // A position meant for an item that has since changed is ignored, as the interface asks.
    if (track.path() != m_controls.trackId() || !canSeek()) return;
    Player& p = m_controls.player();
    if (position < 0 || double(position) / 1e6 > p.length()) return;
    p.setPosition(double(position) / 1e6);
    m_controls.seeked();
}

void MprisPlayerAdaptor::OpenUri(const QString& uri) {
    // What the command line takes as a file URL, and nothing else.
    if (localPathOfUrl(uri).isEmpty()) {
        m_controls.refuse(QDBusError::NotSupported,
                          QStringLiteral("Only local files (file:///path) are opened: ") + uri);
        return;
    }
    // A folder or a list stands for what it holds, a lone .mvk is loaded, as on the
    // command line.
    const OpenRequest request = resolveOpenRequest({uri}, QDir::rootPath()).request;
    act([&request](Player& p) { p.open(request); });
}

} // namespace kes
