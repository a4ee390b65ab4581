// Drags files from another program onto the real main window on a private X server.

#include "Clips.h"
#include "XSession.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kes::test;

// Runs the player and a separate drag program on one private X server and joins them with
// synthetic pointer input. The windows must be found first, because their geometry steers the drag
// and crops the picture comparison. A screenshot from before the drag is the baseline for seeing
// the playlist redraw. Playback is judged from outside, by whether the player's process holds a
// clip open.
class TestGuiDrop : public QObject {
    Q_OBJECT
  private slots:
    void droppedFilesFillThePlaylist() {
        QVERIFY2(XSession::toolsPresent(), "Xvfb, xdotool, import and xdpyinfo are installed");
        XSession x;
        QVERIFY2(x.ok(), "a private X server starts");
        QTemporaryDir media;
        // In a URL, # starts a fragment and % an escape, so this path arrives intact only if both
        // ends encode and decode it properly.
        const QString first = makeClip(media.path(), "avi", 30, "片段 #1 100%");
        const QString second = makeClip(media.path(), "mpg", 30, "second");
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        QProcess* player =
            x.launch(qEnvironmentVariable("KES_PROGRAM_DIR") + QStringLiteral("/kestrunedirodeze"),
                     {}, media.path());
        const qulonglong main = x.findWindow(QStringLiteral("Kestrunedirodeze2004版"));
        const qulonglong list = x.findWindow(QStringLiteral("播放列表"));
        QVERIFY2(main && list, "both windows appear");
        x.launch(qEnvironmentVariable("KES_DRAG_SOURCE"), {first, second});
        const qulonglong source = x.findWindow(QStringLiteral("drag source"));
        QVERIFY2(source, "the drag source appears");

        const QRect listRect = x.geometry(list);
        // Taken once the drag source is on screen, so that its appearance does not count as a
        // change.
        const QImage before = x.screenshot();

        // A real drag: press in the source, move over the main window in steps, release.
        const QRect mainRect = x.geometry(main);
        QVERIFY(x.pointAt(source, 100, 100));
        QVERIFY(x.xdotool({"mousedown", "1"}));
        const QPoint from = x.geometry(source).center();
        const QPoint to = mainRect.center();
        // Multiplying before dividing matters: i / 12 alone would be 0 until the last step. Over
        // 240 px, step 1 moves 20 px and step 12 lands exactly on the target.
        for (int i = 1; i <= 12; ++i) {
            const QPoint p = from + (to - from) * i / 12;
            QVERIFY(x.xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}));
            QThread::msleep(60);
        }
        QVERIFY(x.xdotool({"mouseup", "1"}));

        // The playlist window now shows entries and their numbers.
        QVERIFY2(XSession::waitUntil(
                     [&] {
                         const QImage now = x.screenshot();
                         int changed = 0;
                         // Clipping to the screenshot keeps the pixel reads inside the image.
                         const QRect r = listRect & now.rect();
                         for (int y = r.top(); y < r.top() + 60 && y <= r.bottom(); ++y)
                             for (int px = r.left(); px <= r.right(); ++px)
                                 if (now.pixel(px, y) != before.pixel(px, y)) ++changed;
                         return changed > 30;
                     },
                     10000),
                 "the dropped entries show in the playlist window");

        // The drop starts nothing; a double-click on the first entry plays that file.
        QVERIFY(!holdsOpen(player->processId(), first));
        // With --window the position counts from the playlist window's own corner, wherever it
        // stands.
        QVERIFY(x.xdotool({"mousemove", "--window", QString::number(list), "60", "8"}));
        QVERIFY(x.xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
        QVERIFY2(XSession::waitUntil([&] { return holdsOpen(player->processId(), first); }, 20000),
                 "the first dropped file plays after a double-click");
        QVERIFY(!holdsOpen(player->processId(), second));
    }
};

QTEST_GUILESS_MAIN(TestGuiDrop)
#include "test_gui_drop.moc"
