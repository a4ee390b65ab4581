#include "app/SingleInstance.h"

#include "shared/FileNames.h"
#include "shared/Limits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kes {

namespace {

constexpr char kMagic[4] = {'K', 'E', 'S', 'Q'};
constexpr qsizetype kHeader = 8;
constexpr quint8 kVersion = 2;
constexpr quint8 kEnqueue = 1;
constexpr quint8 kMore = 2; // another part follows
constexpr char kAck = 0x06;
constexpr char kCommit = 'C';
// A connection that sends nothing for this long, short of a whole request, is dropped.
constexpr int kReadTimeoutMs = 5000;
// A busy player reads a large request only when it turns to it: the rest is written
// into its socket meanwhile, for this long at most.
constexpr int kBusyWriteMs = 30000;
// Connections taken at one turn of the event loop, so a flood cannot hold it.
constexpr int kAcceptsPerTurn = 64;

void putBytes(QByteArray& out, QByteArrayView bytes) {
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
    bool skipString() {
        const auto len = u32();
        if (!len || *len > quint64(m_data.size() - m_pos)) return false;
        m_pos += *len;
        return true;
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

static_assert(kMaxRequestEntries == MaxListEntries + 1);

QByteArray encodeLaunchMessage(const LaunchRequest& request) {
    QByteArray out;
    QByteArray payload;
    qsizetype countAt = 0;
    quint32 count = 0;
    const auto begin = [&](QByteArrayView playlist) {
        payload.clear();
        payload.append(char(kVersion)).append(char(request.enqueue ? kEnqueue : 0));
        putBytes(payload, playlist);
        countAt = payload.size();
        payload.append(4, '\0'); // the count, written when the part is done
        count = 0;
    };
    const auto finish = [&](bool more) {
        if (more) payload[1] = char(payload[1] | kMore);
        qToBigEndian<quint32>(count, payload.data() + countAt);
        char len[4];
        qToBigEndian<quint32>(quint32(payload.size()), len);
        out.append(kMagic, 4).append(len, 4).append(payload);
    };
    // A path goes as the bytes of the file it names: a GBK name stays GBK.
    begin(localPath(request.playlistFile));
    const qsizetype room = kMaxInstanceMessage - kHeader;
    for (const QString& f :
         request.files.first(std::min(request.files.size(), kMaxRequestEntries))) {
        QByteArray bytes = localPath(f);
        // Only a name of megabytes fits no part; no path Linux opens is longer than 4096
        // bytes, so what is cut could never have been opened.
        if (bytes.size() > room / 2) bytes.truncate(4096);
        if (payload.size() + 4 + bytes.size() > room) {
            finish(true);
            begin({});
        }
        putBytes(payload, bytes);
        ++count;
    }
    finish(false);
    return out;
}

LaunchReader::State LaunchReader::take(QByteArrayView payload) {
    if (m_state != State::Reading) return m_state = State::Malformed;
    m_state = State::Malformed;
    Reader r(payload);
    const auto version = r.u8();
    const auto flags = r.u8();
    if (version != kVersion || !flags || (*flags & ~(kEnqueue | kMore))) return m_state;
    const auto playlist = r.string();
    const auto count = r.u32();
    if (!playlist || !count) return m_state;
    const bool enqueue = *flags & kEnqueue;
    if (m_first) {
        if (!playlist->isEmpty() && !acceptablePath(*playlist)) return m_state;
        m_request.enqueue = enqueue;
        m_request.playlistFile = *playlist;
        m_first = false;
    } else if (enqueue != m_request.enqueue || !playlist->isEmpty()) {
        return m_state;
    }
    for (quint32 i = 0; i < *count; ++i) {
        if (m_request.files.size() >= kMaxRequestEntries) {
            if (!r.skipString()) return m_state;
            continue;
        }
        const auto f = r.string();
        if (!f || !acceptablePath(*f)) return m_state;
        m_request.files << *f;
    }
    if (!r.atEnd()) return m_state;
    if (*flags & kMore) return m_state = State::Reading;
    if (!m_request.playlistFile.isEmpty() && !m_request.files.isEmpty()) return m_state;
    return m_state = State::Complete;
}

std::optional<LaunchRequest> decodeLaunchMessage(QByteArrayView message) {
    LaunchReader reader;
    qsizetype pos = 0;
    while (reader.state() == LaunchReader::State::Reading) {
        if (message.size() - pos < kHeader ||
            !message.sliced(pos).startsWith(QByteArrayView(kMagic, 4)))
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(message.data() + pos + 4);
        if (length > quint32(kMaxInstanceMessage - kHeader) ||
            qsizetype(length) > message.size() - pos - kHeader)
            return std::nullopt;
        reader.take(message.sliced(pos + kHeader, length));
        pos += kHeader + length;
    }
    if (reader.state() != LaunchReader::State::Complete || pos != message.size())
        return std::nullopt;
    return reader.request();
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

SingleInstance::Role SingleInstance::start(const LaunchRequest& request, int answerMs,
                                           int interrupt) {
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
        switch (handOver(*encoded, answerMs, interrupt)) {
        case Delivery::Answered:
            return Role::HandedOver;
        case Delivery::Written:
            return Role::Queued;
        case Delivery::Interrupted:
            return Role::Interrupted;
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

namespace {

enum class Wait { Ready, Timeout, Interrupted };

// Waits for `events` on `fd` (none: only sleeps) until `deadline`, or for `interrupt`.
Wait waitFor(int fd, short events, const QDeadlineTimer& deadline, int interrupt) {
    for (;;) {
        pollfd p[2] = {{interrupt, POLLIN, 0}, {fd, events, 0}};
        const nfds_t n = fd >= 0 ? 2 : 1;
        const qint64 left = deadline.remainingTime();
        const int r = ::poll(p, n, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        if (r < 0 && errno == EINTR) continue; // a signal's byte shows on the next turn
        if (interrupt >= 0 && (p[0].revents & POLLIN)) return Wait::Interrupted;
        if (r <= 0) return Wait::Timeout;
        return Wait::Ready;
    }
}

} // namespace

SingleInstance::Delivery SingleInstance::handOver(const QByteArray& message, int answerMs,
                                                  int interrupt) const {
    sockaddr_un addr{};
    if (!fillAddress(addr, socketPath())) return Delivery::Failed;
    const QDeadlineTimer deadline(answerMs);
    int fd = -1;
    // A player that has just taken the lock may not listen yet; a full backlog refuses too.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Delivery::Failed;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        ::close(fd);
        if (deadline.hasExpired()) return Delivery::Failed;
        if (waitFor(-1, 0, QDeadlineTimer(20), interrupt) == Wait::Interrupted)
            return Delivery::Interrupted;
    }
    const struct Closer {
        int held;
        ~Closer() { ::close(held); }
    } closer{fd};

    // A busy player reads only when it turns to the request: the rest waits in its socket.
    QDeadlineTimer writeBy = deadline;
    bool busy = false;
    const auto send = [&](const char* data, qsizetype size) {
        for (qsizetype off = 0; off < size;) {
            const ssize_t n = ::send(fd, data + off, size_t(size - off), MSG_NOSIGNAL);
            if (n > 0) {
                off += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Delivery::Failed;
            switch (waitFor(fd, POLLOUT, writeBy, interrupt)) {
            case Wait::Interrupted:
                return Delivery::Interrupted;
            case Wait::Timeout:
                if (busy) return Delivery::Failed;
                busy = true;
                writeBy = QDeadlineTimer(kBusyWriteMs);
                break;
            case Wait::Ready:
                break;
            }
        }
        return Delivery::Written;
    };
    if (const Delivery d = send(message.constData(), message.size()); d != Delivery::Written)
        return d;

    bool answered = false;
    for (;;) {
        char ack = 0;
        const ssize_t n = ::recv(fd, &ack, 1, 0);
        if (n == 1) {
            if (ack != kAck) return Delivery::Failed;
            answered = true;
            break;
        }
        // Closed unanswered: the player dropped the request.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return Delivery::Failed;
        const Wait w = waitFor(fd, POLLIN, deadline, interrupt);
        if (w == Wait::Interrupted) return Delivery::Interrupted;
        if (w == Wait::Timeout) break; // busy: the request waits, unread, with its commit
    }
    // The last moment a signal stops the request; after this byte the player acts on it.
    if (waitFor(-1, 0, QDeadlineTimer(0), interrupt) == Wait::Interrupted)
        return Delivery::Interrupted;
    if (const Delivery d = send(&kCommit, 1); d != Delivery::Written) return d;
    return answered ? Delivery::Answered : Delivery::Written;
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
    if (QCoreApplication::instance()) watch();
    return true;
}

void SingleInstance::watch() {
    if (m_listener < 0 || m_notifier) return;
    // QLocalServer closes itself, and deletes the socket file, when one accept fails
    // (out of descriptors under a flood): this listener keeps listening instead.
    m_notifier = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptPending);
    // Starts that came before the event loop wait in the backlog.
    QMetaObject::invokeMethod(this, &SingleInstance::acceptPending, Qt::QueuedConnection);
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
    auto* idle = new QTimer(socket);
    idle->setObjectName(QStringLiteral("idle"));
    idle->setSingleShot(true);
    idle->callOnTimeout(this, [this, socket] { drop(socket); });
    idle->start(kReadTimeoutMs);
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
    // Only a connection that stops sending is dropped: a large part on a loaded machine
    // may take longer than that to come whole.
    if (auto* idle = socket->findChild<QTimer*>(QStringLiteral("idle"))) idle->start();
    LaunchReader& reader = m_reading[socket];
    for (;;) {
        if (reader.state() == LaunchReader::State::Complete) {
            // The start confirms last: one stopped before that leaves nothing to act on.
            char commit = 0;
            if (socket->bytesAvailable() < 1) return;
            if (socket->read(&commit, 1) != 1 || commit != kCommit ||
                socket->bytesAvailable() > 0) {
                drop(socket);
                return;
            }
            m_requests.append(reader.request());
            m_reading.remove(socket);
            m_unanswered.removeOne(socket);
            socket->disconnectFromServer();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
            // Acted on when the event loop turns, one at a time, in the order they came.
            QMetaObject::invokeMethod(this, &SingleInstance::dispatch, Qt::QueuedConnection);
            return;
        }
        // The socket keeps what has come until a whole part is there.
        const qint64 have = socket->bytesAvailable();
        if (have < kHeader) return;
        const QByteArray header = socket->peek(kHeader);
        const quint32 length = qFromBigEndian<quint32>(header.constData() + 4);
        if (!header.startsWith(QByteArrayView(kMagic, 4)) ||
            length > quint32(kMaxInstanceMessage - kHeader)) {
            drop(socket);
            return;
        }
        if (have < kHeader + qint64(length)) return;
        const QByteArray part = socket->read(kHeader + qint64(length));
        if (reader.take(QByteArrayView(part).sliced(kHeader)) == LaunchReader::State::Malformed) {
            drop(socket);
            return;
        }
        // A start still waiting hears that the request is whole; one that found this
        // player busy has confirmed it already and gone.
        if (reader.state() == LaunchReader::State::Complete && socket->bytesAvailable() == 0) {
            socket->write(&kAck, 1);
            socket->flush();
        }
    }
}

void SingleInstance::drop(QLocalSocket* socket) {
    m_reading.remove(socket);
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
