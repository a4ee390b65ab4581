#include "TestSupport.h"
#include "player/openfile.h"
#include "shared/Controls.h"
#include "shared/Failure.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace kes;
using kes::test::Harness;

namespace {
const QChar NUL(0);
// Number lines end with a bare carriage return, the last one included, so two entries read "1." CR
// "2." CR.
const QChar CR(13);
} // namespace

class TestOpenFile : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;
    // Shared by all tests of the class. filePath() only builds a path, so the media files named
    // through it do not exist on disk.
    QTemporaryDir media;
    // Taken when the object is built, before any test can change the working folder.
    QString startFolder = QDir::currentPath();

  private slots:
    void init() {
        // One test moves the process into a deep folder. Without this step the tests after it
        // would run there too, and the harness would be built there.
        QDir::setCurrent(startFolder);
        h = std::make_unique<Harness>();
        h->form1();
    }
    void cleanup() { h.reset(); }

    // The folder is given without a closing separator and must come back with exactly one:
    // "/movies" becomes "/movies/", but "/" stays "/".
    void splitSelection_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expectFolder");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one file") << "/movies/a.rm"
                                  << "/movies"
                                  << "/movies/" << QStringList{"a.rm"};
        QTest::newRow("root folder") << "/a.rm"
                                     << "/"
                                     << "/" << QStringList{"a.rm"};
        QTest::newRow("several files") << QString("/movies") + NUL + "a.rm" + NUL + "b.avi"
                                       << "/movies"
                                       << "/movies/" << QStringList{"a.rm", "b.avi"};
        QTest::newRow("several in root") << QString("/") + NUL + "a.rm" + NUL + "b.avi"
                                         << "/"
                                         << "/" << QStringList{"a.rm", "b.avi"};
        // A closing separator opens one more name, so this selection counts two, the second of
        // them empty.
        QTest::newRow("trailing NUL") << QString("/m") + NUL + "a.rm" + NUL << "/m"
                                      << "/m/" << QStringList{"a.rm", ""};
        QTest::newRow("chinese and spaces") << "/电影 库/第一集 a.rmvb"
                                            << "/电影 库"
                                            << "/电影 库/" << QStringList{"第一集 a.rmvb"};
    }
    void splitSelection() {
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        QFETCH(QString, expectFolder);
        QFETCH(QStringList, names);
        // The qualifier is needed because the test slot of the same name hides the free function
        // inside this class.
        const FileSelection sel = kes::splitSelection(fileName, folder);
        QCOMPARE(sel.Count, names.size());
        QCOMPARE(sel.Folder, expectFolder);
        QCOMPARE(sel.Names.mid(1), names);
        QCOMPARE(sel.Names.at(0), QString());
    }

    // SplitSelection, with a capital S, wraps the split with error handling: it reports the
    // failure in the message box it is given and returns an empty selection instead of throwing.
    void splitFailureShowsTheMessageAndReturnsNothing() {
        // The folder is longer than the name below.
        const FileSelection sel = SplitSelection("/a", media.path(), *h->messages);
        QCOMPARE(sel.Count, 0);
        QVERIFY(sel.Folder.isEmpty());
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown()[0].text, QString("函数执行出现异常，文件打开错误！"));
        QCOMPARE(h->messages->shown()[0].title, QString("文件打开错误！"));
        QCOMPARE(h->messages->shown()[0].icon, MsgIcon::Critical);
    }

    void openFillsNumbersAndPlaysTheFirst() {
        // The length has to be scripted before the command runs, because the slider's range is
        // taken from it while the item is being opened.
        h->engine->scriptLength(media.filePath("a.rm"), 10.5);
        h->dialogs->answer(
            {media.filePath("a.rm"), media.filePath("b.avi"), media.filePath("c.mpg")});
        h->trigger("open");
        Form3& f3 = h->form3();
        QCOMPARE(f3.count(), 3);
        QCOMPARE(f3.entry(0), media.filePath("a.rm"));
        QCOMPARE(f3.entry(2), media.filePath("c.mpg"));
        QCOMPARE(f3.numbering(), QString("1.") + CR + "2." + CR + "3." + CR);
        QCOMPARE(f3.ListIndex(), 0);
        QVERIFY(f3.Selected(0));

        // Handed over and started twice: once by the command, once by PlaySelected.
        QCOMPARE(h->engine->callsStartingWith("MediaPath="),
                 QStringList(2, "MediaPath=" + media.filePath("a.rm")));
        QCOMPARE(h->engine->startCount(), 2);
        QCOMPARE(h->engine->replaySwitch(), 0);
        Form1& f1 = h->form1();
        // isVisible is also false while the window itself is not shown, so isHidden is the part
        // that proves the logo was put away.
        QVERIFY(!f1.Picture1->isVisible() && f1.Picture1->isHidden());
        // Halves go to the even neighbour, so ordinary rounding, which gives 11, would fail here.
        QCOMPARE(f1.Slider1->Max(), 10); // 10.5 rounds to the even 10
        QCOMPARE(f1.Slider1->Min(), 1);
        QCOMPARE(f1.Slider1->Value(), 1);
        // The label holds only the last 15 characters of the path, after the dots.
        QCOMPARE(f1.Label1->text(), "节目:..." + media.filePath("a.rm").right(15));

        const DialogRequest& req = h->dialogs->requests().back();
        QCOMPARE(req.title, QString("选择文件"));
        QCOMPARE(req.filter, QString("全部文件(*.*)|*.*"));
        QVERIFY(req.multiSelect);
        QVERIFY(f1.Cd1->CancelError);
        QCOMPARE(f1.Cd1->MaxFileSize, std::int16_t(32767));
        QCOMPARE(f1.Cd1->Flags, 1573380);
        // The dialog's file name is emptied again after use, so the next open does not start with
        // the old selection.
        QCOMPARE(f1.Cd1->FileName, QString());
    }

    // The root folder already ends in a separator; adding another would list "//a.rm".
    void oneFileInTheRootHasNoDoubledSeparator() {
        h->dialogs->answer({"/a.rm"});
        h->trigger("open");
        QCOMPARE(h->form3().entry(0), QString("/a.rm"));
        QCOMPARE(h->form3().numbering(), QString("1.") + CR);
    }

    void cancelWithAnItemPlayingLeavesItPlaying() {
        h->dialogs->answer({media.filePath("a.rm"), media.filePath("b.rm")});
        h->trigger("open");
        // Drops the calls of the first open, so the empty log below speaks for the cancelled one
        // alone.
        h->engine->clearCalls();
        h->dialogs->cancel();
        h->trigger("open");
        // The cancelled open still empties the playlist and its numbers and brings the logo back.
        // Only the engine is spared, so the item keeps playing without an entry in the list.
        QCOMPARE(h->form3().count(), 0);
        QCOMPARE(h->form3().numbering(), QString());
        QVERIFY(!h->form1().Picture1->isHidden());
        QVERIFY(h->engine->calls().isEmpty()); // the engine is not touched
        QCOMPARE(h->engine->MediaPath(), media.filePath("a.rm"));
        QVERIFY(h->messages->shown().empty());
    }

    void aFailingSplitGoesOnWithAnEmptyPlaylist() {
        // A dialog that answers a name without its folder: the folder, the program's
        // own, is longer than the name, so it cannot be split off.
        const QString deep = media.filePath("a-folder-whose-name-is-long-enough");
        // The folder must really exist, since the process cannot move into a missing one.
        QVERIFY(QDir().mkpath(deep));
        QDir::setCurrent(deep);
        // Gives the engine an item beforehand, so that starting it without a new path can be told
        // from having nothing to play.
        h->engine->setMediaPath("/old.rm");
        h->engine->clearCalls();
        h->dialogs->answer({"z"});
        h->trigger("open");
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->form3().count(), 0);
        QVERIFY(h->form1().Picture1->isHidden());
        // No entry to hand over: the old item keeps its place and is started again.
        QVERIFY(h->engine->callsStartingWith("MediaPath=").isEmpty());
        // Both starts of a normal open still happen, one by the command and one by PlaySelected,
        // although there is no entry.
        QCOMPARE(h->engine->startCount(), 2);
    }

    // One file over the limit, and the open command keeps none of them. This differs from
    // playFiles, which keeps the 32767 entries that fit.
    void moreThan32767EntriesFailsWithTheLogoShown() {
        QStringList files;
        for (int i = 0; i < 32768; ++i)
            files << media.filePath(QString::number(i));
        h->dialogs->answer(files);
        h->trigger("open");
        QCOMPARE(h->form3().count(), 0);
        QVERIFY(!h->form1().Picture1->isHidden());
        QCOMPARE(h->engine->startCount(), 0);
    }

    // The other side of the same limit: the last allowed entry gets its number line, and the open
    // runs through to its usual two starts.
    void exactly32767EntriesFit() {
        QStringList files;
        for (int i = 0; i < 32767; ++i)
            files << media.filePath(QString::number(i));
        h->dialogs->answer(files);
        h->trigger("open");
        QCOMPARE(h->form3().count(), 32767);
        QVERIFY(h->form3().numbering().endsWith(QString("32767.") + CR));
        QCOMPARE(h->engine->startCount(), 2);
    }

    // The maximum is the length plus 3, rounded with halves to the even neighbour: 9.5 + 3 = 12.5
    // gives 12, 10.5 + 3 = 13.5 gives 14. The two rows together rule out rounding always up or
    // always down.
    void sliderScrollRoundsLengthPlusThree_data() {
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("max");
        QTest::newRow("9.5") << 9.5 << 12;
        QTest::newRow("10.5") << 10.5 << 14;
        QTest::newRow("nothing loaded") << 0.0 << 3;
    }
    void sliderScrollRoundsLengthPlusThree() {
        QFETCH(double, length);
        QFETCH(int, max);
        Form1& f1 = h->form1();
        h->engine->setLength(length);
        f1.Slider1->setMin(1);
        // The range is widened before the value is set, since a slider clamps its value to the
        // range it has.
        f1.Slider1->setMax(100);
        f1.Slider1->setValue(2);
        h->engine->clearCalls();
        f1.Slider1_Scroll();
        QCOMPARE(f1.Slider1->Max(), max);
        QCOMPARE(f1.Slider1->Min(), 1);
        // The scroll hands the slider's value to the engine as the position, in one call and with
        // nothing else.
        QCOMPARE(h->engine->calls(), QStringList{"Position=2"});
    }

    void userMovingTheSliderSeeks() {
        Form1& f1 = h->form1();
        h->engine->setMediaPath("/a.rm");
        h->engine->setLength(100);
        f1.Slider1->setMin(1);
        f1.Slider1->setMax(103);
        h->engine->clearCalls();
        // triggerAction goes the way of a user's page step, which setValue does not, so it has to
        // lead to a seek.
        f1.Slider1->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(h->engine->callsStartingWith("Position="),
                 QStringList{"Position=" + QString::number(f1.Slider1->Value())});
        // Makes sure that the slider moved; had it stayed at 1, a seek to 1 would also have
        // matched the comparison above.
        QVERIFY(f1.Slider1->Value() > 1);
        // Values put by the program raise no Scroll.
        h->engine->clearCalls();
        f1.Slider1->setValue(50);
        QVERIFY(h->engine->calls().isEmpty());
    }
};

QTEST_MAIN(TestOpenFile)
#include "test_openfile.moc"
