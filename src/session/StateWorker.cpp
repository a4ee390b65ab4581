#include "session/StateWorker.h"

#include <sys/resource.h>
#include <unistd.h>

namespace kes {

StateWorker::StateWorker() : m_thread([this] { run(); }) {}

StateWorker::~StateWorker() {
    {
        const std::lock_guard l(m_lock);
        m_quit = true; // taken up after every job already queued
    }
    m_wake.notify_one();
    m_thread.join();
}

void StateWorker::post(std::function<void()> job) {
    {
        const std::lock_guard l(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void StateWorker::flush() {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    post([&] {
        const std::lock_guard l(lock);
        done = true;
        changed.notify_one();
    });
    std::unique_lock l(lock);
    changed.wait(l, [&] { return done; });
}

void StateWorker::run() {
    // The disk work gives way to the window's thread when both want the processor.
    ::setpriority(PRIO_PROCESS, ::gettid(), 10);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock l(m_lock);
            m_wake.wait(l, [this] { return m_quit || !m_jobs.empty(); });
            if (m_jobs.empty()) return; // quit, with nothing left
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace kes
