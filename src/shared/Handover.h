#pragma once
// Work handed from any thread to the thread a QObject lives on.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace kes {

// What is put runs on the thread this lives on, in the order put; what is still waiting
// when it is destroyed never runs. It passes through our own locked queue rather than
// through a functor in Qt's event, so what the putting thread wrote before is seen by the
// other, and ThreadSanitizer, which cannot see Qt's locks, sees the hand-over too.
class Handover final : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    void put(std::function<void()> work);
    Q_INVOKABLE void deliver();

  private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_waiting;
};

} // namespace kes
