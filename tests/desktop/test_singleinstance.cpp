// One player per user: hand-over to the running player, stale sockets, busy and dead
// players, malformed messages, floods, signals, and starts at the same moment.
#include "Answering.h"
#include "NameBytes.h"
#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kes;
using kes::test::whileAnswering;
using Role = SingleInstance::Role;

Q_DECLARE_METATYPE(kes::LaunchRequest)

namespace {

// A later start in another thread: the role it ends with and how long it took.
std::pair<Role, qint64> laterStart(const QString& folder, const LaunchRequest& r) {
    return whileAnswering([folder, r] {
        QElapsedTimer t;
        t.start();
        SingleInstance second(folder);
        const Role role = second.start(r);
        return std::make_pair(role, t.elapsed());
    });
}

// A socket file bound at `path` that nobody accepts on: closed (a crash's leftover)
// or listening but never answering (a hung player).
int bindRaw(const QString& path, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()) + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    if (listening) ::listen(fd, 8);
    return fd;
}

struct RawReply {
    bool acked = false;
    bool closedByPlayer = false;
};
// Sends `bytes` as they are and waits for an answer or the end (up to 2 s).
RawReply sendRaw(const QString& path, const QByteArray& bytes) {
    constexpr int waitMs = 2000;
    return whileAnswering([=] {
        RawReply reply;
        QLocalSocket s;
        s.connectToServer(path);
        if (!s.waitForConnected(1000)) return reply;
        s.write(bytes);
        s.waitForBytesWritten(1000);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs && s.state() == QLocalSocket::ConnectedState &&
               s.bytesAvailable() == 0)
            s.waitForReadyRead(50);
        reply.acked = s.bytesAvailable() > 0;
        reply.closedByPlayer = s.state() != QLocalSocket::ConnectedState;
        return reply;
    });
}

// A connection on this thread that has sent `bytes`, for the player's loop to take up
// later; -1 when it could not be made.
int connectRaw(const QString& path, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()) + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// An answer wait far beyond any start's: one that waited on a socket nobody answers
// would show it in the role it ends with (queued or unreachable), not only in its time.
constexpr int kNoAnswerLimit = 60000;

QByteArray header(const char* magic, quint32 length) {
    char len[4];
    qToBigEndian(length, len);
    return QByteArray(magic, 4) + QByteArray(len, 4);
}

// The instance probe as a player of its own: started, and its first line read.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QStringList lines; // what it printed so far

    bool start(const QString& folder, const QString& file, int listenMs,
               const QStringList& more = {}) {
        process->start(qEnvironmentVariable("KES_INSTANCE_PROBE"),
                       QStringList{folder, file, QString::number(listenMs)} + more);
        return process->waitForStarted(10000);
    }
    // Waits until it has printed `line`.
    bool saw(const QString& line, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (process->canReadLine())
                lines << QString::fromUtf8(process->readLine()).trimmed();
            if (lines.contains(line)) return true;
            if (t.elapsed() > ms || process->state() == QProcess::NotRunning) return false;
            process->waitForReadyRead(50);
        }
    }
    qint64 pid() const { return process->processId(); }
    ~Probe() {
        if (process->state() == QProcess::NotRunning) return;
        ::kill(pid_t(pid()), SIGCONT);
        process->kill();
        process->waitForFinished(5000);
    }
};

LaunchRequest files(QStringList f, bool enqueue = false) {
    LaunchRequest r;
    r.files = std::move(f);
    r.enqueue = enqueue;
    return r;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SingleInstance> player;
    QString folder() const { return dir->path(); }

    void becomePlayer() {
        player = std::make_unique<SingleInstance>(folder());
        QCOMPARE(player->start({}), Role::Primary);
    }

  private slots:
    void initTestCase() { qRegisterMetaType<LaunchRequest>(); }
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        player.reset();
        dir.reset();
    }

    void messageRoundTrip_data() {
        QTest::addColumn<LaunchRequest>("request");
        QTest::newRow("nothing") << LaunchRequest{};
        QTest::newRow("files") << files({"/m/a.avi", "/m/视频 b.rmvb", "/m/--x;\"y\".avi"});
        QTest::newRow("a name with a newline") << files({"/m/a\nb.avi"}, true);
        // Names go as bytes: one that is no UTF-8 comes back the same.
        QTest::newRow("a byte no encoding reads")
            << files({QString::fromUtf16(u"/m/a\xDC81.avi"), QString::fromUtf16(u"/m/\xDC8D")});
        LaunchRequest list;
        list.playlistFile = "/m/l.mvk";
        list.enqueue = true;
        QTest::newRow("a playlist") << list;
    }
    void messageRoundTrip() {
        QFETCH(LaunchRequest, request);
        const QByteArray m = encodeLaunchMessage(request);
        QVERIFY(m.startsWith("KESQ"));
        QCOMPARE(qFromBigEndian<quint32>(m.constData() + 4), quint32(m.size() - 8));
        QCOMPARE(decodeLaunchMessage(m), request);
    }

    // A GBK name goes over as the file's own bytes and shows as Chinese on arrival.
    void gbkNameGoesAsItsBytes() {
        const QByteArray gbk = QFile::encodeName(dir->path()) + "/" + test::kGbkClipName;
        QVERIFY(test::writeFileBytes(gbk, "x"));
        const QString shown = dir->path() + "/" + test::kGbkClipText;
        const QByteArray m = encodeLaunchMessage(files({shown}));
        const bool removed = ::unlink(gbk.constData()) == 0;
        QVERIFY(m.contains(gbk));
        QVERIFY(!m.contains(shown.toUtf8()));
        QCOMPARE(decodeLaunchMessage(m), files({shown}));
        QVERIFY(removed);
    }

    // Guards a large request making a second player: any request goes, in parts.
    void aRequestOfAnySizeGoesInParts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("parts");
        QTest::newRow("long names") << 1100 << 4096 << 2;
        QTest::newRow("more than a playlist holds") << 200000 << 40 << 1;
    }
    void aRequestOfAnySizeGoesInParts() {
        QFETCH(int, count);
        QFETCH(int, nameLength);
        QFETCH(int, parts);
        QStringList many;
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            many << "/" + QString(nameLength - n.size() - 1, QLatin1Char('x')) + n;
        }
        const QByteArray m = encodeLaunchMessage(files(many, true));
        QCOMPARE(m.count("KESQ"), parts);
        // What a playlist could hold, and one more to tell that it was over.
        const QStringList kept = many.first(std::min<qsizetype>(count, kMaxRequestEntries));
        QCOMPARE(decodeLaunchMessage(m), files(kept, true));
        becomePlayer();
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        QCOMPARE(laterStart(folder(), files(many, true)).first, Role::HandedOver);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<LaunchRequest>(), files(kept, true));
    }

    void malformedMessage_data() {
        QTest::addColumn<QByteArray>("message");
        const auto part = [](const QByteArray& payload) {
            return header("KESQ", quint32(payload.size())) + payload;
        };
        const QByteArray good = encodeLaunchMessage(files({"/m/a.avi"})).mid(8);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << part(good.left(good.size() - 1));
        QTest::newRow("trailing bytes") << part(good + "x");
        QTest::newRow("unknown version") << part(QByteArray(1, 9) + good.mid(1));
        QTest::newRow("unknown flag") << part(good.left(1) + QByteArray(1, 4) + good.mid(2));
        QTest::newRow("more promised, none follows")
            << part(good.left(1) + QByteArray(1, 2) + good.mid(2));
        QTest::newRow("a later part enqueues")
            << part(good.left(1) + QByteArray(1, 2) + good.mid(2)) +
                   part(good.left(1) + QByteArray(1, 1) + good.mid(2));
        QTest::newRow("relative path") << encodeLaunchMessage(files({"m/a.avi"}, false));
        QByteArray hugeCount = good;
        qToBigEndian<quint32>(0xffffffff, hugeCount.data() + 6);
        QTest::newRow("more names than bytes") << part(hugeCount);
        LaunchRequest both = files({"/m/a.avi"});
        both.playlistFile = "/m/l.mvk";
        QTest::newRow("a playlist and files") << encodeLaunchMessage(both);
    }
    void malformedMessage() {
        QFETCH(QByteArray, message);
        QVERIFY(!decodeLaunchMessage(message).has_value());
    }

    // The player acts only on what a start confirmed: one stopped before that is dropped.
    void anUnconfirmedRequestIsDropped() {
        becomePlayer();
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        const RawReply reply =
            sendRaw(player->socketPath(), encodeLaunchMessage(files({"/m/unconfirmed.avi"})));
        QVERIFY(reply.acked);
        QVERIFY(!reply.closedByPlayer);
        QCOMPARE(laterStart(folder(), files({"/m/b.avi"})).first, Role::HandedOver);
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<LaunchRequest>(), files({"/m/b.avi"}));
    }

    void handOverToTheRunningPlayer() {
        becomePlayer();
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        const LaunchRequest r = files({"/m/a.avi", "/m/b.avi"}, true);
        const auto [role, ms] = laterStart(folder(), r);
        QCOMPARE(role, Role::HandedOver);
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<LaunchRequest>(), r);
    }

    void socketIsTheOwnersOnly() {
        becomePlayer();
        const QFileInfo socket(player->socketPath());
        QVERIFY(socket.exists());
        QCOMPARE(socket.ownerId(), ::geteuid());
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(socket.permissions() & others, QFile::Permissions());
    }

    void noAnswerMakesTheNewStartThePlayer_data() {
        QTest::addColumn<bool>("listening");
        QTest::newRow("stale socket after a crash") << false;
        QTest::newRow("hung player") << true;
    }
    void noAnswerMakesTheNewStartThePlayer() {
        QFETCH(bool, listening);
        const QString path = SingleInstance(folder()).socketPath();
        const int fd = bindRaw(path, listening);
        QVERIFY(fd >= 0);
        // Given all the time in the world to hand over, a start that tried the leftover
        // socket would end queued on the hung one, or unreachable behind the stale one.
        player = std::make_unique<SingleInstance>(folder());
        QCOMPARE(player->start({}, kNoAnswerLimit), Role::Primary);
        // Nor did it knock: the hung socket has no connection waiting.
        if (listening) {
            QVERIFY(::fcntl(fd, F_SETFL, O_NONBLOCK) == 0);
            const int knocked = ::accept(fd, nullptr, nullptr);
            QCOMPARE(knocked < 0 ? errno : 0, EAGAIN);
        }
        // The new player answers the next start.
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        QCOMPARE(laterStart(folder(), files({"/m/c.avi"})).first, Role::HandedOver);
        QTRY_COMPARE(spy.count(), 1);
        ::close(fd);
    }

    void malformedMessagesAreDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closedAtOnce"); // without waiting for more
        const QByteArray good = encodeLaunchMessage(files({"/m/a.avi"}));
        QTest::newRow("wrong magic") << QByteArray("HTTP") + good.mid(4) << true;
        QTest::newRow("longer than the bound")
            << header("KESQ", quint32(kMaxInstanceMessage)) + "x" << true;
        QTest::newRow("more than announced") << good + "x" << true;
        QTest::newRow("bad payload") << header("KESQ", 3) + "abc" << true;
        QTest::newRow("shorter than announced") << good.left(good.size() - 2) << false;
        QTest::newRow("a header cut short") << QByteArray("KES") << false;
    }
    void malformedMessagesAreDropped() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closedAtOnce);
        becomePlayer();
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        if (closedAtOnce) {
            const RawReply reply = sendRaw(player->socketPath(), bytes);
            QVERIFY(!reply.acked);
            QVERIFY(reply.closedByPlayer);
            QCOMPARE(spy.count(), 0);
        }
        // A message still coming is neither answered nor dropped: the player reads it
        // before it takes a later start, and by that start's request it has judged it.
        const int fd = closedAtOnce ? -1 : connectRaw(player->socketPath(), bytes);
        if (!closedAtOnce) QVERIFY(fd >= 0);
        // The player goes on answering.
        QCOMPARE(laterStart(folder(), files({"/m/b.avi"})).first, Role::HandedOver);
        QTRY_COMPARE(spy.count(), 1);
        if (!closedAtOnce) {
            char c = 0;
            const ssize_t got = ::recv(fd, &c, 1, MSG_DONTWAIT);
            const int error = got < 0 ? errno : 0;
            ::close(fd);
            QCOMPARE(got, ssize_t(-1)); // 0: closed, 1: answered
            QCOMPARE(error, EAGAIN);
        }
    }

    void startsAtTheSameMomentEndWithOnePlayer() {
        const QString probe = qEnvironmentVariable("KES_INSTANCE_PROBE");
        QVERIFY(QFileInfo(probe).isExecutable());
        const int n = 4;
        std::vector<std::unique_ptr<QProcess>> starts;
        for (int i = 0; i < n; ++i) {
            starts.push_back(std::make_unique<QProcess>());
            starts.back()->setProcessChannelMode(QProcess::SeparateChannels);
        }
        for (int i = 0; i < n; ++i)
            starts[i]->start(probe, {folder(), QStringLiteral("/m/%1.avi").arg(i), "4000"});
        QStringList roles, handedOver, got;
        for (int i = 0; i < n; ++i) {
            QVERIFY(starts[i]->waitForFinished(30000));
            QCOMPARE(starts[i]->exitCode(), 0);
            const QStringList lines = QString::fromUtf8(starts[i]->readAllStandardOutput())
                                          .split('\n', Qt::SkipEmptyParts);
            QVERIFY(!lines.isEmpty());
            // A player still coming up may be too busy to answer in time: its request
            // waits on the socket and comes all the same.
            const QString role = lines.front() == "queued" ? "handed-over" : lines.front();
            roles << role;
            if (role == "handed-over") handedOver << QStringLiteral("/m/%1.avi").arg(i);
            for (const QString& l : lines.mid(1))
                got << l.mid(4);
        }
        QCOMPARE(roles.count("primary"), 1);
        QCOMPARE(roles.count("handed-over"), n - 1);
        got.sort();
        QCOMPARE(got, handedOver);
    }

    // The folder of the socket: the runtime folder only when it is the user's alone,
    // else one made so under the temporary folder; none rather than anyone else's.
    void privateFolderChoice_data() {
        QTest::addColumn<int>("runtimeMode");  // 0: no runtime folder given
        QTest::addColumn<QString>("fallback"); // what lies at tmp/kestrunedirodeze-UID
        QTest::addColumn<QString>("chosen");   // "runtime", "fallback" or ""
        QTest::newRow("private runtime folder") << 0700 << "nothing"
                                                << "runtime";
        QTest::newRow("no runtime folder") << 0 << "nothing"
                                           << "fallback";
        QTest::newRow("runtime folder open to all") << 0777 << "nothing"
                                                    << "fallback";
        QTest::newRow("runtime folder readable by the group") << 0750 << "nothing"
                                                              << "fallback";
        QTest::newRow("fallback left open") << 0 << "open folder"
                                            << "fallback";
        QTest::newRow("fallback a link to a private folder") << 0 << "link"
                                                             << "";
        QTest::newRow("fallback a file") << 0 << "file"
                                         << "";
        QTest::newRow("fallback another user's") << 0 << "foreign folder"
                                                 << "";
        QTest::newRow("no temporary folder") << 0 << "no tmp"
                                             << "";
    }
    void privateFolderChoice() {
        QFETCH(int, runtimeMode);
        QFETCH(QString, fallback);
        QFETCH(QString, chosen);
        const QString runtime = folder() + "/runtime";
        if (runtimeMode) {
            QVERIFY(QDir().mkdir(runtime));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), mode_t(runtimeMode)), 0);
        }
        const QString tmp = folder() + "/tmp";
        QVERIFY(QDir().mkdir(tmp));
        const QString own = tmp + "/kestrunedirodeze-" + QString::number(::geteuid());
        const QByteArray ownPath = QFile::encodeName(own);
        if (fallback == "open folder") {
            QVERIFY(QDir().mkdir(own));
            QCOMPARE(::chmod(ownPath.constData(), 0777), 0);
        } else if (fallback == "link") {
            QVERIFY(QDir().mkdir(folder() + "/elsewhere"));
            QVERIFY(QFile::link(folder() + "/elsewhere", own));
        } else if (fallback == "file") {
            QFile f(own);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (fallback == "foreign folder") {
            if (::geteuid() != 0) QSKIP("only root can make a folder that is another user's");
            QVERIFY(QDir().mkdir(own));
            QCOMPARE(::chmod(ownPath.constData(), 0700), 0);
            QCOMPARE(::chown(ownPath.constData(), 65534, 65534), 0);
        } else if (fallback == "no tmp") {
            QVERIFY(QDir(tmp).removeRecursively());
        }
        const QString got = privateFolder(runtimeMode ? runtime : QString(), tmp);
        const QString expected = chosen == "runtime" ? runtime : chosen == "fallback" ? own : "";
        QCOMPARE(got, expected);
        if (!got.isEmpty()) {
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(got).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_uid, ::geteuid());
            QCOMPARE(st.st_mode & 0777, mode_t(0700));
        }
        // A start given no private folder plays alone and leaves no socket anywhere.
        if (got.isEmpty()) {
            SingleInstance alone(got);
            QCOMPARE(alone.start(files({"/m/a.avi"})), Role::NoFolder);
            QVERIFY(!QFileInfo::exists(alone.socketPath()));
        }
    }

    void folderNotPrivateIsRefused_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("open to all") << 0777;
        QTest::newRow("group may enter") << 0710;
    }
    void folderNotPrivateIsRefused() {
        QFETCH(int, mode);
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), mode_t(mode)), 0);
        SingleInstance start(folder());
        QCOMPARE(start.start(files({"/m/a.avi"})), Role::NoFolder);
        QVERIFY(!QFileInfo::exists(start.socketPath()));
    }

    // A player that is busy (here: stopped) is not taken for dead: later starts leave
    // their requests on its socket and end; it takes them, in order, when it goes on.
    void busyPlayerTakesTheRequestsLater() {
        Probe first;
        QVERIFY(first.start(folder(), "/m/first.avi", 60000));
        QVERIFY(first.saw("primary"));
        QCOMPARE(::kill(pid_t(first.pid()), SIGSTOP), 0);

        QElapsedTimer t;
        t.start();
        QCOMPARE(laterStart(folder(), files({"/m/a.avi"})).first, Role::Queued);
        QCOMPARE(laterStart(folder(), files({"/m/b.avi"})).first, Role::Queued);
        Probe third; // a process of its own, as a start from a file manager is
        QVERIFY(third.start(folder(), "/m/c.avi", 0));
        QVERIFY(third.saw("queued"));
        QVERIFY(third.process->waitForFinished(10000));
        QCOMPARE(third.process->exitCode(), 0);
        QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));

        QCOMPARE(::kill(pid_t(first.pid()), SIGCONT), 0);
        QVERIFY(first.saw("got /m/c.avi"));
        const QStringList got = first.lines.filter(QRegularExpression("^got "));
        QCOMPARE(got, (QStringList{"got /m/a.avi", "got /m/b.avi", "got /m/c.avi"}));
        // Awake, it answers at once again.
        QCOMPARE(laterStart(folder(), files({"/m/d.avi"})).first, Role::HandedOver);
        QVERIFY(first.saw("got /m/d.avi"));
    }

    // A crashed player holds nothing: the next start is the player at once.
    void deadPlayerIsReplacedAtOnce() {
        Probe first;
        QVERIFY(first.start(folder(), "/m/first.avi", 60000));
        QVERIFY(first.saw("primary"));
        first.process->kill();
        QVERIFY(first.process->waitForFinished(10000));
        QVERIFY(QFileInfo::exists(SingleInstance(folder()).socketPath())); // left behind
        // The lock went with the process: the next start does not wait on the socket left
        // behind, which would leave it unreachable however long it may wait.
        player = std::make_unique<SingleInstance>(folder());
        QCOMPARE(player->start({}, kNoAnswerLimit), Role::Primary);
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        QCOMPARE(laterStart(folder(), files({"/m/b.avi"})).first, Role::HandedOver);
        QTRY_COMPARE(spy.count(), 1);
    }

    // A player holding the lock but no longer reachable is never replaced by a second.
    void runningPlayerWithoutSocketIsNotReplaced() {
        becomePlayer();
        QVERIFY(QFile::remove(player->socketPath()));
        QCOMPARE(laterStart(folder(), files({"/m/a.avi"})).first, Role::Unreachable);
        QVERIFY(!QFileInfo::exists(player->socketPath()));
    }

    void signalsEndThePlayer_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalsEndThePlayer() {
#ifdef __SANITIZE_THREAD__
        // ThreadSanitizer holds a signal back until the thread next runs instrumented code;
        // a player idle in its event loop never does. The sanitizer-free builds test this.
        QSKIP("signals are held back under ThreadSanitizer");
#endif
        QFETCH(int, signal);
        Probe first;
        QVERIFY(first.start(folder(), "/m/first.avi", 60000));
        QVERIFY(first.saw("primary"));
        const QString socket = SingleInstance(folder()).socketPath();
        QVERIFY(QFileInfo::exists(socket));
        QCOMPARE(::kill(pid_t(first.pid()), signal), 0);
        QVERIFY(first.process->waitForFinished(10000));
        QCOMPARE(first.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process->exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
        becomePlayer();
    }

    // Connections that never send a request, more than the player may open files:
    // the socket stays and answers, and no second player comes.
    void floodLeavesTheSocketListening_data() {
        QTest::addColumn<int>("maxFiles");
        QTest::addColumn<int>("connections");
        QTest::newRow("the common limit") << 1024 << 1100;
        QTest::newRow("a few files to spare") << 40 << 300;
    }
    void floodLeavesTheSocketListening() {
        QFETCH(int, maxFiles);
        QFETCH(int, connections);
        rlimit own{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &own), 0);
        if (own.rlim_cur < rlim_t(connections) + 200) {
            own.rlim_cur = std::min<rlim_t>(own.rlim_max, rlim_t(connections) + 200);
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &own), 0);
        }
        Probe first;
        QVERIFY(first.start(folder(), "/m/first.avi", 60000, {QString::number(maxFiles)}));
        QVERIFY(first.saw("primary"));
        const QString socket = SingleInstance(folder()).socketPath();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(socket);
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()) + 1);
        std::vector<int> flood;
        QElapsedTimer t;
        t.start();
        while (int(flood.size()) < connections && t.elapsed() < 60000) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                flood.push_back(fd);
                continue;
            }
            const int error = errno;
            ::close(fd);
            QVERIFY2(error == EAGAIN, qPrintable(QString::number(error))); // a full backlog
            QThread::usleep(500);
        }
        QCOMPARE(int(flood.size()), connections);
        // A later start is handed to the one player while the flood still stands; the
        // player takes connections in the order they came, so by its answer it has met
        // the whole flood.
        const auto [role, ms] = laterStart(folder(), files({"/m/a.avi"}));
        QCOMPARE(role, Role::HandedOver);
        QVERIFY(first.saw("got /m/a.avi"));
        QVERIFY(QFileInfo::exists(socket));
        QCOMPARE(first.process->state(), QProcess::Running);
        for (int fd : flood)
            ::close(fd);
        QCOMPARE(laterStart(folder(), files({"/m/b.avi"})).first, Role::HandedOver);
        QVERIFY(first.saw("got /m/b.avi"));
        QCOMPARE(first.lines.count("primary"), 1);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
