// The real program in sessions that go wrong: a player too busy to answer a later
// start, and a player ended by a signal.
#include "Clips.h"
#include "XSession.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace kes::test;

class TestGuiSessions : public QObject {
    Q_OBJECT
  private slots:
    void busyPlayerTakesTheFileLater_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("then SIGTERM") << int(SIGTERM);
        QTest::newRow("then SIGINT") << int(SIGINT);
    }
    void busyPlayerTakesTheFileLater() {
        QFETCH(int, signal);
        QVERIFY2(XSession::toolsPresent(), "Xvfb, xdotool, import and xdpyinfo are installed");
        XSession x;
        QVERIFY2(x.ok(), "a private X server starts");
        QTemporaryDir media;
        const QString a = makeClip(media.path(), "avi", 30, "a");
        const QString c = makeClip(media.path(), "mpg", 30, "c");
        QVERIFY(!a.isEmpty() && !c.isEmpty());

        QProcess owned;
        QProcess* player = &owned;
        QProcessEnvironment env = x.environment();
        // The end is checked by its status: the leak check of a sanitized build, which
        // aborts on blocks the GL driver keeps, belongs to the unit tests.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        player->setProcessEnvironment(env);
        player->setProcessChannelMode(QProcess::ForwardedChannels);
        player->setWorkingDirectory(media.path());
        player->start(programPath(), {a});
        QVERIFY(player->waitForStarted(10000));
        const auto stopPlayer = qScopeGuard([&] {
            if (owned.state() == QProcess::NotRunning) return;
            ::kill(pid_t(owned.processId()), SIGCONT);
            owned.kill();
            owned.waitForFinished(5000);
        });
        QVERIFY(x.findWindow(kMainTitle));
        const qint64 pid = player->processId();
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(pid, a); }, 20000), "a plays");
        const QString socket =
            x.environment().value("XDG_RUNTIME_DIR") + QStringLiteral("/kestrunedirodeze.socket");
        QVERIFY(QFileInfo::exists(socket));

        // Stopped, the player is as busy as a player can be.
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        QProcess later;
        later.setProcessEnvironment(x.environment());
        later.start(programPath(), {c});
        const bool ended = later.waitForFinished(20000);
        const QString said = QString::fromLocal8Bit(later.readAllStandardError());
        QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
        QVERIFY(ended);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QVERIFY2(said.contains(QStringLiteral("正忙")), qPrintable(said));
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(pid, c); }, 20000),
                 "the busy player plays the file when it goes on");
        const QByteArray windows =
            x.run("xdotool", {"search", "--onlyvisible", "--name", "^" + kMainTitle + "$"});
        QCOMPARE(windows.trimmed().split('\n').size(), 1);

        // A signal ends it as the quit command does: the socket goes with it.
        QCOMPARE(::kill(pid_t(pid), signal), 0);
        QVERIFY(player->waitForFinished(30000));
        QCOMPARE(player->exitStatus(), QProcess::NormalExit);
        QCOMPARE(player->exitCode(), 0);
        QVERIFY(!QFileInfo::exists(socket));
    }
};

QTEST_GUILESS_MAIN(TestGuiSessions)
#include "test_gui_sessions.moc"
