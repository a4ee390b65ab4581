// The real program started as a file manager or a shell starts it: files on its
// command line, a later start handing over, --enqueue appending.
#include "Clips.h"
#include "XSession.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kes::test;

// Follows one player process while short-lived later starts pass files to it. The clips form a
// chain: a ends and b follows, c interrupts b, and d waits behind c. So a and c must end by
// themselves within the waits, and c must still be playing when d is checked.
class TestGuiInstance : public QObject {
    Q_OBJECT
  private slots:
    void commandLineAndHandOver() {
        QVERIFY2(XSession::toolsPresent(), "Xvfb, xdotool, import and xdpyinfo are installed");
        XSession x;
        QVERIFY2(x.ok(), "a private X server starts");
        QTemporaryDir media;
        const QString a = makeClip(media.path(), "avi", 2, "a");
        const QString b = makeClip(media.path(), "avi", 30, "b");
        const QString c = makeClip(media.path(), "mpg", 6, "c");
        const QString d = makeClip(media.path(), "wmv", 30, "d");
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty() && !d.isEmpty());

        // The names are relative, so they resolve only because the player starts in the clips'
        // folder.
        QProcess* player = x.launch(programPath(), {"a.avi", "b.avi"}, media.path());
        QVERIFY(x.findWindow(kMainTitle));
        // Later checks watch this process, so a file opened by a second player would not satisfy
        // them.
        const qint64 pid = player->processId();
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(pid, a); }, 20000), "a plays");
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(pid, b); }, 20000),
                 "b follows when a ends");

        // A later start hands its file over and ends at once.
        auto laterStart = [&](const QStringList& args) {
            QProcess p;
            // The later start needs the same display and session settings as the running player to
            // reach it.
            p.setProcessEnvironment(x.environment());
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.setWorkingDirectory(media.path());
            QElapsedTimer t;
            t.start();
            p.start(programPath(), args);
            // A timeout gives false here, and the exit status is then not consulted.
            const bool ended = p.waitForFinished(10000);
            qInfo("a later start %s ended in %lld ms", qPrintable(args.join(' ')), t.elapsed());
            return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        QVERIFY(laterStart({"c.mpg"}));
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(pid, c); }, 10000),
                 "the running player plays the file handed over");
        QVERIFY(laterStart({"--enqueue", d}));
        QVERIFY2(!holdsOpen(pid, d), "an enqueued file waits while another plays");
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(pid, d); }, 20000),
                 "the enqueued file follows the one playing");

        // The anchors count windows with exactly this title, not those that merely contain it.
        const QByteArray windows =
            x.run("xdotool", {"search", "--onlyvisible", "--name", "^" + kMainTitle + "$"});
        QCOMPARE(windows.trimmed().split('\n').size(), 1);
        QCOMPARE(player->state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestGuiInstance)
#include "test_gui_instance.moc"
