// The recent-files menu as an entrance: names shown as they are, a file opened as the
// command line opens it, and one gone since told as the player tells a missing file.
#include "controls/ControlWindows.h"
#include "player/Player.h"
#include "playlist/PlaylistModel.h"
#include "session/PlaybackMemory.h"

#include <QFile>
#include <QMenu>
#include <QTest>
#include <algorithm>

using namespace kes;

class TestRecentMenu : public kes::test::ControlWindows {
    Q_OBJECT
    QMenu* recent() {
        emit controls().contextMenu()->aboutToShow();
        return controls().contextMenu()->findChild<QMenu*>(QStringLiteral("recent"));
    }
    // Started by the player and seen by its tick, so it is among the recent files.
    void started(const QString& path) {
        f1().player().playFiles({path});
        QVERIFY(QMetaObject::invokeMethod(f1().Timer1, "timeout"));
        QVERIFY(f1().player().memory());
        f1().player().memory()->flush(); // the list is kept on the state worker's thread
    }
    QString make(const QString& name) {
        const QString path = h->programDir.filePath(name);
        QFile f(path);
        return f.open(QIODevice::WriteOnly) ? path : QString();
    }

  private slots:
    void init() { startWindows(); }
    void cleanup() { h.reset(); }

    // Guards "&" vanishing from a recent name and underlining the next character.
    void namesShowAsTheyAre() {
        const QStringList names = {"Tom & Jerry.avi", "a&&b.avi", "&开头.avi", "结尾&.avi"};
        QStringList paths;
        for (const QString& n : names) {
            paths.prepend(make(n));
            QVERIFY(!paths.front().isEmpty());
            started(paths.front());
        }
        QMenu* menu = recent();
        QStringList shown;
        for (QAction* a : menu->actions())
            shown << a->iconText(); // the text a user reads, access-key marks taken out
        QStringList expected = names;
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
        // Chosen, each opens its own file.
        for (int i = 0; i < expected.size(); ++i) {
            recent()->actions().at(i)->trigger();
            QCOMPARE(h->engine->MediaPath(), h->programDir.filePath(expected.at(i)));
            QCOMPARE(f3().model()->entries(), QStringList{h->programDir.filePath(expected.at(i))});
        }
    }

    // Guards a file deleted since emptying the playlist and showing a blank picture.
    void aFileGoneSinceIsToldAndChangesNothing() {
        const QString gone = make("已删除.avi");
        const QString kept = make("还在.avi");
        started(gone);
        started(kept);
        QVERIFY(QFile::remove(gone));
        const QStringList playlist = {kept, "/other/b.avi", "/other/c.avi"};
        f3().clearPlaylist();
        h->fillPlaylist(playlist);
        f3().setSelected(0, true);
        h->engine->clearCalls();
        h->messages->clear();

        QMenu* menu = recent();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(1)->iconText(), QStringLiteral("已删除.avi"));
        menu->actions().at(1)->trigger();

        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, QStringLiteral("找不到您要打开的文件"));
        QCOMPARE(h->messages->shown().at(0).title, QStringLiteral("错误"));
        QCOMPARE(f3().model()->entries(), playlist);
        QCOMPARE(f3().ListIndex(), 0);
        QVERIFY(h->engine->callsStartingWith("MediaPath=").isEmpty());
        QVERIFY(!h->engine->calls().contains("Start"));
    }
};

QTEST_MAIN(TestRecentMenu)
#include "test_recent_menu.moc"
