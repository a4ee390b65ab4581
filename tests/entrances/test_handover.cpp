// Later starts of the real program handing their requests to a running player: one of
// any size, and one stopped by a signal while it waits on a busy player.
#include "TestSupport.h"
#include "app/SingleInstance.h"
#include "desktop/Answering.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistModel.h"
#include "shared/Limits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kes;

namespace {

QString programPath() {
    return qEnvironmentVariable("KES_PROGRAM_DIR") + QStringLiteral("/kestrunedirodeze");
}

// A later start as a file manager or a shell starts one, with the user's runtime folder
// `runtime` and no display at all: one that only hands over must not need one.
std::unique_ptr<QProcess> laterStart(const QString& runtime, const QStringList& args,
                                     const QString& cwd, const QString& program = programPath(),
                                     const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const QString& k : extra.keys())
        env.insert(k, extra.value(k));
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(cwd);
    p->start(program, args);
    return p;
}

// A list of `count` entries, relative to its own folder.
QStringList writeList(const QString& path, int count, const QString& stem) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    QByteArray text = "#EXTM3U\n";
    QStringList entries;
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    for (int i = 0; i < count; ++i) {
        const QString name =
            stem + QString::number(i).rightJustified(6, QLatin1Char('0')) + QStringLiteral(".avi");
        text += name.toUtf8() + '\n';
        entries << folder + name;
    }
    f.write(text);
    return entries;
}

// A player as the program's protocol sees one: it holds the lock and listens, but
// reads only when the test says.
struct BusyPlayer {
    int lock = -1;
    int listener = -1;
    int connection = -1;
    explicit BusyPlayer(const QString& folder) {
        lock = ::open(QFile::encodeName(folder + "/kestrunedirodeze.lock").constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return;
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(folder + "/kestrunedirodeze.socket");
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()) + 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 8) != 0) {
            ::close(listener);
            listener = -1;
        }
    }
    ~BusyPlayer() {
        for (int fd : {connection, listener, lock})
            if (fd >= 0) ::close(fd);
    }
    bool ok() const { return listener >= 0; }
    static bool readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    // Takes the start's connection and waits until its first bytes are there.
    bool accepted(int ms) {
        if (!readable(listener, ms)) return false;
        connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return connection >= 0 && readable(connection, ms);
    }
    // Everything the start sent, up to its end.
    QByteArray readToEnd() {
        QByteArray all;
        char buffer[65536];
        while (readable(connection, 10000)) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            all.append(buffer, n);
        }
        return all;
    }
    // Reads until the bytes make a whole request, as a player does before it answers.
    QByteArray readRequest() {
        QByteArray all;
        char buffer[65536];
        while (!decodeLaunchMessage(all) && readable(connection, 20000)) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            all.append(buffer, n);
        }
        return all;
    }
};

// Hands `bytes` to a real player, as a start that sent them and ended, then lets a start
// hand over "/m/after.avi": the requests the player took.
QList<LaunchRequest> playerTakes(const QByteArray& bytes) {
    QTemporaryDir folder;
    SingleInstance player(folder.path());
    if (player.start({}) != SingleInstance::Role::Primary) return {};
    QSignalSpy spy(&player, &SingleInstance::requested);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(player.socketPath());
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()) + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
    for (qsizetype off = 0; off < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + off, size_t(bytes.size() - off),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            off += n;
        else
            QTest::qWait(5); // the player reads meanwhile
    }
    ::close(fd);
    // The player takes connections in the order they came: by the later start's request
    // it has judged these bytes.
    LaunchRequest after;
    after.files << QStringLiteral("/m/after.avi");
    const SingleInstance::Role role = test::whileAnswering([&] {
        SingleInstance second(folder.path());
        return second.start(after);
    });
    if (role != SingleInstance::Role::HandedOver) return {};
    if (!QTest::qWaitFor(
            [&] { return spy.count() > 0 && spy.last().at(0).value<LaunchRequest>() == after; },
            20000))
        return {};
    QList<LaunchRequest> taken;
    for (const QList<QVariant>& call : spy)
        taken << call.at(0).value<LaunchRequest>();
    return taken;
}

bool endsWithin(QProcess& p, int ms) {
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < ms)
        QTest::qWait(20); // the player in this process answers meanwhile
    return p.state() == QProcess::NotRunning;
}

} // namespace

class TestHandover : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<QTemporaryDir> media;

  private slots:
    void initTestCase() { qRegisterMetaType<LaunchRequest>(); }
    void init() {
        runtime = std::make_unique<QTemporaryDir>();
        media = std::make_unique<QTemporaryDir>();
        QCOMPARE(::chmod(QFile::encodeName(runtime->path()).constData(), 0700), 0);
    }
    void cleanup() {
        media.reset();
        runtime.reset();
    }

    // Guards a large request making a second player and emptying the first one's
    // playlist: it reaches the running player, which fills its playlist up to the limit.
    void aRequestOfAnySizeReachesTheRunningPlayer() {
        test::Harness h;
        SingleInstance instance(runtime->path());
        QCOMPARE(instance.start({}), SingleInstance::Role::Primary);
        h.flow->serve(instance);
        h.fillPlaylist({"/before/a.avi"});
        const QStringList entries = writeList(media->filePath("列表.m3u"), 200000, "片");
        QCOMPARE(entries.size(), 200000);

        auto start = laterStart(runtime->path(), {"列表.m3u"}, media->path());
        QVERIFY(endsWithin(*start, 240000));
        const QByteArray said = start->readAllStandardError();
        QVERIFY2(start->exitStatus() == QProcess::NormalExit && start->exitCode() == 0, said);
        // Handed over, or left for a player still busy reading it: never played alone.
        QVERIFY2(said.isEmpty() || said.contains("正在运行的播放器正忙"), said.constData());
        QTRY_COMPARE_WITH_TIMEOUT(h.form3().count(), MaxListEntries, 60000);
        QCOMPARE(h.form3().model()->entries(), entries.first(MaxListEntries));
        // The command line's outcome: what fitted stays, numbered on to one line past it.
        QCOMPARE(h.form3().numbering(), test::playlistNumbers(1, MaxListEntries + 1));
        // Still the one player: a start now hands over to it.
        auto next = laterStart(runtime->path(), {"后来.avi"}, media->path());
        QVERIFY(endsWithin(*next, 60000));
        QCOMPARE(next->exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(h.form3().model()->entries(),
                                  QStringList{media->filePath("后来.avi")}, 30000);
    }

    // Guards Ctrl+C being swallowed: a later start stopped while a busy player has not
    // taken its request ends at once, and nothing of the request reaches the player.
    void aSignalStopsAStartWaitingOnABusyPlayer_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("whole"); // the request was read whole before the signal
        QTest::newRow("SIGINT while writing") << int(SIGINT) << false;
        QTest::newRow("SIGTERM while writing") << int(SIGTERM) << false;
        QTest::newRow("SIGINT while waiting for the answer") << int(SIGINT) << true;
    }
    void aSignalStopsAStartWaitingOnABusyPlayer() {
        QFETCH(int, signal);
        QFETCH(bool, whole);
        BusyPlayer busy(runtime->path());
        QVERIFY(busy.ok());
        // Far more than a socket holds: the program cannot finish writing to a player that
        // does not read. A small request is written at once, and the start waits for the
        // answer: the probe, a start of the same protocol, waits as long as the test needs.
        writeList(media->filePath("list.m3u"), 50000, "a-rather-long-clip-name-");
        QProcessEnvironment wait;
        wait.insert(QStringLiteral("KES_PROBE_ANSWER_MS"), QStringLiteral("600000"));
        auto start =
            whole ? laterStart(runtime->path(), {runtime->path(), "/m/a.avi", "0"}, media->path(),
                               qEnvironmentVariable("KES_INSTANCE_PROBE"), wait)
                  : laterStart(runtime->path(), {"list.m3u"}, media->path());
        QVERIFY(start->waitForStarted(10000));
        QVERIFY2(busy.accepted(120000), "the start connects and sends");
        QByteArray got;
        if (whole) {
            got = busy.readRequest();
            QVERIFY(decodeLaunchMessage(got).has_value());
        }
        QVERIFY2(start->state() == QProcess::Running, "still waiting on the player");
        QCOMPARE(::kill(pid_t(start->processId()), signal), 0);
        QVERIFY2(start->waitForFinished(10000), "ends at once, not after its wait");
        QCOMPARE(start->exitStatus(), QProcess::NormalExit);
        QCOMPARE(start->exitCode(), 128 + signal);
        got += busy.readToEnd();
        QVERIFY(!got.isEmpty());
        // The request and nothing after it: the start never confirmed it.
        if (whole) QVERIFY(decodeLaunchMessage(got).has_value());
        LaunchRequest after;
        after.files << QStringLiteral("/m/after.avi");
        QCOMPARE(playerTakes(got), QList<LaunchRequest>{after});
    }
};

QTEST_MAIN(TestHandover)
#include "test_handover.moc"
