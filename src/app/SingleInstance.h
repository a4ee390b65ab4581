#pragma once
// One player per user: a later start hands its request to the running player over a
// local socket in a folder only the user can reach, and ends.

#include "app/CommandLine.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QLocalSocket;
class QSocketNotifier;

namespace kes {

// Messages are a header ("KESQ" and the payload's length, 32 bits big-endian) and a
// payload; anything larger than this is refused unread.
inline constexpr qsizetype kMaxInstanceMessage = 4 << 20;

QByteArray encodeLaunchMessage(const LaunchRequest& request); // empty when too large
// The payload after the header; nothing for anything malformed.
std::optional<LaunchRequest> decodeLaunchPayload(QByteArrayView payload);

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
        Alone,       // the request is too large to hand over: this start plays on its own
        Unreachable, // a player runs but its socket takes nothing: this start ends
    };
    // Becomes the player when none runs; else hands `request` to the one running and
    // waits up to `answerMs` for it to answer.
    Role start(const LaunchRequest& request, int answerMs = 1000);

    QString socketPath() const;

  signals:
    // A later start's request, already acknowledged; in the order the starts came.
    void requested(const kes::LaunchRequest& request);

  private:
    enum class Delivery { Answered, Written, Failed };
    Delivery handOver(const QByteArray& message, int answerMs) const;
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
    QList<LaunchRequest> m_requests;   // read, waiting for the event loop
    bool m_dispatching = false;
};

} // namespace kes
