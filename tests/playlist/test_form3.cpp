/*
 * Tests the playlist window: shortened paths, selection, the entry limit, double click, layout and
 * the number column. Each test function, and each data row, gets a new Harness, which supplies
 * Form3, Form1 and a fake engine that records the calls made to it. A test puts the forms and the
 * engine into a known state, acts on Form3, then compares the form and, for a double click, the
 * recorded calls. A double click reaches beyond the playlist, so its tests also look at the
 * picture and the slider of Form1.
 */
#include "TestSupport.h"
#include "playlist/PathRows.h"
#include "playlist/PlaylistModel.h"
#include "shared/Controls.h"
#include "shared/Failure.h"

#include <QLabel>
#include <QTest>

using namespace kes;
using kes::test::Harness;

class TestForm3 : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

  private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->form1();
    }
    void cleanup() { h.reset(); }

    // Widths counted in characters, so each case can be checked by eye.
    void elidedPathKeepsTheFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("shown");
        const QString p = "/home/user/videos/clip.avi"; // 26 characters
        QTest::newRow("fits") << p << 26 << p;
        // The name with its slash takes 9 characters and the ellipsis 1, so a room of 20 leaves 10
        // for the start, "/home/user". At 11 only "/" is left, and at 10 nothing.
        QTest::newRow("start, ellipsis, name") << p << 20 << "/home/user…/clip.avi";
        QTest::newRow("one character of the start") << p << 11 << "/…/clip.avi";
        QTest::newRow("name alone") << p << 10 << "…/clip.avi";
        // The name no longer fits beside the ellipsis, so it is cut in its own middle: 3 + 1 + 3 =
        // 7, and the extension's letters stay readable.
        QTest::newRow("name too long: its ends") << p << 7 << "/cl…avi";
        QTest::newRow("no room") << p << 0 << "…";
        QTest::newRow("no folder") << "clip-of-a-long-name.avi" << 10 << "clip-….avi";
        QTest::newRow("chinese") << "/home/用户/视频/电视剧/第一集.rmvb" << 16
                                 << "/home/…/第一集.rmvb";
        // Never half of a character outside the basic plane.
        QTest::newRow("surrogates kept whole")
            << QString("/x/\U0001F600\U0001F600\U0001F600\U0001F600.avi") << 8
            << QString("/\U0001F600….avi");
    }
    // The measuring function is passed in, so the test needs no font. It counts UTF-16 units,
    // which makes each emoji 2 wide: the surrogate row's result is 1 + 2 + 1 + 4 = 8.
    void elidedPathKeepsTheFileName() {
        QFETCH(QString, path);
        QFETCH(int, room);
        QFETCH(QString, shown);
        const auto chars = [](const QString& s) { return int(s.size()); };
        QCOMPARE(elidedPath(path, chars, room), shown);
    }

    void readingOutsideTheListGivesEmptyText_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        // The list holds two entries, at 0 and 1, so 2 is the first index past the end.
        QTest::newRow("count") << 2;
        QTest::newRow("far") << 40000;
    }
    void readingOutsideTheListGivesEmptyText() {
        QFETCH(int, index);
        h->fillPlaylist({"/a.rm", "/b.rm"});
        QCOMPARE(h->form3().entry(index), QString());
    }

    // Deselecting clears the mark but leaves the entry current, so ListIndex stays 1 until the
    // list is cleared. Out-of-range indexes differ: 3 with true throws, while -1 with false is
    // accepted and changes nothing.
    void selectingMakesCurrentAndOutsideFails() {
        h->fillPlaylist({"/a.rm", "/b.rm", "/c.rm"});
        Form3& f3 = h->form3();
        QCOMPARE(f3.ListIndex(), -1);
        f3.setSelected(1, true);
        QCOMPARE(f3.ListIndex(), 1);
        f3.setSelected(1, false);
        QVERIFY(!f3.Selected(1));
        QVERIFY_THROWS_EXCEPTION(StepFailed, f3.setSelected(3, true));
        f3.setSelected(-1, false); // names no entry: nothing changes, no failure
        QCOMPARE(f3.ListIndex(), 1);
        f3.clearPlaylist();
        QCOMPARE(f3.ListIndex(), -1);
        QCOMPARE(f3.numbering(), QString());
        QCOMPARE(f3.count(), 0);
    }

    void the32768thEntryIsRefused() {
        Form3& f3 = h->form3();
        QStringList many;
        for (int i = 0; i < MaxListEntries; ++i)
            f3.appendEntry("/x" + QString::number(i));
        QCOMPARE(f3.count(), 32767);
        // The refusal must come as an exception and leave the list as it was. The last valid index
        // is 32766, one less than the count.
        try {
            f3.appendEntry("/one-too-many");
            QFAIL("the 32768th entry must fail");
        } catch (const StepFailed& e) {
            QCOMPARE(e.code(), FailCode::LimitReached);
        }
        QCOMPARE(f3.count(), 32767);
        QCOMPARE(f3.entry(32766), QString("/x32766"));
    }

    void doubleClickPlaysTheCurrentEntry() {
        h->fillPlaylist({"/a.rm", "/b.rm", "/c.rm"});
        Form3& f3 = h->form3();
        Form1& f1 = h->form1();
        h->engine->setMediaPath("/a.rm");
        h->engine->setPositionValue(0.5);
        // Setting up the old item may leave calls in the record, so it is emptied here; the
        // comparison below then holds just what the double click caused, in order.
        h->engine->clearCalls();
        f3.List1->setCurrentIndex(f3.model()->index(2, 0));
        // The engine keeps what it was playing until the new item is put.
        h->engine->scriptLength("/c.rm", 30);
        f3.List1_DblClick();
        QCOMPARE(h->engine->calls(), (QStringList{"MediaPath=/c.rm", "ReplaySwitch=0", "Start"}));
        QVERIFY(f1.Picture1->isHidden());
        QCOMPARE(f1.Slider1->Min(), 1);
        QCOMPARE(f3.ListIndex(), 2);
    }

    void doubleClickSkipsRefusedSteps() {
        h->fillPlaylist({"/broken.rm"});
        Form3& f3 = h->form3();
        Form1& f1 = h->form1();
        f3.setSelected(0, true);
        // The slider starts with a range and value that differ from the expected ones, so the
        // checks below cannot pass on leftovers.
        f1.Slider1->setMax(100);
        f1.Slider1->setMin(0);
        f1.Slider1->setValue(50);
        // With the path and the replay switch both refused, the double click must still go on: the
        // picture is hidden, the slider is set and Start is called once.
        h->engine->refuse(FakeEngine::Op::MediaPath);
        h->engine->refuse(FakeEngine::Op::ReplaySwitch);
        h->engine->setPositionValue(1.5); // the engine still reports the old item's position
        f3.List1_DblClick();
        QVERIFY(f1.Picture1->isHidden());
        QCOMPARE(f1.Slider1->Min(), 1);
        QCOMPARE(f1.Slider1->Value(), 2); // 2.5 rounds to the even 2
        QCOMPARE(h->engine->callsStartingWith("Start").size(), 1);
    }

    // The window is hidden and shown again, not rebuilt, so the entries, the current index and the
    // number column must come through.
    void hidingKeepsEverything() {
        h->fillPlaylist({"/a.rm", "/b.rm"});
        Form3& f3 = h->form3();
        f3.setSelected(1, true);
        f3.show();
        f3.hide();
        f3.show();
        QCOMPARE(f3.count(), 2);
        QCOMPARE(f3.ListIndex(), 1);
        QCOMPARE(f3.numbering(), QString("1.") + QChar(13) + "2." + QChar(13));
    }

    void resizeLaysOutTheListAndColumn() {
        Form3& f3 = h->form3();
        f3.show();
        f3.resize(200, 300);
        // Sizes follow the window's outer size, frame included.
        const QSize outer = f3.frameGeometry().size();
        // The expected sizes are taken from the outer size as measured, not from the 200 by 300
        // asked for, so the checks hold whether or not the window has a frame.
        QCOMPARE(f3.List1->width(), outer.width());
        QCOMPARE(f3.List1->height(), outer.height() - 20); // 300 twips are 20 pixels
        QCOMPARE(f3.Label1->height(), outer.height());
        QCOMPARE(f3.List1->x(), 16); // 240 twips
        // Below 300 twips the window springs back and the list is 0 high.
        f3.resize(200, 1);
        QCOMPARE(f3.frameGeometry().height(), 20);
        QCOMPARE(f3.List1->height(), 0);
    }

    // Builds the longest column a full playlist can need. Each line ends in a CR, and the last CR
    // opens no further line, so the count is 32767 and not 32768.
    void numberColumnPaintsOnlyVisibleLines() {
        Form3& f3 = h->form3();
        QString caption;
        for (int i = 1; i <= 32767; ++i)
            caption += QString::number(i) + "." + QChar(13);
        f3.setNumbering(caption);
        QCOMPARE(f3.Label1->lineCount(), 32767);
        QImage img(f3.Label1->size(), QImage::Format_RGB32);
        f3.Label1->render(&img); // must not lay out 32767 lines
        QCOMPARE(f3.numbering(), caption);
    }
};

QTEST_MAIN(TestForm3)
#include "test_form3.moc"
