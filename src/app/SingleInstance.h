#pragma once
// One player per user: a later start hands its request to the running player over a
// local socket in a folder only the user can reach, and ends.

#include "app/CommandLine.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QLocalSocket;
class QSocketNotifier;

namespace kes {

// A request goes in parts, as many as it takes, so one of any size reaches the player.
// Each part is a header ("KESQ" and the payload's length, 32 bits big-endian) and a
// payload; a part larger than this is refused unread.
inline constexpr qsizetype kMaxInstanceMessage = 4 << 20;
// Entries a request keeps: what a playlist holds and one more, which tells it was
// over. Later ones could change nothing.
inline constexpr qsizetype kMaxRequestEntries = 32768;

// The parts of `request`, one after the other.
QByteArray encodeLaunchMessage(const LaunchRequest& request);
// The request of a whole message (every part); nothing for anything malformed.
std::optional<LaunchRequest> decodeLaunchMessage(QByteArrayView message);

// Takes the parts of one request as they come.
class LaunchReader {
  public:
    enum class State { Reading, Complete, Malformed };
    // One part's payload (without its header).
    State take(QByteArrayView payload);
    State state() const { return m_state; }
    const LaunchRequest& request() const { return m_request; }

  private:
    State m_state = State::Reading;
    bool m_first = true;
    LaunchRequest m_request;
};

// A directory (not a link) that this user owns and nobody else may enter: mode 0700.
bool isPrivateFolder(const QString& folder);
// The folder for the socket: `runtimeFolder` when it is private, else
// `tmp`/kestrunedirodeze-UID, made private when missing; "" when neither is.
QString privateFolder(const QString& runtimeFolder, const QString& tmp);
// The same for this session: $XDG_RUNTIME_DIR, else under /tmp.
QString userRuntimeFolder();

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // Connections that have not sent a whole request yet, held at most; the oldest
    // goes when another comes.
    static constexpr int kMaxUnanswered = 32;

    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role {
        HandedOver,  // the running player took the request; this start ends
        Queued,      // the running player is busy: the request waits on its socket
        Primary,     // this start is the player and listens for later ones
        NoFolder,    // no private folder: this start plays on its own, unreachable
        Unreachable, // a player runs but its socket takes nothing: this start ends
        Interrupted, // `interrupt` became readable first: nothing was handed over
    };
    // Becomes the player when none runs; else hands `request` to the one running and
    // waits up to `answerMs` for it to answer. The player acts on a request only once
    // the start confirms it, which it does last: a start that reads anything on
    // `interrupt` (a signal's pipe) before then gives up, and the request is dropped.
    // Needs no application object.
    Role start(const LaunchRequest& request, int answerMs = 1000, int interrupt = -1);
    // Takes later starts from the event loop; made by start() when an application
    // object exists, else to be called once there is one.
    void watch();

    QString socketPath() const;

  signals:
    // A later start's request, already acknowledged; in the order the starts came.
    void requested(const kes::LaunchRequest& request);

  private:
    enum class Delivery { Answered, Written, Failed, Interrupted };
    Delivery handOver(const QByteArray& message, int answerMs, int interrupt) const;
    bool lockForLife();
    bool listen();
    void acceptPending();
    void adopt(int fd);
    void consume(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    bool dropOldest();
    void dispatch();

    QString m_folder;
    int m_lifeLock = -1; // held from becoming the player until the end
    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    QList<QLocalSocket*> m_unanswered; // oldest first
    QHash<QLocalSocket*, LaunchReader> m_reading;
    QList<LaunchRequest> m_requests; // read, waiting for the event loop
    bool m_dispatching = false;
};

} // namespace kes
