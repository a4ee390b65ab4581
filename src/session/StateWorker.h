#pragma once
// The one thread that does the disk work of what the player keeps (its settings, the
// positions, the recent list) and the hashing of the clips' content keys, in the order it
// is handed over, so the window's thread never waits for a disk.

#include "shared/Handover.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kes {

class StateWorker {
  public:
    using Answers = Handover; // where a job's answers go

    StateWorker();
    // Runs everything handed over before, then ends the thread.
    ~StateWorker();
    StateWorker(const StateWorker&) = delete;
    StateWorker& operator=(const StateWorker&) = delete;

    // Runs `job` on the worker's thread after the jobs handed over before it.
    void post(std::function<void()> job);
    // Waits until every job handed over so far has run.
    void flush();
    // Runs `answer` on the thread of `receiver` (from a job). The receiver must outlive the
    // jobs that answer it (the owner flushes the worker before it goes).
    static void answer(Answers* receiver, std::function<void()> answer) {
        receiver->put(std::move(answer));
    }

  private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_quit = false;
    std::thread m_thread; // last: starts once the queue exists
};

} // namespace kes
