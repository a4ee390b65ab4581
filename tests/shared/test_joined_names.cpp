// The open dialog's joined result and the numbering column's lines, both built in one
// piece for a selection of thousands of files.

#include "ScriptedDialogs.h"
#include "shared/Controls.h"

#include <QTest>

using namespace kes;

namespace {
// Kept as a QChar so that + appends one real character of value zero. A "\0" literal would be read
// as an empty C string and add nothing.
const QChar NUL(0);
const QChar CR(13);
} // namespace

// The joined rows go through ShowOpen on a dialog whose backend replays a scripted answer; the
// numbering rows call the free function directly and leave the dialog alone.
class TestJoinedNames : public QObject {
    Q_OBJECT
    std::shared_ptr<ScriptedDialogBackend> backend;
    std::unique_ptr<CommonDialog> cd;

  private slots:
    // Qt Test calls this before each data row, so no row sees a FileName or a scripted answer left
    // by the one before.
    void init() {
        backend = std::make_shared<ScriptedDialogBackend>();
        cd = std::make_unique<CommonDialog>(backend);
        // Set for the single-file rows too: one file must come back as its plain full path even
        // when several could have been picked.
        cd->Flags = OFN_ALLOWMULTISELECT;
    }

    // Guards against a joined result that drifts from the dialog's old form once the
    // bare names are cut without QFileInfo.
    void joinedResultKeepsItsForm_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("folder");
        QTest::newRow("one file") << QStringList{"/movies/a.rm"} << "/movies/a.rm"
                                  << "/movies";
        // The only separator is at index 0, so cutting the folder off in front of it would give an
        // empty string instead of "/".
        QTest::newRow("one file in the root") << QStringList{"/a.rm"} << "/a.rm"
                                              << "/";
        QTest::newRow("several") << QStringList{"/movies/a.rm", "/movies/b.avi", "/movies/c"}
                                 << QString("/movies") + NUL + "a.rm" + NUL + "b.avi" + NUL + "c"
                                 << "/movies";
        QTest::newRow("several in the root")
            << QStringList{"/a.rm", "/b.avi"} << QString("/") + NUL + "a.rm" + NUL + "b.avi"
            << "/";
        QTest::newRow("spaces and unicode")
            << QStringList{"/电影 库/第一集 a.rmvb", "/电影 库/ b .avi ", "/电影 库/e\u0301😀.mkv"}
            << QString("/电影 库") + NUL + "第一集 a.rmvb" + NUL + " b .avi " + NUL + "e\u0301😀.mkv"
            << "/电影 库";
        // Only bare names follow the first file's folder, wherever each file was.
        QTest::newRow("other folders") << QStringList{"/m/a.rm", "/n/o/b.rm", "/c.rm"}
                                       << QString("/m") + NUL + "a.rm" + NUL + "b.rm" + NUL + "c.rm"
                                       << "/m";
        // The bare name after the last separator is empty, yet it still gets its NUL, so the
        // result ends in one.
        QTest::newRow("a name ending in a separator")
            << QStringList{"/m/a.rm", "/m/sub/"} << QString("/m") + NUL + "a.rm" + NUL << "/m";
        QTest::newRow("doubled separators")
            << QStringList{"/m//a.rm", "/m//b.rm"} << QString("/m") + NUL + "a.rm" + NUL + "b.rm"
            << "/m";
        QStringList many;
        QString joined("/v");
        for (int i = 0; i < 5000; ++i) {
            // Name lengths vary from 2 to 11 characters: i = 0 gives one ideograph and "0", i = 8
            // gives two and "8".
            const QString name = QString(i % 7 + 1, QChar(0x7247)) + QString::number(i);
            many << "/v/" + name;
            joined += NUL + name;
        }
        QTest::newRow("5000 names") << many << joined << "/v";
    }
    void joinedResultKeepsItsForm() {
        QFETCH(QStringList, files);
        QFETCH(QString, fileName);
        QFETCH(QString, folder);
        backend->answer(files);
        QVERIFY(cd->ShowOpen());
        QCOMPARE(cd->FileName, fileName);
        QCOMPARE(cd->FileName.size(), fileName.size());
        QCOMPARE(cd->Folder(), folder);
    }

    void numberLines_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("lines");
        QTest::newRow("one") << 1 << 1 << QString("1.") + CR;
        QTest::newRow("1 to 3") << 1 << 3 << QString("1.") + CR + "2." + CR + "3." + CR;
        QTest::newRow("a digit more")
            << 8 << 11 << QString("8.") + CR + "9." + CR + "10." + CR + "11." + CR;
        // Crosses the largest signed 16-bit value, where a 16-bit counter would overflow.
        QTest::newRow("past the limit") << 32767 << 32768 << QString("32767.") + CR + "32768." + CR;
        // An end below the start is an empty range and gives an empty string, not an error.
        QTest::newRow("none") << 4 << 3 << QString();
    }
    void numberLines() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, lines);
        // The kes:: is needed, as the test method of the same name hides the function here.
        QCOMPARE(kes::numberLines(from, to), lines);
    }

    void numberLinesForAFullPlaylist() {
        QString expected;
        for (int i = 1; i <= 32767; ++i)
            expected += QString::number(i) + QLatin1Char('.') + CR;
        const QString lines = kes::numberLines(1, 32767);
        // Sizes go first, so a wrong length is reported as two numbers; the text itself runs to
        // 218263 characters.
        QCOMPARE(lines.size(), expected.size());
        QCOMPARE(lines, expected);
    }
};

QTEST_MAIN(TestJoinedNames)
#include "test_joined_names.moc"
