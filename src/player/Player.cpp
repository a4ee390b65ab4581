#include "player/Player.h"

#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "player/Layout.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistCommands.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"
#include "shared/Numeric.h"

#include <QDir>
#include <QLabel>
#include <cmath>

namespace kes {

Player::Player(Form1& window, WindowRef<Form3> playlist, MessageBoxService& messages)
    : m_window(window), m_playlist(std::move(playlist)), m_messages(messages) {}

QString Player::currentPath() const {
    return m_window.mp1->MediaPath();
}

void Player::playOpenedFiles(int index) {
    MediaEngine& mp1 = *m_window.mp1;
    skipStep([&] { m_playlist().setSelected(index, true); });
    skipStep([&] { mp1.setMediaPath(m_playlist().currentEntry()); });
    skipStep([&] { mp1.setReplaySwitch(0); });
    skipStep([&] { mp1.Start(); });
    skipStep([&] { m_window.Picture1->setVisible(false); });
    skipStep([&] { m_window.Label1->setText(statusLine(mp1.MediaPath(), 15)); });
    // Deliberate: the entry just started is put and started once more.
    skipStep([&] { PlaySelected(); });
    // Deliberate: the length without the + 3 the tick adds.
    skipStep([&] { m_window.Slider1->setMax(roundToInt32(mp1.ClipLength())); });
    skipStep([&] { m_window.Slider1->setMin(1); });
    skipStep([&] { m_window.Slider1->setValue(1); });
}

void Player::PlaySelected() {
    skipStep([&] { m_window.show(); });
    skipStep([&] { m_window.mp1->setMediaPath(m_playlist().currentEntry()); });
    // Deliberate: started even when the entry could not be put.
    skipStep([&] { m_window.mp1->Start(); });
}

void Player::playPlaylistEntry() {
    MediaEngine& mp1 = *m_window.mp1;
    skipStep([&] { m_window.show(); });
    skipStep([&] { mp1.setMediaPath(m_playlist().currentEntry()); });
    skipStep([&] { m_window.Picture1->setVisible(false); });
    skipStep([&] { mp1.setReplaySwitch(0); });
    skipStep([&] { mp1.Start(); });
    // The slider's Max is left to the next tick.
    skipStep([&] { m_window.Slider1->setMin(1); });
    skipStep([&] { m_window.Slider1->setValue(roundToInt32(mp1.Position() + 1.0)); });
}

void Player::playSearchResult(const QString& path) {
    MediaEngine& mp1 = *m_window.mp1;
    skipStep([&] { m_window.show(); });
    skipStep([&] { mp1.setMediaPath(path); });
    // Only appended: the playlist's current entry stays, and the advance goes on from it.
    skipStep([&] { m_playlist().appendEntry(path); });
    skipStep([&] { m_playlist().appendResultLine(); });
    skipStep([&] { m_window.Slider1->setMin(1); });
    skipStep([&] { m_window.Slider1->setValue(roundToInt32(mp1.Position() + 1)); });
    skipStep([&] { m_window.Picture1->setVisible(false); });
    skipStep([&] { mp1.setReplaySwitch(0); });
    skipStep([&] { mp1.Start(); });
}

void Player::advance() {
    MediaEngine& mp1 = *m_window.mp1;
    // An item still opening has no length yet and must not look ended; one that failed has.
    bool ended = false;
    skipStep([&] {
        const EngineState s = mp1.state();
        if (s == EngineState::Opening || s == EngineState::Empty) return;
        const double length = mp1.ClipLength();
        if (s == EngineState::Playing && length <= 0) return;
        ended = mp1.Position() >= length && !mp1.MediaPath().isEmpty();
    });
    if (!ended) return;
    if (m_loop == LoopMode::Entry) {
        replay();
        return;
    }
    // Referred to only now: a closed playlist window comes back when an item ends.
    Form3& f3 = m_playlist();
    int target = f3.ListIndex() + 1;
    if (m_loop == LoopMode::List && target >= f3.count()) target = 0;
    stepTo(target);
}

void Player::replay() {
    MediaEngine& mp1 = *m_window.mp1;
    const QString path = mp1.MediaPath();
    skipStep([&] { mp1.setMediaPath(path); });
    m_window.Slider1->setMin(1);
    m_window.Slider1->setValue(1);
    skipStep([&] { mp1.Start(); });
}

void Player::stepTo(int target) {
    MediaEngine& mp1 = *m_window.mp1;
    Form3& f3 = m_playlist();
    const int i = f3.ListIndex();
    const QString next = f3.entry(target);
    // No wrap-around, and an empty entry stops the advance even when entries follow.
    if (target < 0 || next.isEmpty()) return;
    skipStep([&] { mp1.setMediaPath(next); });
    f3.setSelected(i, false);
    skipStep([&] { f3.setSelected(target, true); });
    // Deliberate: the same path is put a second time, read anew from the playlist.
    skipStep([&] { mp1.setMediaPath(f3.entry(f3.ListIndex())); });
    // Deliberate: no ReplaySwitch and no logo here, unlike every other start.
    skipStep([&] { m_window.Slider1->setMax(roundToInt32(mp1.ClipLength())); });
    m_window.Slider1->setMin(1);
    m_window.Slider1->setValue(1);
    skipStep([&] { mp1.Start(); });
}

void Player::resumeForDrag() {
    MediaEngine& mp1 = *m_window.mp1;
    skipStep([&] { m_window.show(); });
    skipStep([&] { m_window.Slider1->setMax(roundToInt32(mp1.ClipLength())); });
    skipStep([&] { m_window.Slider1->setMin(1); });
    skipStep([&] { m_window.Slider1->setValue(roundToInt32(mp1.Position() + 1)); });
    skipStep([&] { m_window.Picture1->setVisible(false); });
    skipStep([&] { mp1.setReplaySwitch(0); });
    // Deliberate: runs at every drag-over notification, so the engine's item starts or
    // resumes before anything is dropped.
    skipStep([&] { mp1.Start(); });
}

void Player::playFiles(const QStringList& paths) {
    // As the open command: a failure while filling shows the logo and ends it.
    try {
        Form3& f3 = m_playlist();
        f3.clearPlaylist();
        f3.appendNumbered(paths, 1);
    } catch (const StepFailed& failure) {
        logFailedStep(failure);
        m_window.ShowLogo();
        return;
    }
    playOpenedFiles();
}

void Player::open(const OpenRequest& request) {
    if (!request.playlistFile.isEmpty())
        playPlaylistFile(request.playlistFile, request.enqueue);
    else if (request.files.isEmpty())
        return;
    else if (request.enqueue)
        enqueueFiles(request.files);
    else
        playFiles(request.files);
}

void Player::openRecent(const QString& path) {
    if (!isLocalFile(path) && !isLocalFolder(path)) {
        tellNotFound(m_messages);
        return;
    }
    open(resolveOpenRequest({path}, QDir::rootPath()).request);
}

void Player::enqueueFiles(const QStringList& paths) {
    Form3& f3 = m_playlist();
    const bool idle = nothingPlays();
    const int first = f3.count();
    // Numbered on from the entries there; at the limit, what fitted stays.
    skipStep([&] { f3.appendNumbered(paths, first + 1); });
    if (idle && f3.count() > first) playFrom(first);
}

void Player::playPlaylistFile(const QString& path, bool enqueue) {
    Form3& f3 = m_playlist();
    const bool idle = nothingPlays();
    const int first = enqueue ? f3.count() : 0;
    if (!loadPlaylistIfReadable({m_playlist, &m_messages, {}}, path, !enqueue)) return;
    if ((idle || !enqueue) && f3.count() > first) playFrom(first);
}

bool Player::nothingPlays() const {
    const EngineState s = m_window.mp1->state();
    return s == EngineState::Empty || s == EngineState::Ended || s == EngineState::Failed;
}

void Player::playFrom(int index) {
    Form3& f3 = m_playlist();
    if (f3.ListIndex() >= 0) skipStep([&] { f3.setSelected(f3.ListIndex(), false); });
    playOpenedFiles(index);
}

} // namespace kes

namespace kes {

bool Player::hasNextEntry() const {
    const Form3* f3 = m_playlist.loaded();
    return f3 && !f3->entry(f3->ListIndex() + 1).isEmpty();
}

bool Player::hasPreviousEntry() const {
    const Form3* f3 = m_playlist.loaded();
    return f3 && f3->ListIndex() > 0 && !f3->entry(f3->ListIndex() - 1).isEmpty();
}

void Player::nextEntry() {
    if (hasNextEntry()) stepTo(m_playlist().ListIndex() + 1);
}

void Player::previousEntry() {
    if (hasPreviousEntry()) stepTo(m_playlist().ListIndex() - 1);
}

void Player::togglePause() {
    setPaused(!m_window.mp1->isPaused());
}

void Player::setPaused(bool paused) {
    MediaEngine& mp1 = *m_window.mp1;
    if (paused) {
        skipStep([&] { mp1.setPaused(true); });
    } else if (mp1.isPaused()) {
        // Start, as every other way of playing does, so a drag's resume is the same.
        skipStep([&] { mp1.Start(); });
    }
}

void Player::toggleMute() {
    MediaEngine& mp1 = *m_window.mp1;
    skipStep([&] { mp1.setMuted(!mp1.isMuted()); });
}

void Player::setVolume(std::int32_t hundredthsDb) {
    m_window.mp1->setVolume(hundredthsDb);
    m_volumeGain = std::pow(10.0, hundredthsDb / 2000.0);
}

void Player::seekBy(double seconds, SeekMode mode) {
    skipStep([&] { m_window.mp1->seekBy(seconds, mode); });
}

void Player::play() {
    if (m_window.mp1->isPaused()) {
        setPaused(false);
        return;
    }
    const Form3* f3 = m_playlist.loaded();
    if (nothingPlays() && f3 && f3->ListIndex() >= 0) playPlaylistEntry();
}

void Player::stop() {
    setPaused(true);
    setPosition(0);
    m_stoppedAt = currentPath();
}

void Player::setPosition(double seconds) {
    skipStep([&] { m_window.mp1->setPosition(seconds); });
}

PlaybackStatus Player::playbackStatus() const {
    if (nothingPlays()) return PlaybackStatus::Stopped;
    if (!m_window.mp1->isPaused()) return PlaybackStatus::Playing;
    // The engine has no stop of its own: a stop is a pause at the start of the item stopped.
    const bool stopped = !m_stoppedAt.isEmpty() && m_stoppedAt == currentPath() && position() <= 0;
    return stopped ? PlaybackStatus::Stopped : PlaybackStatus::Paused;
}

double Player::position() const {
    double seconds = 0;
    skipStep([&] { seconds = m_window.mp1->Position(); });
    return seconds;
}

double Player::length() const {
    double seconds = 0;
    skipStep([&] { seconds = m_window.mp1->ClipLength(); });
    return seconds;
}

std::uint64_t Player::itemNumber() const {
    return m_window.mp1->itemNumber();
}

std::uint64_t Player::seekCount() const {
    return m_window.mp1->seekCount();
}

} // namespace kes
