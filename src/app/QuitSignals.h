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
    // One at a time: the handlers are the process's. Before an application object
    // exists, signals are only noted: watch() acts on them once there is one.
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitSignals() override;

    void watch();
    // A start that only hands over ends at once on a signal, wherever it is (reading a
    // long list, writing to a busy player); the player it hands to acts only on what it
    // confirmed. Off: the signal is noted for the event loop, as the player's quit.
    static void setEndAtOnce(bool endAtOnce);
    // Readable once a signal came (for a start that waits outside the event loop).
    int pending() const;
    // The signal that came first, 0 for none; for the exit status of a start it stopped.
    static int first();

  private:
    void arrived();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kes
