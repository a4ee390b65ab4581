#pragma once
// The one thread that does the disk work of what the player keeps (its settings, the
// positions, the recent list) and the hashing of the clips' content keys, in the order it
// is handed over, so the window's thread never waits for a disk.

#include <QObject>
#include <QThread>
#include <functional>

namespace kes {

class StateWorker {
  public:
    StateWorker();
    // Runs everything handed over before, then ends the thread.
    ~StateWorker();
    StateWorker(const StateWorker&) = delete;
    StateWorker& operator=(const StateWorker&) = delete;

    // Runs `job` on the worker's thread after the jobs handed over before it.
    void post(std::function<void()> job);
    // Waits until every job handed over so far has run.
    void flush();
    // Runs `answer` on the thread of `receiver` (from a job): it is dropped when the
    // receiver is gone by then.
    static void answer(QObject* receiver, std::function<void()> answer);

  private:
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
};

} // namespace kes
