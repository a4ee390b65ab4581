#pragma once
// Reads folders on helper threads ahead of a walk that lists them one by one in the
// order it announced them, so the disk works on the next folders while the walk
// handles the one before. Everything the user sees stays on the walk's thread.

#include "search/DriveWalk.h"

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kes {

class ReadAhead {
  public:
    // Runs on the helper threads, several folders at a time; fails as a listing does.
    using Read = std::function<FolderListing(const QByteArray& folder)>;

    // `window`: how many folders may be read before the walk takes the oldest one.
    ReadAhead(Read read, int threads, int window);
    ~ReadAhead(); // waits for the reads under way; the rest are dropped
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    void add(const QString& folder, QByteArray encoded);
    // Whether `folder` is the oldest folder added and not yet taken.
    bool isNext(const QString& folder) const;
    // The listing of the oldest folder not yet taken (there must be one), once read;
    // fails the way its read failed.
    FolderListing take();

  private:
    struct Job {
        QString folder;
        QByteArray encoded;
        bool done = false;
        FolderListing listing;
        std::exception_ptr failure;
    };
    void work();
    // Reads the oldest folder no one has started on; called and returns with the lock held.
    void readNext(std::unique_lock<std::mutex>& lock);
    bool readable() const {
        return m_claimed < m_taken + m_jobs.size() && m_claimed < m_taken + m_window;
    }

    const Read m_read;
    const std::size_t m_window;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // a helper may read the next folder, or must stop
    std::condition_variable m_done; // a read has finished
    std::deque<Job> m_jobs;         // added and not yet taken, oldest first
    std::size_t m_taken = 0;        // folders taken so far: the first job's number
    std::size_t m_claimed = 0;      // folders a helper has started on, by number
    int m_idle = 0;                 // helpers waiting for a folder
    bool m_waiting = false;         // the walk waits for the oldest folder
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace kes
