#pragma once
// Later starts block while they hand over; the player answers from this thread's
// event loop, so they run on a thread of their own.

#include <QTest>
#include <chrono>
#include <future>

namespace kes::test {

// Runs `work` on a thread of its own while this thread's event loop keeps the player
// answering; returns its result.
template <class F> auto whileAnswering(F work) {
    auto f = std::async(std::launch::async, work);
    while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(10);
    return f.get();
}

} // namespace kes::test
