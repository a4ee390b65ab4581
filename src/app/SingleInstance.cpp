#include "app/SingleInstance.h"

#include "shared/FileNames.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kes {

namespace {

constexpr char kMagic[4] = {'K', 'E', 'S', 'Q'};
constexpr qsizetype kHeader = 8;
constexpr quint8 kVersion = 1;
constexpr char kAck = 0x06;
// A connection that never completes its message is dropped.
constexpr int kReadTimeoutMs = 5000;
// A busy player reads a large request only when it turns to it: the rest is written
// into its socket meanwhile, for this long at most.
constexpr int kBusyWriteMs = 30000;
// Connections taken at one turn of the event loop, so a flood cannot hold it.
constexpr int kAcceptsPerTurn = 64;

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

bool sameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == geteuid();
}

bool fillAddress(sockaddr_un& addr, const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (p.isEmpty() || size_t(p.size()) >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()) + 1);
    return true;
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

bool isPrivateFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0777) == 0700;
}

QString privateFolder(const QString& runtimeFolder, const QString& tmp) {
    if (isPrivateFolder(runtimeFolder)) return runtimeFolder;
    if (tmp.isEmpty()) return {};
    const QString own = tmp + QStringLiteral("/kestrunedirodeze-") + QString::number(::geteuid());
    const QByteArray path = QFile::encodeName(own);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    // Ours but opened up (or narrowed by the umask): made private again. Anyone else's
    // folder, or a link, is never used.
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 0777) != 0700)
        ::chmod(path.constData(), 0700);
    return isPrivateFolder(own) ? own : QString();
}

QString userRuntimeFolder() {
    return privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    if (m_listener >= 0) {
        delete m_notifier;
        ::close(m_listener);
        // Still ours: no other player listens while this one holds the lock.
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (m_lifeLock >= 0) ::close(m_lifeLock);
}

QString SingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/kestrunedirodeze.socket");
}

SingleInstance::Role SingleInstance::start(const LaunchRequest& request, int answerMs) {
    if (!isPrivateFolder(m_folder)) return Role::NoFolder;
    // Made only for a player that is there: a first start with thousands of files would
    // encode them for nobody.
    std::optional<QByteArray> encoded;
    // Twice: a player that ends while this start hands over leaves the lock free.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (lockForLife()) {
            if (listen()) return Role::Primary;
            ::close(m_lifeLock);
            m_lifeLock = -1;
            return Role::NoFolder;
        }
        if (!encoded) encoded = encodeLaunchMessage(request);
        const QByteArray& message = *encoded;
        // Too large to hand over: play it here rather than lose it.
        if (message.isEmpty()) return Role::Alone;
        switch (handOver(message, answerMs)) {
        case Delivery::Answered:
            return Role::HandedOver;
        case Delivery::Written:
            return Role::Queued;
        case Delivery::Failed:
            break;
        }
    }
    return Role::Unreachable;
}

bool SingleInstance::lockForLife() {
    const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/kestrunedirodeze.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // Held by the running player, however busy; the kernel frees it when it ends,
    // crashed or not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lifeLock = fd;
    return true;
}

SingleInstance::Delivery SingleInstance::handOver(const QByteArray& message, int answerMs) const {
    QDeadlineTimer deadline(answerMs);
    QLocalSocket socket;
    // A player that has just taken the lock may not listen yet.
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(deadline.remainingTime()))) break;
        socket.abort();
        if (deadline.hasExpired()) return Delivery::Failed;
        QThread::msleep(20);
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) break;
    if (socket.bytesToWrite() > 0) {
        const QDeadlineTimer busy(kBusyWriteMs);
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(int(busy.remainingTime()))) return Delivery::Failed;
        return Delivery::Written;
    }
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired())
        socket.waitForReadyRead(int(deadline.remainingTime()));
    char ack = 0;
    if (socket.bytesAvailable() > 0)
        return socket.read(&ack, 1) == 1 && ack == kAck ? Delivery::Answered : Delivery::Failed;
    // Closed unanswered: the player dropped the request. Still open: it waits, unread.
    return socket.state() == QLocalSocket::ConnectedState ? Delivery::Written : Delivery::Failed;
}

bool SingleInstance::listen() {
    sockaddr_un addr{};
    if (!fillAddress(addr, socketPath())) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Whoever left this socket has ended: the lock was free.
    ::unlink(addr.sun_path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(addr.sun_path, 0600) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return false;
    }
    m_listener = fd;
    // QLocalServer closes itself, and deletes the socket file, when one accept fails
    // (out of descriptors under a flood): this listener keeps listening instead.
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
    return true;
}

void SingleInstance::acceptPending() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            adopt(fd);
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: the oldest unanswered connection makes room.
            if (dropOldest()) continue;
            // None of ours to free: look again shortly rather than spin on a ready socket.
            m_notifier->setEnabled(false);
            QTimer::singleShot(100, this, [this] { m_notifier->setEnabled(true); });
            return;
        }
        // Anything else (a connection aborted before it was taken) concerns that one only.
    }
}

void SingleInstance::adopt(int fd) {
    if (!sameUser(fd)) {
        ::close(fd);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState)) {
        ::close(fd);
        delete socket;
        return;
    }
    m_unanswered.append(socket);
    while (m_unanswered.size() > kMaxUnanswered)
        dropOldest();
    if (!m_unanswered.contains(socket)) return;
    QTimer::singleShot(kReadTimeoutMs, socket, [this, socket] { drop(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { consume(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        consume(socket);
        drop(socket);
    });
    // A start that found this player busy has left its request here and gone: read
    // it now, so the requests keep the order their starts came in.
    socket->waitForReadyRead(0);
}

void SingleInstance::consume(QLocalSocket* socket) {
    if (!m_unanswered.contains(socket)) return;
    // The socket keeps what has come until the whole message is there.
    const qint64 have = socket->bytesAvailable();
    if (have < kHeader) return;
    const QByteArray header = socket->peek(kHeader);
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 4);
    if (!header.startsWith(QByteArrayView(kMagic, 4)) ||
        length > quint32(kMaxInstanceMessage - kHeader) || have > kHeader + qint64(length)) {
        drop(socket);
        return;
    }
    if (have < kHeader + qint64(length)) return;
    const QByteArray message = socket->readAll();
    const auto request = decodeLaunchPayload(QByteArrayView(message).sliced(kHeader));
    if (!request) {
        drop(socket);
        return;
    }
    m_unanswered.removeOne(socket);
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
    // Acted on when the event loop turns, one at a time, in the order they came.
    m_requests.append(*request);
    QMetaObject::invokeMethod(this, &SingleInstance::dispatch, Qt::QueuedConnection);
}

void SingleInstance::drop(QLocalSocket* socket) {
    if (!m_unanswered.removeOne(socket)) return;
    socket->abort();
    socket->deleteLater();
}

bool SingleInstance::dropOldest() {
    if (m_unanswered.isEmpty()) return false;
    drop(m_unanswered.front());
    return true;
}

void SingleInstance::dispatch() {
    if (m_dispatching || m_requests.isEmpty()) return;
    m_dispatching = true;
    const LaunchRequest request = m_requests.takeFirst();
    emit requested(request);
    m_dispatching = false;
    if (!m_requests.isEmpty())
        QMetaObject::invokeMethod(this, &SingleInstance::dispatch, Qt::QueuedConnection);
}

} // namespace kes
