// The open command and the player's file lists take a whole selection at once: split in
// one pass, added with one insertion, numbered with one caption change.

#include "TestSupport.h"
#include "player/openfile.h"
#include "playlist/PlaylistModel.h"
#include "shared/Failure.h"
#include "shared/Limits.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace kes;
using kes::test::Harness;
using kes::test::playlistNumbers;

namespace {
// A QChar, because a "\0" literal appended to a QString would count as an empty C string and add
// nothing.
const QChar NUL(0);

// Both ends are included, and a range that runs backwards gives an empty list: numbered("/old/",
// 1, 0) is how the row with nothing in the list beforehand gets its empty start.
QStringList numbered(const QString& prefix, int from, int to) {
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << prefix + QString::number(i);
    return out;
}
} // namespace

class TestBulkOpen : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

  private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->form1();
    }
    // Destroys the harness before the next init, which would otherwise build its new one while the
    // old one still lives.
    void cleanup() { h.reset(); }

    // The expected names pin down the edges of the split: an empty name is kept and counted, never
    // dropped, so the names stay in step with the separators.
    void splitSelectionOddResults_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("names");
        // Nothing follows the separator, yet that is one empty name and not a selection of none.
        QTest::newRow("only a NUL") << QString("/m") + NUL << "/m" << QStringList{""};
        QTest::newRow("empty names between") << QString("/m") + NUL + "a" + NUL + NUL + "b"
                                             << "/m" << QStringList{"a", "", "b"};
        QTest::newRow("name as long as the folder") << "/m"
                                                    << "/m" << QStringList{""};
        // The folder comes off by its length even where no separator follows: "/ma.rm" less the 2
        // characters of "/m" leaves "a.rm".
        QTest::newRow("no separator after the folder") << "/ma.rm"
                                                       << "/m" << QStringList{"a.rm"};
        // The combining accent and the emoji take more than one UTF-16 unit for what looks like
        // one character, so a cut or normalisation at the wrong place would show.
        QTest::newRow("unicode") << QString("/电影") + NUL + "第一集.rm" + NUL + "e\u0301😀 x.avi"
                                 << "/电影" << QStringList{"第一集.rm", "e\u0301😀 x.avi"};
    }
    void splitSelectionOddResults() {
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        const FileSelection sel = kes::splitSelection(fileName, folder);
        QCOMPARE(sel.Count, names.size());
        // Names is counted from 1: slot 0 is an empty filler, so the list is one longer than Count
        // and the real names start at mid(1).
        QCOMPARE(sel.Names.size(), names.size() + 1);
        QCOMPARE(sel.Names.at(0), QString());
        QCOMPARE(sel.Names.mid(1), names);
    }

    // Guards the whole road from the dialog to the list: joined, split and put together
    // again, every path must come out as the dialog gave it, numbered 1 to n.
    void openAddsEveryChosenFile_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("one") << QStringList{"/v/a.rm"} << QStringList{"/v/a.rm"};
        QTest::newRow("several in the root")
            << QStringList{"/a.rm", "/b.avi"} << QStringList{"/a.rm", "/b.avi"};
        // The blanks around " b .avi " belong to the name, so trimming anywhere on the way would
        // break this row.
        const QStringList odd{"/电影 库/第一集 a.rmvb", "/电影 库/ b .avi ", "/电影 库/e\u0301😀"};
        QTest::newRow("spaces and unicode") << odd << odd;
        // A selection carries one folder, that of its first file, so "/n/b.rm" is listed as
        // "/m/b.rm".
        QTest::newRow("other folders")
            << QStringList{"/m/a.rm", "/n/b.rm"} << QStringList{"/m/a.rm", "/m/b.rm"};
        const QStringList many = numbered("/v/第", 1, 3000);
        QTest::newRow("3000") << many << many;
    }
    void openAddsEveryChosenFile() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, entries);
        // Attached before the command runs, so that a list filled row by row would be caught: 3000
        // files must still give a single signal.
        QSignalSpy inserted(h->form3().model(), &QAbstractItemModel::rowsInserted);
        h->dialogs->answer(files);
        h->trigger("open");
        Form3& f3 = h->form3();
        QCOMPARE(f3.model()->entries(), entries);
        QCOMPARE(f3.numbering(), playlistNumbers(1, int(entries.size())));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(h->form1().Cd1->FileName, QString());
        QCOMPARE(f3.ListIndex(), 0);
    }

    // Guards the limit met halfway through one insertion: the entries that fit are added,
    // the number line of the first one left out is there too, and the step fails.
    void limitReachedMidway_data() {
        // The list holds 32767 entries. From 32760, adding 10 fits 7, and the number line of the
        // eighth is written before the step fails, so lines is added + 1 in the failing rows and
        // equal to added in the one that fits.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("adding");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("lines");
        QTest::newRow("fits exactly") << 32760 << 7 << 7 << 7;
        QTest::newRow("full midway") << 32760 << 10 << 7 << 8;
        QTest::newRow("already full") << 32767 << 3 << 0 << 1;
        QTest::newRow("one selection too many") << 0 << 32768 << 32767 << 32768;
    }
    void limitReachedMidway() {
        QFETCH(int, before);
        QFETCH(int, adding);
        QFETCH(int, added);
        QFETCH(int, lines);
        Form3& f3 = h->form3();
        // The old entries go in before the spy is attached, so only the insertion under test is
        // counted.
        f3.appendEntries(numbered("/old/", 1, before));
        f3.setNumbering(playlistNumbers(1, before));
        QSignalSpy inserted(f3.model(), &QAbstractItemModel::rowsInserted);
        const QStringList paths = numbered("/new/", 1, adding);
        // Starts as a code other than the expected one, so the comparison below can pass only if
        // the exception supplied LimitReached.
        FailCode code = FailCode::General;
        bool failed = false;
        try {
            f3.appendNumbered(paths, before + 1);
        } catch (const StepFailed& e) {
            failed = true;
            code = e.code();
        }
        QCOMPARE(failed, added < adding);
        if (failed) QCOMPARE(code, FailCode::LimitReached);
        QCOMPARE(f3.count(), before + added);
        if (before) QCOMPARE(f3.entry(before - 1), "/old/" + QString::number(before));
        if (added) {
            QCOMPARE(f3.entry(before), QString("/new/1"));
            QCOMPARE(f3.entry(before + added - 1), "/new/" + QString::number(added));
        }
        QCOMPARE(f3.numbering(), playlistNumbers(1, before + lines));
        // When nothing fits, no insertion may be announced at all, not even an empty one.
        QCOMPARE(inserted.size(), added ? 1 : 0);
        if (added) {
            // Arguments 1 and 2 of rowsInserted are the first and last new row, both included:
            // 32760 and 32766 for "full midway".
            QCOMPARE(inserted.at(0).at(1).toInt(), before);
            QCOMPARE(inserted.at(0).at(2).toInt(), before + added - 1);
        }
    }

    // Unlike the step tested above, playFiles lets no exception out. The logo is hidden first, so
    // finding it shown afterwards proves that the failure brought it back, and the engine must not
    // have been started.
    void playingTooManyFilesKeepsWhatFittedAndShowsTheLogo() {
        h->form1().Picture1->hide();
        h->form1().player().playFiles(numbered("/v/", 1, MaxListEntries + 1));
        Form3& f3 = h->form3();
        QCOMPARE(f3.count(), MaxListEntries);
        QCOMPARE(f3.entry(MaxListEntries - 1), "/v/" + QString::number(MaxListEntries));
        QCOMPARE(f3.numbering(), playlistNumbers(1, MaxListEntries + 1));
        QVERIFY(!h->form1().Picture1->isHidden());
        QCOMPARE(h->engine->startCount(), 0);
    }
};

QTEST_MAIN(TestBulkOpen)
#include "test_bulk_open.moc"
