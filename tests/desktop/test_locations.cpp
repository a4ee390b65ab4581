// Where the local media library and the help file are found, built or installed.
#include "app/Locations.h"
#include "playlist/PlaylistFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kes;

// Checks the path rules with fixed strings first, then against real folders made for each test.
// The writable flag decides between the program's folder and the user's data folder for the
// library, and the help file is looked for beside the program before the installed data folder.
// Rows come from the _data methods, which Qt Test runs before the method of the same name.
class TestLocations : public QObject {
    Q_OBJECT
  private slots:
    // Must run first: otherwiseTheUsersDataFolder deletes the data folder, and test mode points
    // that at a test location instead of the user's real one.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void libraryRule_data() {
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("library");
        QTest::newRow("build tree or portable copy") << true << "/opt/kes/playlist.mvk";
        QTest::newRow("installed in a system folder")
            << false << "/home/u/.local/share/kestrunedirodeze/playlist.mvk";
    }
    void libraryRule() {
        QFETCH(bool, writable);
        QFETCH(QString, library);
        QCOMPARE(libraryPath(
                     libraryFolder("/opt/kes", writable, "/home/u/.local/share/kestrunedirodeze")),
                 library);
    }

    void writableProgramFolderKeepsTheLibrary() {
        QTemporaryDir program;
        QCOMPARE(libraryPath(libraryFolderFor(program.path())), program.path() + "/playlist.mvk");
    }

    // A folder this user cannot write: root writes everywhere, so a folder that is not
    // there stands in for it.
    void otherwiseTheUsersDataFolder() {
        QTemporaryDir root;
        const QString program = root.filePath("usr/bin");
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Cleared beforehand so that the isDir check below can only pass if libraryFolderFor made
        // the folder.
        QDir(data).removeRecursively();
        const QString library = libraryPath(libraryFolderFor(program));
        QCOMPARE(library, data + "/playlist.mvk");
        QVERIFY2(QFileInfo(data).isDir(), "the writer finds its folder");
        QVERIFY(QDir(data).removeRecursively());
    }

    void helpFile_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("expectInstalled");
        QTest::newRow("build tree") << true << false << false;
        QTest::newRow("installed tree") << false << true << true;
        QTest::newRow("a copy beside wins") << true << true << false;
        QTest::newRow("none: the name the message gives") << false << false << false;
    }
    void helpFile() {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(bool, expectInstalled);
        QTemporaryDir root;
        const QString bin = root.filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        const QString data = installedDataFolder(bin);
        // The slashes make these whole-folder comparisons, so a sibling such as bin2 would not
        // count as inside bin. Outside root, mkpath would leave folders behind.
        QVERIFY2(data.startsWith(root.path() + "/") && !data.startsWith(bin + "/"),
                 qPrintable(data));
        QVERIFY(QDir().mkpath(data));
        // Opening for writing creates an empty file, and the temporary QFile closes it at once.
        if (beside) QVERIFY(QFile(bin + "/help.chm").open(QIODevice::WriteOnly));
        if (installed) QVERIFY(QFile(data + "/help.chm").open(QIODevice::WriteOnly));
        // With neither file present, expectInstalled is false and the result is still
        // bin/help.chm, a path to nothing.
        QCOMPARE(helpFileFor(bin), (expectInstalled ? data : bin) + "/help.chm");
    }
};

QTEST_GUILESS_MAIN(TestLocations)
#include "test_locations.moc"
