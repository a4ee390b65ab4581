// One player per user: hand-over to the running player, stale sockets and hung
// players, malformed messages, and starts at the same moment.
#include "Answering.h"
#include "NameBytes.h"
#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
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
// Sends `bytes` as they are and waits up to `waitMs` for an answer or the end.
RawReply sendRaw(const QString& path, const QByteArray& bytes, int waitMs = 2000) {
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

QByteArray header(const char* magic, quint32 length) {
    char len[4];
    qToBigEndian(length, len);
    return QByteArray(magic, 4) + QByteArray(len, 4);
}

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
            << files({QString::fromUtf16(u"/m/a\xDCFF.avi"), QString::fromUtf16(u"/m/\xDCB2")});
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
        QCOMPARE(decodeLaunchPayload(QByteArrayView(m).sliced(8)), request);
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
        QCOMPARE(decodeLaunchPayload(QByteArrayView(m).sliced(8)), files({shown}));
        QVERIFY(removed);
    }

    void tooLargeIsNotEncoded() {
        const QString longName = "/" + QString(4096, QLatin1Char('x'));
        QStringList many;
        for (int i = 0; i < 1100; ++i)
            many << longName;
        QVERIFY(encodeLaunchMessage(files(many)).isEmpty());
        // Such a start plays on its own and leaves the running player its socket.
        becomePlayer();
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        QCOMPARE(laterStart(folder(), files(many)).first, Role::Alone);
        QCOMPARE(laterStart(folder(), files({"/m/a.avi"})).first, Role::HandedOver);
        QCOMPARE(spy.count(), 1);
    }

    void malformedPayload_data() {
        QTest::addColumn<QByteArray>("payload");
        const QByteArray good = encodeLaunchMessage(files({"/m/a.avi"})).mid(8);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << good.left(good.size() - 1);
        QTest::newRow("trailing bytes") << good + "x";
        QTest::newRow("unknown version") << QByteArray(1, 9) + good.mid(1);
        QTest::newRow("enqueue flag not 0 or 1") << good.left(1) + QByteArray(1, 2) + good.mid(2);
        QTest::newRow("relative path") << encodeLaunchMessage(files({"m/a.avi"}, false)).mid(8);
        QByteArray hugeCount = good;
        qToBigEndian<quint32>(0xffffffff, hugeCount.data() + 6);
        QTest::newRow("more names than bytes") << hugeCount;
        LaunchRequest both = files({"/m/a.avi"});
        both.playlistFile = "/m/l.mvk";
        QTest::newRow("a playlist and files") << encodeLaunchMessage(both).mid(8);
    }
    void malformedPayload() {
        QFETCH(QByteArray, payload);
        QVERIFY(!decodeLaunchPayload(payload).has_value());
    }

    void handOverToTheRunningPlayer() {
        becomePlayer();
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        const LaunchRequest r = files({"/m/a.avi", "/m/b.avi"}, true);
        const auto [role, ms] = laterStart(folder(), r);
        QCOMPARE(role, Role::HandedOver);
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
        QCOMPARE(spy.count(), 1);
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
        QElapsedTimer t;
        t.start();
        becomePlayer();
        QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
        // The new player answers the next start.
        QSignalSpy spy(player.get(), &SingleInstance::requested);
        QCOMPARE(laterStart(folder(), files({"/m/c.avi"})).first, Role::HandedOver);
        QCOMPARE(spy.count(), 1);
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
        const RawReply reply = sendRaw(player->socketPath(), bytes, closedAtOnce ? 2000 : 300);
        QVERIFY(!reply.acked);
        if (closedAtOnce) QVERIFY(reply.closedByPlayer);
        QCOMPARE(spy.count(), 0);
        // The player goes on answering.
        QCOMPARE(laterStart(folder(), files({"/m/b.avi"})).first, Role::HandedOver);
        QCOMPARE(spy.count(), 1);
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
            roles << lines.front();
            if (lines.front() == "handed-over") handedOver << QStringLiteral("/m/%1.avi").arg(i);
            for (const QString& l : lines.mid(1))
                got << l.mid(4);
        }
        QCOMPARE(roles.count("primary"), 1);
        QCOMPARE(roles.count("handed-over"), n - 1);
        got.sort();
        QCOMPARE(got, handedOver);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
