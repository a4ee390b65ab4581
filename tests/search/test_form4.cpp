/*
 * Operates the search window through its own controls and compares what it shows, stores and hands
 * to the player, the playlist and the files. For each test init() builds a new Harness with a main
 * window; openSearch() then opens the search window, and fixtureDrive(), fakeDrive() or the test
 * itself gives it one volume before CommandButton1 starts the search. The search is finished when
 * click() returns, so results are compared without waiting. Message boxes, file dialogs and player
 * calls are recorded by the Harness, and the tests read them from h->messages, h->dialogs and
 * h->engine.
 */
#include "FakeFolders.h"
#include "TempDrive.h"
#include "TestSupport.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"
#include "search/Form4.h"
#include "search/ResultList.h"
#include "shared/Controls.h"
#include "shared/Numeric.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace kes;
using kes::test::FakeFolders;
using kes::test::Harness;
using kes::test::touch;

namespace {

// The text list3 must show for n results: each number followed by a carriage return, the last one
// too. 2 gives "1", CR, "2", CR, and 0 gives an empty string.
QString numberLines(int n) {
    QString s;
    for (int i = 1; i <= n; ++i)
        s += QString::number(i) + QChar(13);
    return s;
}

// A file that cannot be opened reads as "<missing>", so it is not mistaken for an empty file,
// which several tests expect as a proper result.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Each test gets its own Harness in h, so windows, recorded messages and the program folder start
// anew. References to windows are good for that one test at most.
class TestForm4 : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;
    // Unlike h, this folder lasts as long as the test object, so files written by one test are
    // still there for the next. Tests therefore use their own file names or clear the place first.
    QTemporaryDir m_tmp;

    // Opens the window the way a user does, through the menu item. With the window already open it
    // gives back the same one, and the reference holds until that window is closed.
    Form4& openSearch() {
        h->trigger("findfile");
        Form4* f4 = h->forms->loadedForm4();
        Q_ASSERT(f4);
        return *f4;
    }
    // The fixture drive: a real folder tree standing for a volume's root.
    QString fixtureDrive(Form4& f4) {
        const QString mount = m_tmp.path() + "/vol";
        // m_tmp outlives a test, so a tree left by an earlier call is removed first.
        QDir(mount).removeRecursively();
        for (const char* f :
             {"z.avi", "B.AVI", "notes.txt", "a/x.avi", "a/sub/deep.avi", "c/y.AVI", "c/y.mpg"})
            touch(mount + "/" + f);
        // The list gets this one drive, selected by index 0, so the volumes of the real machine
        // play no part.
        f4.Drive1->setEntries({driveEntry(mount, "Fixture")}, 0);
        // The entry is made from the mount point without a slash, but the paths found begin with
        // the drive's root, which ends in one. Callers put their expected paths together from this
        // value.
        return mount + "/";
    }
    // A fake volume with the results a, b, c.
    void fakeDrive(Form4& f4) {
        auto fake = std::make_unique<FakeFolders>();
        // The list sorts by full path, so c.rm stands at index 0, d/a.rm at 1 and d/b.rm at 2. The
        // double-click tests choose their rows by these indexes.
        fake->folder("/m/", {"c.rm"});
        fake->folder("/m/d", {"b.rm", "a.rm"});
        // The window takes ownership, so any failure a test wants must be set on the fake before
        // it is handed over.
        f4.setFolderSource(std::move(fake));
        f4.Drive1->setEntries({driveEntry("/m", {})}, 0);
    }

  private slots:
    // The main window is made at once, because the "findfile" item that openSearch() triggers
    // belongs to it.
    void init() {
        h = std::make_unique<Harness>();
        h->form1();
    }
    // Runs after a failed test too, so its windows are gone before the next Harness is built.
    void cleanup() { h.reset(); }

    // Goes through three states: a new window with its defaults, the same window called up again
    // with its choice and results kept, and a new window with the defaults after closing.
    void findfileShowsTheWindowAndResetsNothing() {
        QCOMPARE(h->form1().item("findfile")->shortcut(), QKeySequence("Ctrl+F"));
        Form4& f4 = openSearch();
        QVERIFY(f4.isVisible());
        QVERIFY(f4.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(f4.windowTitle(), QString("视频文件搜索"));
        QVERIFY(!f4.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!f4.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(f4.Text1->text(), QString("*.rm"));
        QCOMPARE(f4.File1Pattern(), QString("*.rm"));
        QVERIFY(f4.Option1->isChecked());
        // Text1 is hidden, yet it holds the pattern that belongs to the chosen option.
        QVERIFY(!f4.Text1->isVisible());
        QCOMPARE(f4.Label2->text(), QString());
        QCOMPARE(f4.list3->Caption(), QString());

        fakeDrive(f4);
        // Option and result list are moved away from their defaults, so a reset by the second
        // "findfile" would show.
        f4.Option7->click();
        f4.CommandButton1->click();
        QCOMPARE(f4.resultCount(), 3);

        h->trigger("findfile");
        QCOMPARE(h->forms->loadedForm4(), &f4);
        QCOMPARE(f4.File1Pattern(), QString("*.*"));
        QVERIFY(f4.Option7->isChecked());
        QCOMPARE(f4.resultCount(), 3);

        f4.close();
        // The closed window is gone once the pending deletes have run. f4 must not be used after
        // this line.
        Harness::flushDeletes();
        QVERIFY(!h->forms->loadedForm4());
        Form4& again = openSearch();
        QCOMPARE(again.File1Pattern(), QString("*.rm"));
        QVERIFY(again.Option1->isChecked());
        QCOMPARE(again.resultCount(), 0);
        QCOMPARE(again.Label2->text(), QString());
    }

    // Positions and sizes are in twips, as x, y, width and height relative to the parent named in
    // the row. The text is compared as a frame's title, an option's caption or a button's tooltip;
    // for other kinds of control the empty text is not looked at.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::newRow("Frame1") << "Frame1"
                                << "Form4" << QRect(120, 120, 2535, 3975) << "搜索类型";
        QTest::newRow("Picture2") << "Picture2"
                                  << "Frame1" << QRect(120, 240, 615, 615) << "";
        QTest::newRow("Option1") << "Option1"
                                 << "Frame1" << QRect(720, 480, 1455, 300) << "扩展名为RM";
        QTest::newRow("Option2") << "Option2"
                                 << "Frame1" << QRect(720, 720, 1695, 300) << "扩展名为RMVB";
        QTest::newRow("Option3") << "Option3"
                                 << "Frame1" << QRect(720, 960, 1575, 255) << "扩展名为AVI";
        QTest::newRow("Option4") << "Option4"
                                 << "Frame1" << QRect(720, 1200, 1455, 255) << "扩展名为MPG";
        QTest::newRow("Option5") << "Option5"
                                 << "Frame1" << QRect(720, 1440, 1575, 255) << "扩展名为WMV";
        QTest::newRow("Option6") << "Option6"
                                 << "Frame1" << QRect(720, 1680, 1335, 300) << "扩展名为ASF";
        QTest::newRow("Option7") << "Option7"
                                 << "Frame1" << QRect(720, 1920, 1455, 255) << "所有文件";
        QTest::newRow("Frame2") << "Frame2"
                                << "Frame1" << QRect(240, 2400, 2055, 735) << "驱动器选择";
        QTest::newRow("Drive1") << "Drive1"
                                << "Frame2" << QRect(120, 240, 1785, 315) << "";
        // The numbers in the picture names do not follow their places: from left to right come
        // Picture3 at 360, Picture1 at 960 and Picture4 at 1560, holding the buttons 1, 2 and 3.
        QTest::newRow("Picture3") << "Picture3"
                                  << "Frame1" << QRect(360, 3360, 555, 430) << "";
        QTest::newRow("CommandButton1") << "CommandButton1"
                                        << "Picture3" << QRect(0, 0, 495, 375) << "确定搜索";
        QTest::newRow("Picture1") << "Picture1"
                                  << "Frame1" << QRect(960, 3360, 555, 430) << "";
        QTest::newRow("CommandButton2")
            << "CommandButton2"
            << "Picture1" << QRect(0, 0, 495, 375) << "保存搜索到的文件为播放列表";
        QTest::newRow("Picture4") << "Picture4"
                                  << "Frame1" << QRect(1560, 3360, 555, 430) << "";
        QTest::newRow("CommandButton3")
            << "CommandButton3"
            << "Picture4" << QRect(0, 0, 495, 375) << "保存为本地媒体库";
        QTest::newRow("Frame3") << "Frame3"
                                << "Form4" << QRect(2760, 120, -1, -1) << "搜索结果";
        QTest::newRow("list3") << "list3"
                               << "Frame3" << QRect(240, 255, 255, -1) << "";
        QTest::newRow("List2") << "List2"
                               << "Frame3" << QRect(480, 240, -1, -1) << "";
        QTest::newRow("Label2") << "Label2"
                                << "Form4" << QRect(2760, -1, 5415, 255) << "";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        Form4& f4 = openSearch();
        // Controls are looked up by object name, so renaming one in the window makes its row fail
        // here.
        auto* w = f4.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        // -1: a measure that the layout rule owns.
        if (twips.x() >= 0) QCOMPARE(w->x(), twipsToPixels(twips.x()));
        if (twips.y() >= 0) QCOMPARE(w->y(), twipsToPixels(twips.y()));
        if (twips.width() >= 0) QCOMPARE(w->width(), twipsToPixels(twips.width()));
        if (twips.height() >= 0) QCOMPARE(w->height(), twipsToPixels(twips.height()));
        if (auto* g = qobject_cast<QGroupBox*>(w)) QCOMPARE(g->title(), text);
        if (auto* b = qobject_cast<QRadioButton*>(w)) QCOMPARE(b->text(), text);
        // The three buttons share caption and colours, which leaves the tooltip as the text that
        // tells them apart.
        if (auto* b = qobject_cast<QToolButton*>(w)) {
            QCOMPARE(b->toolTip(), text);
            QCOMPARE(b->text(), QString("确定"));
            QCOMPARE(b->palette().color(QPalette::Button), QColor(0, 128, 0));
            QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
            QVERIFY(!b->icon().isNull());
        }
    }

    void colours_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("back");
        QTest::addColumn<QColor>("text");
        const QColor green(0, 128, 0), white(255, 255, 255), dark(0, 64, 0);
        QTest::newRow("Form4") << "Form4" << green << white;
        QTest::newRow("Frame1") << "Frame1" << green << white;
        QTest::newRow("Option4") << "Option4" << green << white;
        QTest::newRow("Drive1") << "Drive1" << dark << white;
        QTest::newRow("list3") << "list3" << dark << QColor(224, 224, 224);
        QTest::newRow("List2") << "List2" << green << white;
        QTest::newRow("Label2") << "Label2" << green << QColor(255, 255, 192);
    }
    void colours() {
        QFETCH(QString, name);
        QFETCH(QColor, back);
        QFETCH(QColor, text);
        Form4& f4 = openSearch();
        // findChild() looks through the descendants and does not return the window itself, so
        // Form4 needs its own case.
        QWidget* w = name == "Form4" ? &f4 : f4.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->palette().color(QPalette::Window), back);
        QCOMPARE(w->palette().color(QPalette::WindowText), text);
    }

    void patterns_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("1") << "Option1"
                           << "*.rm";
        QTest::newRow("2") << "Option2"
                           << "*.rmvb";
        QTest::newRow("3") << "Option3"
                           << "*.avi";
        QTest::newRow("4") << "Option4"
                           << "*.mpg";
        QTest::newRow("5") << "Option5"
                           << "*.wmv";
        QTest::newRow("6") << "Option6"
                           << "*.asf";
        QTest::newRow("7") << "Option7"
                           << "*.*";
    }
    void patterns() {
        QFETCH(QString, option);
        QFETCH(QString, pattern);
        Form4& f4 = openSearch();
        f4.Option6->click(); // start elsewhere, so every row sees a change
        f4.findChild<QRadioButton*>(option)->click();
        // The pattern is kept in two places, the hidden text box and the file filter, and a click
        // has to change both.
        QCOMPARE(f4.Text1->text(), pattern);
        QCOMPARE(f4.File1Pattern(), pattern);
    }

    void layoutKeepsTheMinimumAndFollowsTheSize() {
        Form4& f4 = openSearch();
        // Far below the minimum. The window grows back while events are handled, so the next check
        // waits for it and does not compare at once.
        f4.resize(50, 40);
        QTRY_VERIFY(f4.outerWidth() >= 6480 && f4.outerHeight() >= 4620);
        // The minimum is met in whole pixels, so the width may be a little above 6480 twips, but
        // by less than two pixels.
        QVERIFY(f4.outerWidth() < 6480 + 2 * TwipsPerPixel);
        const QPoint frame1 = f4.Frame1->pos();

        f4.resize(twipsToPixels(9000), twipsToPixels(7005));
        QTRY_COMPARE(f4.width(), twipsToPixels(9000));
        // The layout is worked out from the outer size, with the window's border and title bar,
        // whose thickness depends on the system. The expected values are therefore derived from
        // the measured size and not written as constants.
        const float w = f4.outerWidth(), hgt = f4.outerHeight();
        // Without any border the height would be 7005 and the width 9000, which makes Frame3 5990
        // wide and 6060 high, both lists 5760 high and puts Label2 at 120 + 6060 + 100 = 6280.
        QCOMPARE(f4.Frame3->height(), twipsToPixels(hgt - 945));
        QCOMPARE(f4.Frame3->width(), twipsToPixels(w - 3010));
        QCOMPARE(f4.List2->height(), twipsToPixels(hgt - 1245));
        QCOMPARE(f4.List2->width(), twipsToPixels(w - 3610));
        QCOMPARE(f4.list3->height(), twipsToPixels(hgt - 1245));
        QCOMPARE(f4.list3->width(), twipsToPixels(255));
        QCOMPARE(f4.Label2->y(), twipsToPixels(120 + hgt - 945 + 100));
        QCOMPARE(f4.Label2->width(), twipsToPixels(5415));
        // The left frame does not move or follow the size; the added room goes to the results.
        QCOMPARE(f4.Frame1->pos(), frame1);
    }

    // Three searches in one window: their results are added together in one sorted list, while the
    // numbers in list3 and SubDir belong to the latest search.
    void aSearchListsSortedAndPilesUp() {
        Form4& f4 = openSearch();
        const QString root = fixtureDrive(f4);
        f4.Option3->click();
        f4.CommandButton1->click();
        // Found breadth-first (B, z, a/x, c/y, a/sub/deep), listed in name order.
        const QStringList sorted = {root + "a/sub/deep.avi", root + "a/x.avi", root + "B.AVI",
                                    root + "c/y.AVI", root + "z.avi"};
        QCOMPARE(f4.results()->entries(), sorted);
        // The message box repeats the text of Label2, and one search shows it once.
        QCOMPARE(f4.list3->Caption(), numberLines(5));
        QCOMPARE(f4.Label2->text(), QString("共找到 5 个符合要求的文件"));
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, QString("共找到 5 个符合要求的文件"));
        QCOMPARE(h->messages->shown().at(0).title, QString("搜索结果"));
        // SubDir keeps the order of the walk, with a/sub after c because it lies one level deeper.
        // The result list sorts a/sub first.
        QCOMPARE(f4.SubDir(), QStringList({root + "a", root + "c", root + "a/sub"}));

        f4.Option4->click();
        f4.CommandButton1->click();
        QCOMPARE(f4.resultCount(), 6);
        // The new hit is sorted in among the old ones: after c/y.AVI at 3, since "avi" comes
        // before "mpg", and before z.avi. The total is 6, but list3 counts just this search's one
        // hit.
        QCOMPARE(f4.result(4), root + "c/y.mpg");
        QCOMPARE(f4.list3->Caption(), numberLines(1));

        f4.Option3->click();
        f4.CommandButton1->click();
        // Repeated hits are kept: 5 + 1 + 5 = 11, so the same path now stands at 0 and 1. The
        // message gives the total of 11, list3 the 5 of this search.
        QCOMPARE(f4.resultCount(), 11);
        QCOMPARE(f4.result(0), root + "a/sub/deep.avi");
        QCOMPARE(f4.result(1), root + "a/sub/deep.avi");
        QCOMPARE(f4.list3->Caption(), numberLines(5));
        QCOMPARE(h->messages->shown().back().text, QString("共找到 11 个符合要求的文件"));
    }

    // A search without hits still ends with its message, and list3 stays empty.
    void noMatchCountsZero() {
        Form4& f4 = openSearch();
        fixtureDrive(f4);
        f4.Option6->click();
        f4.CommandButton1->click();
        QCOMPARE(f4.Label2->text(), QString("共找到 0 个符合要求的文件"));
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, QString("共找到 0 个符合要求的文件"));
        QCOMPARE(f4.list3->Caption(), QString());
    }

    void aDriveThatIsNotReady() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        // Leaves three results in the list, which the failed search after it must not remove.
        f4.CommandButton1->click();
        h->messages->clear();
        // This folder is not created, so the real disk source set below cannot find the drive's
        // root.
        const QString gone = m_tmp.path() + "/media/Gone";
        f4.Drive1->setEntries({driveEntry(gone, "Stick")}, 0);
        f4.setFolderSource(std::make_unique<DirectorySource>());
        f4.CommandButton1->click();
        // Regression: the mount path was upper-cased, naming a folder that does not exist.
        QCOMPARE(f4.Label2->text(), "驱动器 " + gone + " [STICK] 未准备好！");
        // This failure is told in Label2 alone, with no message box. list3 is emptied for the new
        // search, while the results of the one before stay.
        QVERIFY(h->messages->shown().empty());
        QCOMPARE(f4.list3->Caption(), QString());
        QCOMPARE(f4.results()->entries(), QStringList({"/m/c.rm", "/m/d/a.rm", "/m/d/b.rm"}));
    }

    void aVolumeGoneHalfwayKeepsWhatWasFound() {
        Form4& f4 = openSearch();
        auto fake = std::make_unique<FakeFolders>();
        fake->folder("/m/", {"r.rm"});
        fake->folder("/m/a", {"a.rm"});
        fake->folder("/m/b", {"b.rm"});
        // The walk takes the root, then a, then b, so two files are found before the volume goes.
        fake->failing("/m/b", FailCode::DriveNotReady);
        f4.setFolderSource(std::move(fake));
        f4.Drive1->setEntries({driveEntry("/m", "cd")}, 0);
        f4.CommandButton1->click();
        // The label is shown in capitals, "cd" as [CD], but the mount path keeps its case because
        // it names a real folder.
        QCOMPARE(f4.Label2->text(), QString("驱动器 /m [CD] 未准备好！"));
        QCOMPARE(f4.results()->entries(), QStringList({"/m/a/a.rm", "/m/r.rm"}));
        // What was found before the break is numbered and sorted like the hits of a search that
        // ran to its end.
        QCOMPARE(f4.list3->Caption(), numberLines(2));
        QVERIFY(h->messages->shown().empty());
    }

    // Regression: an unreadable folder used to end the search silently.
    void anUnreadableFolderStillEndsWithTheCount() {
        Form4& f4 = openSearch();
        auto fake = std::make_unique<FakeFolders>();
        fake->folder("/m/", {"r.rm"});
        fake->folder("/m/a", {"a.rm"});
        fake->folder("/m/b", {"b.rm"});
        // General, where the test before this one uses DriveNotReady: the walk skips /m/a and goes
        // on to b. The count of 2 and the message box are those of a search that ran to its end.
        fake->failing("/m/a", FailCode::General);
        f4.setFolderSource(std::move(fake));
        f4.Drive1->setEntries({driveEntry("/m", {})}, 0);
        f4.CommandButton1->click();
        QCOMPARE(f4.results()->entries(), QStringList({"/m/b/b.rm", "/m/r.rm"}));
        QCOMPARE(f4.Label2->text(), QString("共找到 2 个符合要求的文件"));
        QCOMPARE(h->messages->shown().size(), size_t(1));
    }

    // Regression: reaching the list's limit used to end the search without a word.
    void theListLimitEndsTheSearchAndSaysSo() {
        Form4& f4 = openSearch();
        auto fake = std::make_unique<FakeFolders>();
        // One file here and 40 folders of 1000 make 40001 in all, more than the list holds.
        fake->folder("/m/", {"first.rm"});
        QStringList names;
        // Numbers are padded to four digits, and the folders' to two, so that name order is number
        // order. Otherwise f10 would sort before f2 and the last file taken would be hard to
        // predict.
        for (int i = 0; i < 1000; ++i)
            names << QString("f%1.rm").arg(i, 4, 10, QChar('0'));
        for (int d = 0; d < 40; ++d)
            fake->folder(QString("/m/d%1").arg(d, 2, 10, QChar('0')), names);
        f4.setFolderSource(std::move(fake));
        f4.Drive1->setEntries({driveEntry("/m", {})}, 0);
        f4.Option7->click();
        f4.CommandButton1->click();
        // The root's file and the folders d00 to d31 give 1 + 32 * 1000 = 32001. The remaining
        // 32767 - 32001 = 766 come from d32, that is f0000 to f0765.
        QCOMPARE(f4.resultCount(), MaxListEntries);
        QCOMPARE(f4.Label2->text(), QString("结果列表已满（最多 32767 个文件），搜索已停止！"));
        QVERIFY(h->messages->shown().empty());
        QCOMPARE(f4.list3->lineCount(), MaxListEntries);
        QVERIFY(f4.list3->Caption().endsWith("32767" + QString(QChar(13))));
        // The last one found was the 766th file of the 33rd folder.
        QVERIFY(f4.results()->entries().contains("/m/d32/f0765.rm"));
        QVERIFY(!f4.results()->entries().contains("/m/d32/f0766.rm"));

        // A full list refuses the next search's first hit at once.
        f4.CommandButton1->click();
        QCOMPARE(f4.resultCount(), MaxListEntries);
        // The numbers belong to this search, which added nothing, so they are gone although the
        // list is full.
        QCOMPARE(f4.list3->Caption(), QString());
    }

    void doubleClickPlaysAndAppendsWithoutMovingTheCurrentEntry() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        f4.CommandButton1->click();
        Form3& f3 = h->form3();
        // Fills the playlist before the double click, with one number line for each entry, and
        // makes the third entry the current one.
        for (const char* e : {"/p/1.rm", "/p/2.rm", "/p/3.rm"}) {
            f3.appendEntry(e);
            f3.appendNumberLine(1);
        }
        f3.setSelected(2, true);
        h->engine->setPositionValue(41.5);
        // Forgets the calls made so far, so the count of "Start" below covers the two double
        // clicks and nothing else.
        h->engine->clearCalls();

        f4.setList2ListIndex(1);
        // The handler is called directly, and twice on the same row: each call starts the file and
        // appends it again, so 3 entries become 5 with the last two equal.
        f4.List2_DblClick();
        f4.List2_DblClick();
        Form1& f1 = h->form1();
        QVERIFY(f1.isVisible());
        QCOMPARE(h->engine->MediaPath(), QString("/m/d/a.rm"));
        QCOMPARE(h->engine->callsStartingWith("Start").size(), 2);
        QCOMPARE(h->engine->replaySwitch(), 0);
        QCOMPARE(f3.count(), 5);
        QCOMPARE(f3.entry(3), QString("/m/d/a.rm"));
        QCOMPARE(f3.entry(4), QString("/m/d/a.rm"));
        // Entries added from the search window get ">." where a number would stand.
        QVERIFY(f3.numbering().endsWith(QString(">.") + QChar(13) + ">." + QChar(13)));
        // The current entry is still the third: playing from the results does not move the
        // playlist's own place.
        QCOMPARE(f3.ListIndex(), 2);
        QCOMPARE(f1.Slider1->Min(), 1);
        QVERIFY(!f1.Picture1->isVisible());
        QCOMPARE(f4.resultCount(), 3);
    }

    void doubleClickThroughTheList() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        f4.CommandButton1->click();
        f4.List2->scrollToTop();
        // visualRect() answers in coordinates of the viewport, so the mouse events go to the
        // viewport and not to the list itself.
        const QRect r = f4.List2->visualRect(f4.results()->index(2, 0));
        // The single click comes first, as it does with a real mouse. Row 2 is d/b.rm in the
        // sorted list.
        QTest::mouseClick(f4.List2->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(f4.List2->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(h->engine->MediaPath(), QString("/m/d/b.rm"));
        QCOMPARE(h->form3().entry(0), QString("/m/d/b.rm"));
    }

    void doubleClickSkipsWhatFails() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        f4.CommandButton1->click();
        // The player refuses the file. The steps after that must still run: the entry is appended,
        // its number line is added and the slider is set.
        h->engine->refuse(FakeEngine::Op::MediaPath);
        h->engine->setPositionValue(9.5);
        f4.setList2ListIndex(0);
        f4.List2_DblClick();
        QCOMPARE(h->form3().entry(0), QString("/m/c.rm"));
        QCOMPARE(h->form3().numbering(), QString(">.") + QChar(13));
        QCOMPARE(h->form1().Slider1->Min(), 1);
    }

    void doubleClickRecreatesAClosedPlaylistWindow() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        f4.CommandButton1->click();
        h->form3().appendEntry("/old.rm");
        // Closes the playlist window together with its entry /old.rm. The pending deletes have to
        // run before the double click, so that it finds no window and needs a new one.
        h->forms->unload(h->forms->loadedForm3());
        Harness::flushDeletes();
        f4.setList2ListIndex(2);
        f4.List2_DblClick();
        Form3& f3 = h->form3();
        // One entry, not two: the new window starts empty and does not take over the old contents.
        QCOMPARE(f3.count(), 1);
        QCOMPARE(f3.entry(0), QString("/m/d/b.rm"));
        QCOMPARE(f3.numbering(), QString(">.") + QChar(13));
    }

    void doubleClickOnAnEmptyListDoesNothing() {
        Form4& f4 = openSearch();
        h->engine->clearCalls();
        // Nothing was searched, so no row is chosen. The handler must neither call the player nor
        // append an empty entry.
        f4.List2_DblClick();
        QVERIFY(h->engine->calls().isEmpty());
        QCOMPARE(h->form3().count(), 0);
    }

    void savingTheResultsAsAPlaylist() {
        Form4& f4 = openSearch();
        const QString root = fixtureDrive(f4);
        f4.Option3->click();
        f4.CommandButton1->click();
        const QString file = m_tmp.path() + "/saved";
        QFile::remove(file);
        touch(file + ".mvk"); // a name typed without extension gets none added
        // One answer is prepared, for the first save. The second save further down finds none,
        // which counts as a cancel.
        h->dialogs->answer({file});
        f4.CommandButton2->click();
        QCOMPARE(h->dialogs->requests().size(), size_t(1));
        const DialogRequest& req = h->dialogs->requests().at(0);
        QCOMPARE(req.kind, DialogRequest::Kind::Save);
        QCOMPARE(req.filter, QString("播放列表（*.mvk）|*.mvk"));
        QCOMPARE(req.title, QString());
        QByteArray expected;
        // The file holds one path to a line in the order of the list, and the last line ends in CR
        // LF as well.
        for (const QString& e : f4.results()->entries())
            expected += e.toUtf8() + "\r\n"; // the fixture's paths are ASCII
        QCOMPARE(readAll(file), expected);
        // Still empty: had an extension been added to the typed name, the list would have landed
        // in this file.
        QCOMPARE(readAll(file + ".mvk"), QByteArray());
        QVERIFY(h->messages->shown().size() == 1); // only the search's count

        // The next save offers the name chosen before; a cancel writes nothing.
        QVERIFY(QFile::remove(file));
        f4.CommandButton2->click();
        QCOMPARE(h->dialogs->requests().at(1).fileName, file);
        QVERIFY(!QFile::exists(file));
        // Neither the save nor the cancelled one changes the result list.
        QCOMPARE(f4.resultCount(), 5);
        QCOMPARE(f4.results()->entries().first(), root + "a/sub/deep.avi");
    }

    void savingReplacesAnExistingFileAndWritesCodePageText() {
        Form4& f4 = openSearch();
        auto fake = std::make_unique<FakeFolders>();
        fake->folder("/媒体/", {"电影 第二集.rm", "b.rm"});
        f4.setFolderSource(std::move(fake));
        f4.Drive1->setEntries({driveEntry("/媒体", {})}, 0);
        f4.CommandButton1->click();
        const QString file = m_tmp.path() + "/old.mvk";
        {
            // The old content is 41 bytes and the new one 34, so writing over it without
            // shortening the file would leave 7 old bytes at the end.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("a much longer old content\r\nthat must go\r\n");
        }
        h->dialogs->answer({file});
        // Lines are written in list order, so b.rm comes first although the fake names it second.
        // The Chinese characters take two bytes each here, where UTF-8 would take three.
        f4.CommandButton2->click();
        // GB18030: 媒体 = C3BD CCE5, 电影 = B5E7 D3B0, 第二集 = B5DA B6FE BCAF.
        QCOMPARE(readAll(file).toHex(), QByteArray("2f"
                                                   "c3bdcce5"
                                                   "2f"
                                                   "622e726d"
                                                   "0d0a"
                                                   "2f"
                                                   "c3bdcce5"
                                                   "2f"
                                                   "b5e7d3b0"
                                                   "20"
                                                   "b5dab6febcaf"
                                                   "2e726d"
                                                   "0d0a"));
    }

    void savingAnEmptyListLeavesAnEmptyFile() {
        Form4& f4 = openSearch();
        const QString file = m_tmp.path() + "/empty.mvk";
        touch(file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x\r\n");
        // Closed by hand because f lives to the end of the test; the old bytes must be in the file
        // before the save replaces them.
        f.close();
        h->dialogs->answer({file});
        f4.CommandButton2->click();
        // An empty list is saved like any other and leaves no old line behind.
        QCOMPARE(readAll(file), QByteArray());
    }

    // Regression: a failed save used to pass without a word.
    void aSaveThatFailsSaysSoAndKeepsTheOldFile() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        f4.CommandButton1->click();
        h->messages->clear();
        // The folder does not exist and is not made for the save, so the file cannot be created.
        h->dialogs->answer({m_tmp.path() + "/no/such/folder/list.mvk"});
        f4.CommandButton2->click();
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, QString("无法保存播放列表，原有文件未被改动。"));
        QCOMPARE(h->messages->shown().at(0).title, QString("错误"));
        // The results stay after the failure, so the user can save them again elsewhere.
        QCOMPARE(f4.resultCount(), 3);
    }

    void theLocalMediaLibraryIsReplaced() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        f4.CommandButton1->click();
        h->messages->clear();
        // The library is a fixed file in the program's folder, so CommandButton3 needs no answer
        // from a file dialog.
        const QString library = h->programDir.path() + "/playlist.mvk";
        {
            QFile f(library);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("/old/one.rm\r\n/old/two.rm\r\n/old/three.rm\r\n");
        }
        h->form3().appendEntry("/open/in/playlist.rm");
        f4.CommandButton3->click();
        // The library now holds exactly the results: the three old lines are gone, and the entry
        // of the open playlist has not been mixed in.
        QCOMPARE(readAll(library), QByteArray("/m/c.rm\r\n/m/d/a.rm\r\n/m/d/b.rm\r\n"));
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, QString("已经更新本地媒体库..."));
        QCOMPARE(h->messages->shown().at(0).title, QString("更新..."));
        QCOMPARE(h->form3().count(), 1); // the open playlist is not touched
    }

    void anEmptyResultListEmptiesTheLibrary() {
        Form4& f4 = openSearch();
        const QString library = h->programDir.path() + "/playlist.mvk";
        {
            QFile f(library);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("/old/one.rm\r\n");
        }
        // No search was made, yet the library is still written: an empty result list empties it
        // and is reported as an update.
        f4.CommandButton3->click();
        QCOMPARE(readAll(library), QByteArray());
        QCOMPARE(h->messages->shown().back().text, QString("已经更新本地媒体库..."));
    }

    // Regression: "已经更新本地媒体库..." used to be shown when nothing was written.
    void aLibraryThatCannotBeWrittenIsNotClaimedUpdated() {
        Form4& f4 = openSearch();
        fakeDrive(f4);
        f4.CommandButton1->click();
        h->messages->clear();
        // A folder standing where the library file should be cannot be replaced.
        const QString library = h->programDir.path() + "/playlist.mvk";
        // The subfolder keeps the library folder from being empty, so it cannot be removed as an
        // empty one could be to make way for the file.
        QVERIFY(QDir().mkpath(library + "/keep"));
        f4.CommandButton3->click();
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text,
                 QString("无法更新本地媒体库，原有媒体库未被改动。"));
        QCOMPARE(h->messages->shown().at(0).title, QString("错误"));
        // The subfolder is still there, which bears out the message that nothing was changed.
        QVERIFY(QFileInfo(library + "/keep").isDir());
    }
};

// Makes a main() with a QApplication, which the widgets need; the walk tests do without one.
QTEST_MAIN(TestForm4)
#include "test_form4.moc"
