// Starts the real program on a private X server and uses it as a user would.

#include "Clips.h"
#include "XSession.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kes::test;

namespace {

// How many pixels of `r` differ between two shots.
int changedPixels(const QImage& a, const QImage& b, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

} // namespace

class TestGuiOpen : public QObject {
    Q_OBJECT
  private slots:
    void openTwoClipsAndTheFirstPlays() {
        QVERIFY2(XSession::toolsPresent(), "Xvfb, xdotool, import and xdpyinfo are installed");
        XSession x;
        QVERIFY2(x.ok(), "a private X server starts");
        QTemporaryDir media;
        const QString first = makeClip(media.path(), "avi", 30, "first clip");
        const QString second = makeClip(media.path(), "mpg", 30, "second");
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        QProcess* player = x.launch(programPath(), {}, media.path());
        QVERIFY(player->state() == QProcess::Running);
        const qulonglong main = x.findWindow(kMainTitle);
        QVERIFY2(main, "the main window appears");
        QVERIFY2(x.findWindow(QStringLiteral("播放列表")), "the playlist window appears with it");
        const QRect mainRect = x.geometry(main);
        QVERIFY(mainRect.width() > 100 && mainRect.height() > 100);

        QVERIFY(x.pointAt(main, mainRect.width() / 2, mainRect.height() / 2));
        // A key pressed before the new window takes it is lost: press until the dialog shows.
        qulonglong dialog = 0;
        QVERIFY2(XSession::waitUntil(
                     [&] {
                         x.focus(main);
                         x.xdotool({"key", "ctrl+o"});
                         dialog = x.findWindow(QStringLiteral("选择文件"), 2000);
                         return dialog != 0;
                     },
                     20000),
                 "Ctrl+O opens the open dialog");
        const QRect dialogRect = x.geometry(dialog);
        QVERIFY(x.pointAt(dialog, dialogRect.width() / 2, 20));
        QVERIFY(x.focus(dialog));
        // The first dialog opens in the folder the program was started in: the clips'.
        QVERIFY(x.xdotool({"type", "--delay", "15", "\"first clip.avi\" \"second.mpg\""}));
        QVERIFY(x.xdotool({"key", "Return"}));

        const qint64 pid = player->processId();
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(pid, first); }, 20000),
                 "the first clip is opened by the engine");
        QVERIFY2(!holdsOpen(pid, second), "the second clip waits its turn");

        // Playing means a moving picture in the main window, not a still logo.
        QImage before = x.screenshot();
        QVERIFY(!before.isNull());
        QVERIFY2(XSession::waitUntil(
                     [&] {
                         const QImage now = x.screenshot();
                         const bool moved =
                             changedPixels(before, now, mainRect & before.rect()) > 20;
                         before = now;
                         return moved;
                     },
                     10000),
                 "the picture in the main window changes while the clip plays");
        QVERIFY(player->state() == QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestGuiOpen)
#include "test_gui_open.moc"
