#pragma once
// SIGTERM and SIGINT end the player as its quit command does, from the event loop:
// the handler only writes the signal's number into a pipe the loop watches.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace kes {

class QuitSignals : public QObject {
    Q_OBJECT
  public:
    // One at a time: the handlers are the process's.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

  private:
    void arrived();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kes
