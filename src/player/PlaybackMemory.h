#pragma once
// What the player remembers of the items it starts, watched from the refresh tick so that
// every way of starting one is covered: each new file goes to the recently-used list, and
// while positions are remembered an item left before its end is kept and resumed.

#include "player/PositionStore.h"
#include "player/RecentFiles.h"

#include <QString>
#include <memory>

namespace kes {

class MediaEngine;
class Player;
class Preferences;

class PlaybackMemory {
  public:
    // Not kept: the first seconds, and the last part of an item (a fraction of its length).
    static constexpr double kMinSeconds = 10;
    static constexpr double kEndFraction = 0.05;

    PlaybackMemory(std::shared_ptr<Preferences> preferences, QString positionsFile,
                   QString recentFile);
    ~PlaybackMemory();
    PlaybackMemory(const PlaybackMemory&) = delete;
    PlaybackMemory& operator=(const PlaybackMemory&) = delete;

    // Every refresh tick: notes a new item (and resumes it), or where the present one is.
    void observe(Player& player, const MediaEngine& engine);
    // The item is left (the window closes): its position is kept by the rules.
    void leave();

    Preferences& preferences() { return *m_preferences; }
    RecentFiles& recent() { return m_recent; }
    PositionStore& positions() { return m_positions; }

  private:
    std::shared_ptr<Preferences> m_preferences;
    PositionStore m_positions;
    RecentFiles m_recent;
    QString m_path; // the item being watched
    QString m_key;  // its content key
    double m_position = 0;
    double m_length = 0;
};

} // namespace kes
