#pragma once
// One player per user: a later start hands its request to the running player over a
// local socket in the user's private runtime folder, and ends.

#include "app/CommandLine.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

namespace kes {

// Messages are a header ("KESQ" and the payload's length, 32 bits big-endian) and a
// payload; anything larger than this is refused unread.
inline constexpr qsizetype kMaxInstanceMessage = 4 << 20;

QByteArray encodeLaunchMessage(const LaunchRequest& request); // empty when too large
// The payload after the header; nothing for anything malformed.
std::optional<LaunchRequest> decodeLaunchPayload(QByteArrayView payload);

// $XDG_RUNTIME_DIR, or Qt's private fallback for it.
QString userRuntimeFolder();

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role {
        HandedOver, // a running player took the request; this start ends
        Primary,    // this start is the player and listens for later ones
        Alone,      // no socket could be made, or the request is too large to hand over:
                    // this start plays on its own
    };
    // Hands `request` to the running player; when none answers within `answerMs`
    // (none running, a stale socket, a hung player) this start becomes the one.
    Role start(const LaunchRequest& request, int answerMs = 1000);

    QString socketPath() const;

  signals:
    // A later start's request, already acknowledged.
    void requested(const kes::LaunchRequest& request);

  private:
    bool handOver(const QByteArray& message, int answerMs) const;
    bool listen();
    void accept();

    QString m_folder;
    std::unique_ptr<QLockFile> m_startLock;
    QLocalServer* m_server = nullptr;
};

} // namespace kes
