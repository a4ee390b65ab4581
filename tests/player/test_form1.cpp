/*
 * Checks the main window and the playlist window as they stand after loading, and what remains of
 * them after an unload or a close. Every test and every data row gets its own Harness, so changed
 * marks, entries or windows do not carry over. The windows come from form1() and form3(), while
 * h->forms tells which are loaded. Since form3() loads the playlist window when there is none,
 * loadedForm3() has to be asked first wherever the answer matters. The menu checks find actions
 * and menus by object name, so these names are as binding as the captions.
 */
#include "TestSupport.h"
#include "shared/Controls.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

using namespace kes;
using kes::test::Harness;

class TestForm1 : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

  private slots:
    // The main window is left untouched here, so each test decides itself when to ask for it and
    // whether to show it.
    void init() { h = std::make_unique<Harness>(); }
    void cleanup() { h.reset(); }

    void startUpShowsBothWindowsEmpty() {
        Form1& f1 = h->form1();
        f1.show();
        // Asked before form3() is called, which could load the window itself and hide that showing
        // the main window had not done so.
        QVERIFY(h->forms->loadedForm3());
        QVERIFY(h->form3().isVisible());
        QCOMPARE(f1.windowTitle(), QString("Kestrunedirodeze2004版"));
        QCOMPARE(h->form3().windowTitle(), QString("播放列表"));
        // isHidden looks at the widget's own flag, whereas isVisible would also depend on its
        // parents being shown.
        QVERIFY(!f1.Picture1->isHidden());
        QCOMPARE(f1.Picture1->pixmap().size(), QSize(227, 170));
        QCOMPARE(f1.Picture1->pixmap().toImage().depth(), 32); // shown from a 24-bit bitmap
        QCOMPARE(h->engine->MediaPath(), QString());
        QCOMPARE(h->form3().count(), 0);
        // -1 stands for no current entry, as an empty list must have.
        QCOMPARE(h->form3().ListIndex(), -1);
        QVERIFY(f1.Timer1->isActive());
        QCOMPARE(f1.Timer1->interval(), 100);
        QVERIFY(!f1.Timer2->isActive());
        // The interval is already set although this timer is still stopped.
        QCOMPARE(f1.Timer2->interval(), 200);
        QCOMPARE(f1.Slider1->ToolTipText(), QString("拖动滑块改变播放位置"));
        QCOMPARE(f1.client()->palette().color(QPalette::Window), QColor(0, 128, 0));
        QVERIFY(h->form3().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!f1.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(f1.acceptDrops());
    }

    void clientAreaHasItsTwipsSize() {
        Form1& f1 = h->form1();
        f1.show();
        // At 15 twips to a pixel, 5925 / 15 = 395 and 3690 / 15 = 246. The client widget is
        // measured rather than the window, whose height would take in the menu bar.
        QCOMPARE(f1.client()->size(), QSize(395, 246)); // 5925 x 3690 twips
        QCOMPARE(h->form3().size(), QSize(148, 208));   // 2220 x 3120 twips
    }

    // One row for each action, menus included, since a menu is itself an action in its parent. An
    // empty "under" means the menu bar. Position is not covered here but in
    // menuOrderAndSeparators.
    void menuTree_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("under");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        // The row's name is also the object name that menuTree searches for, so a failing row
        // names its action.
        auto row = [](const char* n, const char* u, const char* c, const char* k, bool ch,
                      bool en) {
            QTest::newRow(n) << QString(n) << QString(u) << QString::fromUtf8(c) << QString(k) << ch
                             << en;
        };
        row("file1", "", "文件(&F)", "", false, true);
        row("open", "file1", "打开视频文件", "Ctrl+O", false, true);
        row("playlist2", "file1", "播放列表", "", false, true);
        row("playlistmr", "playlist2", "打开本地媒体库", "", false, true);
        row("openlist", "playlist2", "打开播放列表", "Ctrl+U", false, true);
        row("savelist", "playlist2", "保存播放列表", "Ctrl+S", false, true);
        row("quit", "file1", "退出", "Ctrl+Q", false, true);
        row("con", "", "控制(&C)", "", false, true);
        row("huifang", "con", "精彩回放", "", false, true);
        row("hf", "huifang", "开启/关闭回放功能", "", false, true);
        row("hf1", "huifang", "回放速度1", "", false, false);
        // A replay speed is marked from the start although all three speeds are disabled and the
        // switch "hf" above them is off.
        row("hf2", "huifang", "回放速度2", "", true, false);
        row("hf3", "huifang", "回放速度3", "", false, false);
        row("sound", "con", "声音", "", false, true);
        // The three volume captions begin with an ideographic space, U+3000, which is part of the
        // compared text.
        row("soundbig", "sound", "\u3000高", "Ctrl+X", false, true);
        row("soundmid", "sound", "\u3000中", "Ctrl+Y", true, true);
        row("soundxiao", "sound", "\u3000低", "Ctrl+Z", false, true);
        // Checked together with "soundmid": volume and channel are separate choices, each with its
        // own mark in the same menu.
        row("soundliti", "sound", "立体声", "Ctrl+A", true, true);
        row("soundleft", "sound", "左声道", "Ctrl+L", false, true);
        row("soundri", "sound", "右声道", "Ctrl+R", false, true);
        row("findfile", "con", "视频文件搜索", "Ctrl+F", false, true);
        row("xifu", "con", "打开/关闭窗口吸附", "", true, true);
        row("playlist", "con", "显示/隐藏播放列表", "", true, true);
        row("top1", "con", "窗口置于最顶层", "Ctrl+T", false, true);
        row("help", "", "帮助(&H)", "", false, true);
        row("helptxt", "help", "帮助文档", "", false, true);
        row("hhelp", "help", "关于本软件...", "", false, true);
    }
    void menuTree() {
        QFETCH(QString, name);
        QFETCH(QString, under);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        Form1& f1 = h->form1();
        auto* a = f1.findChild<QAction*>(name);
        // Leaves the test when the action is missing, so the lines below never use a null pointer.
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->text(), caption);
        // An empty text makes an empty key sequence, so the rows without a shortcut also prove
        // that none was assigned.
        QCOMPARE(a->shortcut(), QKeySequence(shortcut));
        QCOMPARE(a->isChecked(), checked);
        QCOMPARE(a->isEnabled(), enabled);
        // An action may sit in several widgets, so the test asks whether the expected holder is
        // among them.
        const QList<QObject*> holders = a->associatedObjects();
        if (under.isEmpty()) {
            QVERIFY(holders.contains(f1.menuBar()));
        } else {
            QVERIFY(holders.contains(f1.menu(under)));
        }
    }

    void menuOrderAndSeparators() {
        Form1& f1 = h->form1();
        // A separator gets a leading "-", so an ordinary item with the same object name could not
        // pass for it.
        auto names = [](QMenu* m) {
            QStringList out;
            for (QAction* a : m->actions())
                out << (a->isSeparator() ? "-" + a->objectName() : a->objectName());
            return out;
        };
        QCOMPARE(names(f1.menu("file1")), (QStringList{"open", "playlist2", "-b", "quit"}));
        QCOMPARE(names(f1.menu("playlist2")),
                 (QStringList{"playlistmr", "-gg", "openlist", "savelist"}));
        QCOMPARE(names(f1.menu("huifang")), (QStringList{"hf", "-f", "hf1", "hf2", "hf3"}));
        QCOMPARE(names(f1.menu("sound")), (QStringList{"soundbig", "soundmid", "soundxiao", "-e",
                                                       "soundliti", "soundleft", "soundri"}));
        QCOMPARE(names(f1.menu("con")),
                 (QStringList{"huifang", "sound", "findfile", "-d", "xifu", "playlist", "top1"}));
        QStringList bar;
        for (QAction* a : f1.menuBar()->actions())
            bar << a->objectName();
        QCOMPARE(bar, (QStringList{"file1", "con", "help"}));
    }

    void unloadedWindowComesBackHiddenAndEmpty() {
        h->form1();
        Form3& first = h->form3();
        // Gives the window something to lose; otherwise the checks for an empty list and numbering
        // would prove nothing.
        first.appendEntry("/a.rm");
        first.appendNumberLine(1);
        h->forms->unload(&first);
        // Has to come before the next form3(), which loads the window anew.
        QVERIFY(!h->forms->loadedForm3());
        QVERIFY(!h->form1().checked("playlist")); // its unload clears the mark
        Form3& again = h->form3();
        // Accepts a new object or one at the same address, provided it is hidden. After the unload
        // only the address of "first" may be used, never its contents.
        QVERIFY(&again != &first || !again.isVisible());
        QCOMPARE(again.count(), 0);
        QCOMPARE(again.numbering(), QString());
        QVERIFY(!again.isVisible());
        // The flag must be set at every load, not just at the first start.
        QVERIFY(again.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void closingTheMainWindowUnloadsThePlaylistWindow() {
        h->form1().show();
        QVERIFY(h->forms->loadedForm3());
        h->form1().close();
        // Asks the loader rather than form3(), which would bring the playlist window back and
        // spoil the next check.
        QVERIFY(!h->forms->loadedForm1());
        QVERIFY(!h->forms->loadedForm3());
    }
};

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
