// The Player's everyday tools: speed, screenshots, the A-B loop, frame steps and the
// subtitle delay. Each tells what it did with a short text on the picture.
#include "player/Player.h"

#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "player/Screenshots.h"
#include "shared/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace kes {

namespace {

constexpr int kTextMs = 2000;

bool holdsPicture(EngineState s) {
    return s == EngineState::Playing || s == EngineState::Ended;
}

// 1.0, 0.75, 1.25, 2.0: at least one decimal, as speeds are usually written.
QString speedText(double x) {
    QString t = QString::number(x, 'f', 2);
    if (t.endsWith(QLatin1Char('0'))) t.chop(1);
    return t;
}

} // namespace

void Player::setLoopMode(LoopMode mode) {
    m_loop = mode;
    if (m_preferences) m_preferences->setLoopMode(mode);
}

void Player::attachMemory(std::shared_ptr<Preferences> preferences,
                          std::shared_ptr<PlaybackMemory> memory) {
    m_preferences = std::move(preferences);
    m_memory = std::move(memory);
    if (!m_preferences) return;
    m_loop = m_preferences->loopMode();
    // Read on another thread, the kept choices may come a moment later.
    m_preferences->whenKept([this] { m_loop = m_preferences->loopMode(); });
}

void Player::resumeAt(double seconds) {
    // Put while the item may still open: the engine keeps it until the item has loaded.
    setPosition(seconds);
    showText(QStringLiteral("从 %1 继续播放").arg(clockText(seconds)));
}

void Player::showText(const QString& text) {
    skipStep([&] { m_window.mp1->showText(text, kTextMs); });
}

double Player::speed() const {
    return m_window.mp1->speed();
}

void Player::setSpeed(double factor) {
    if (!std::isfinite(factor)) return;
    const double x = std::clamp(factor, kMinSpeed, kMaxSpeed);
    skipStep([&] { m_window.mp1->setSpeed(x); });
    showText(QStringLiteral("播放速度 %1×").arg(speedText(x)));
}

void Player::stepSpeed(bool up) {
    const double now = speed();
    // Between two steps (a speed the desktop set) the next one in that direction.
    double next = now;
    if (up) {
        for (double s : kSpeeds)
            if (s > now + 1e-9) {
                next = s;
                break;
            }
    } else {
        for (auto it = std::rbegin(kSpeeds); it != std::rend(kSpeeds); ++it)
            if (*it < now - 1e-9) {
                next = *it;
                break;
            }
    }
    setSpeed(next);
}

void Player::takeScreenshot() {
    MediaEngine& mp1 = *m_window.mp1;
    if (!holdsPicture(mp1.state())) return;
    const QString folder = screenshotFolder();
    if (!QDir().mkpath(folder)) {
        showText(QStringLiteral("无法保存截图：") + QDir::toNativeSeparators(folder));
        return;
    }
    // The engine writes a moment later: a name given out already counts as taken.
    const QString path = screenshotPath(folder, mp1.MediaPath(), mp1.Position(),
                                        [this](const QString& p) { return m_shots.contains(p); });
    m_shots.insert(path);
    // Said only once the engine has written it and it is there.
    const QPointer<Form1> window(&m_window);
    const auto done = [this, window, path](bool written) {
        if (!window) return;
        const QString failure = screenshotFailure(path, written);
        showText(failure.isEmpty() ? QStringLiteral("截图已保存：") + QFileInfo(path).fileName()
                                   : QStringLiteral("无法保存截图：") + failure);
    };
    if (!skipStep([&] { mp1.saveScreenshot(path, done); })) done(false);
}

void Player::cycleAbLoop() {
    MediaEngine& mp1 = *m_window.mp1;
    // Points set on an earlier item are gone: the engine ended that loop with the item.
    if (m_abPath != mp1.MediaPath()) m_abA = m_abB = -1;
    if (!holdsPicture(mp1.state()) && m_abA < 0) return;
    m_abPath = mp1.MediaPath();
    if (m_abA < 0) {
        m_abA = mp1.Position();
        skipStep([&] { mp1.setAbLoop(m_abA, -1); });
        showText(QStringLiteral("A-B 循环：A 点 %1").arg(clockText(m_abA)));
    } else if (m_abB < 0) {
        const double b = mp1.Position();
        if (b <= m_abA) return; // B before A makes no loop; A stays for a later press
        m_abB = b;
        skipStep([&] { mp1.setAbLoop(m_abA, m_abB); });
        // B is now: the loop begins at once. The engine could not loop from a point it
        // has already passed by the time B reaches it.
        skipStep([&] { mp1.setPosition(m_abA); });
        showText(QStringLiteral("A-B 循环：%1 - %2").arg(clockText(m_abA), clockText(m_abB)));
    } else {
        m_abA = m_abB = -1;
        skipStep([&] { mp1.setAbLoop(-1, -1); });
        showText(QStringLiteral("A-B 循环已取消"));
    }
}

void Player::stepFrame(bool forward) {
    skipStep([&] { m_window.mp1->stepFrame(forward); });
}

void Player::shiftSubtitles(double seconds) {
    MediaEngine& mp1 = *m_window.mp1;
    // Whole tenths: repeated steps of 0.1 must come back to exactly 0.
    double delay = std::round((mp1.subtitleDelay() + seconds) * 10) / 10;
    if (delay == 0) delay = 0; // not "-0.0"
    skipStep([&] { mp1.setSubtitleDelay(delay); });
    showText(QStringLiteral("字幕延迟 %1 秒").arg(QString::number(delay, 'f', 1)));
}

} // namespace kes
