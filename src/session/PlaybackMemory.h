#pragma once
// What the player remembers of the items it starts, watched from the refresh tick so that
// every way of starting one is covered: each file that starts playing goes to the
// recently-used list, and while positions are remembered an item left before its end is
// kept and resumed. The files are read, written and hashed on one worker thread; the
// window's thread only hands over what it saw and takes the answers.

#include "session/RecentFiles.h"
#include "session/StateWorker.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace kes {

class MediaEngine;
class Preferences;

class PlaybackMemory {
  public:
    // Not kept: the first seconds, and the last part of an item (a fraction of its length).
    static constexpr double kMinSeconds = 10;
    static constexpr double kEndFraction = 0.05;

    // Reads the preferences (made with Preferences::ReadLater), the positions and the
    // recent list on the worker; the preferences are written there from now on.
    PlaybackMemory(std::shared_ptr<Preferences> preferences, QString positionsFile,
                   QString recentFile);
    // Keeps the item being watched, and waits for the disk work handed over.
    ~PlaybackMemory();
    PlaybackMemory(const PlaybackMemory&) = delete;
    PlaybackMemory& operator=(const PlaybackMemory&) = delete;

    // What the answers do on the window's side: go to a remembered position of the item
    // playing, and tell the user (once per file) that something could not be kept.
    struct Hooks {
        std::function<void(double seconds)> resume;
        std::function<void(const QString& text)> tell;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Every refresh tick: notes a new item (and asks for its position), or where the
    // present one is.
    void observe(const MediaEngine& engine);
    // The item is left (the window closes): its position is kept by the rules.
    void leave();
    // Waits until the disk work handed over so far is done and its answers are taken.
    void flush();

    Preferences& preferences() { return *m_preferences; }
    // The recent list as last read or written (the worker keeps this copy up to date).
    const RecentFiles& recent() const { return m_recent; }

  private:
    struct Disk;
    void post(std::function<void(Disk&)> job);
    // Asks the worker for the item's key and remembered position.
    void lookUp(const QString& path);
    // On the worker: has the recent list looked at again while it is watched.
    void watchRecent(Disk& disk);

    std::shared_ptr<Preferences> m_preferences;
    RecentFiles m_recent{QString()};
    Hooks m_hooks;
    QString m_path;           // the item being watched
    QString m_key;            // its content key, once the worker has it
    std::uint64_t m_item = 0; // counts the items watched: an answer for an earlier one is dropped
    bool m_started = false;   // it has played (it is in the recent list)
    bool m_ended = false;     // it was played to its end (forgotten)
    double m_position = 0;
    double m_length = 0;
    StateWorker::Answers m_receiver;       // the answers come to it
    std::shared_ptr<Disk> m_disk;          // touched on the worker only
    std::unique_ptr<StateWorker> m_worker; // last: it ends first, running what is handed over
};

} // namespace kes
