#include "search/ReadAhead.h"

#include <algorithm>

namespace kes {

ReadAhead::ReadAhead(Read read, int threads, int window)
    : m_read(std::move(read)), m_window(std::size_t(std::max(1, window))) {
    try {
        for (int i = 0; i < std::max(1, threads); ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (...) {
        // The helpers already started must not outlive this half-built object.
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
        throw;
    }
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void ReadAhead::add(const QString& folder, QByteArray encoded) {
    const std::lock_guard lock(m_mutex);
    m_jobs.push_back(Job{folder, std::move(encoded), false, {}, {}});
    // Waking a helper costs a system call; a busy one finds the folder by itself.
    if (m_idle > 0 && readable()) m_wake.notify_one();
}

bool ReadAhead::isNext(const QString& folder) const {
    const std::lock_guard lock(m_mutex);
    return !m_jobs.empty() && m_jobs.front().folder == folder;
}

FolderListing ReadAhead::take() {
    std::unique_lock lock(m_mutex);
    Job& first = m_jobs.front();
    while (!first.done) {
        // Rather than wait for a helper, the walk reads a folder of its own meanwhile.
        if (readable()) {
            readNext(lock);
        } else {
            m_waiting = true;
            m_done.wait(lock);
            m_waiting = false;
        }
    }
    Job job = std::move(first);
    m_jobs.pop_front();
    ++m_taken;
    // Helpers that filled the window sleep until half of it is taken, then read a batch:
    // waking one for every folder taken would cost a switch of threads per folder.
    if (m_idle > 0 && readable() && m_claimed - m_taken <= m_window / 2) m_wake.notify_all();
    lock.unlock();
    if (job.failure) std::rethrow_exception(job.failure);
    return std::move(job.listing);
}

void ReadAhead::readNext(std::unique_lock<std::mutex>& lock) {
    // Jobs are only ever taken once done, so this one stays where it is meanwhile.
    Job& job = m_jobs[m_claimed - m_taken];
    ++m_claimed;
    lock.unlock();
    FolderListing listing;
    std::exception_ptr failure;
    try {
        listing = m_read(job.encoded);
    } catch (...) {
        // Carried to the walk's thread and thrown there when the folder's turn comes.
        failure = std::current_exception();
    }
    lock.lock();
    job.listing = std::move(listing);
    job.failure = std::move(failure);
    job.done = true;
    if (m_waiting) m_done.notify_one();
}

void ReadAhead::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_stop && !readable()) {
            ++m_idle;
            m_wake.wait(lock);
            --m_idle;
        }
        if (m_stop) return;
        readNext(lock);
    }
}

} // namespace kes
