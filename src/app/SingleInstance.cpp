#include "app/SingleInstance.h"

#include "shared/FileNames.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace kes {

namespace {

constexpr char kMagic[4] = {'K', 'E', 'S', 'Q'};
constexpr qsizetype kHeader = 8;
constexpr quint8 kVersion = 1;
constexpr char kAck = 0x06;
// A start that is itself still coming up holds the lock; wait for it, not forever.
constexpr int kStartLockWaitMs = 10000;
// A connection that never completes its message is dropped.
constexpr int kReadTimeoutMs = 5000;

// A path goes as the bytes of the file it names: a GBK name stays GBK.
void putString(QByteArray& out, const QString& s) {
    const QByteArray bytes = localPath(s);
    char len[4];
    qToBigEndian<quint32>(quint32(bytes.size()), len);
    out.append(len, 4).append(bytes);
}

class Reader {
  public:
    explicit Reader(QByteArrayView data) : m_data(data) {}
    std::optional<quint32> u32() {
        if (m_data.size() - m_pos < 4) return std::nullopt;
        const quint32 v = qFromBigEndian<quint32>(m_data.data() + m_pos);
        m_pos += 4;
        return v;
    }
    std::optional<quint8> u8() {
        if (m_pos >= m_data.size()) return std::nullopt;
        return quint8(m_data[m_pos++]);
    }
    std::optional<QString> string() {
        const auto len = u32();
        if (!len || *len > quint64(m_data.size() - m_pos)) return std::nullopt;
        QString s = nameText(m_data.sliced(m_pos, *len));
        m_pos += *len;
        return s;
    }
    bool atEnd() const { return m_pos == m_data.size(); }

  private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

// Names a path this player could be asked to open: absolute, no NUL.
bool acceptablePath(const QString& p) {
    return QDir::isAbsolutePath(p) && !p.contains(QChar(0));
}

void drop(QLocalSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

bool sameUser(const QLocalSocket& socket) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}

} // namespace

QByteArray encodeLaunchMessage(const LaunchRequest& request) {
    QByteArray payload;
    payload.append(char(kVersion)).append(char(request.enqueue ? 1 : 0));
    putString(payload, request.playlistFile);
    char count[4];
    qToBigEndian<quint32>(quint32(request.files.size()), count);
    payload.append(count, 4);
    for (const QString& f : request.files)
        putString(payload, f);
    if (payload.size() > kMaxInstanceMessage - kHeader) return {};
    QByteArray message(kMagic, 4);
    char len[4];
    qToBigEndian<quint32>(quint32(payload.size()), len);
    return message.append(len, 4).append(payload);
}

std::optional<LaunchRequest> decodeLaunchPayload(QByteArrayView payload) {
    Reader r(payload);
    const auto version = r.u8();
    const auto enqueue = r.u8();
    if (version != kVersion || !enqueue || *enqueue > 1) return std::nullopt;
    LaunchRequest request;
    request.enqueue = *enqueue == 1;
    const auto playlist = r.string();
    const auto count = r.u32();
    if (!playlist || !count) return std::nullopt;
    if (!playlist->isEmpty() && !acceptablePath(*playlist)) return std::nullopt;
    request.playlistFile = *playlist;
    for (quint32 i = 0; i < *count; ++i) {
        const auto f = r.string();
        if (!f || !acceptablePath(*f)) return std::nullopt;
        request.files << *f;
    }
    if (!r.atEnd() || (!request.playlistFile.isEmpty() && !request.files.isEmpty()))
        return std::nullopt;
    return request;
}

QString userRuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/kestrunedirodeze.socket");
}

SingleInstance::Role SingleInstance::start(const LaunchRequest& request, int answerMs) {
    const QByteArray message = encodeLaunchMessage(request);
    // Too large to hand over: play it here rather than lose it or take the socket away.
    if (message.isEmpty()) return Role::Alone;
    // Starts take turns: the one holding the lock either hands over or ends up
    // listening, so two starts at the same moment end with one player.
    m_startLock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/kestrunedirodeze.lock"));
    if (!m_startLock->tryLock(kStartLockWaitMs)) m_startLock.reset();
    if (handOver(message, answerMs)) {
        m_startLock.reset();
        return Role::HandedOver;
    }
    if (!listen()) {
        m_startLock.reset();
        return Role::Alone;
    }
    // The next start may try once this player answers, that is, once its event loop runs.
    QTimer::singleShot(0, this, [this] { m_startLock.reset(); });
    return Role::Primary;
}

bool SingleInstance::handOver(const QByteArray& message, int answerMs) const {
    QDeadlineTimer deadline(answerMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
    char ack = 0;
    return socket.read(&ack, 1) == 1 && ack == kAck;
}

bool SingleInstance::listen() {
    // Whoever left this socket does not answer (stale after a crash, or hung).
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(*socket)) {
            drop(socket);
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(kReadTimeoutMs, socket, [guard] {
            if (guard) drop(guard);
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() < kHeader) return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData() + 4);
            if (!buffer->startsWith(QByteArrayView(kMagic, 4)) ||
                length > quint32(kMaxInstanceMessage - kHeader) ||
                buffer->size() > kHeader + qsizetype(length)) {
                drop(socket);
                return;
            }
            if (buffer->size() < kHeader + qsizetype(length)) return;
            const auto request = decodeLaunchPayload(QByteArrayView(*buffer).sliced(kHeader));
            if (!request) {
                drop(socket);
                return;
            }
            socket->write(&kAck, 1);
            socket->flush();
            socket->disconnectFromServer();
            emit requested(*request);
        });
    }
}

} // namespace kes
