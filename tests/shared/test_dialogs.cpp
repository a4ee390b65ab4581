/*
 * Runs the common dialog wrapper against a scripted backend, so no real window opens. A test
 * queues an answer or a cancel on the backend, then calls ShowOpen or ShowSave. It then checks
 * both sides: the name, folder and cancel state left in the dialog, and the request the backend
 * recorded. The answer must be queued before the dialog is shown. Two smaller tests cover the
 * filter conversion and the scripted message box.
 */
#include "NameBytes.h"
#include "ScriptedDialogs.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"
#include "shared/MessageBox.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kes;

class TestDialogs : public QObject {
    Q_OBJECT
    std::shared_ptr<ScriptedDialogBackend> backend;
    std::unique_ptr<CommonDialog> cd;
    // Shared by all the tests. The names they build in it, such as a.rm, are never created on
    // disk, so those answers are paths to files that don't exist.
    QTemporaryDir dir;
    QString startFolder = QDir::currentPath();

  private slots:
    // Qt Test calls this before each test function and each data row, so every run starts with an
    // empty request list and default dialog members.
    void init() {
        backend = std::make_shared<ScriptedDialogBackend>();
        cd = std::make_unique<CommonDialog>(backend);
        QDir::setCurrent(startFolder);
    }

    void oneFileGivesItsPathAndFolder() {
        backend->answer({dir.filePath("a.rm")});
        QVERIFY(cd->ShowOpen());
        QCOMPARE(cd->FileName, dir.filePath("a.rm"));
        QCOMPARE(cd->Folder(), dir.path());
        // The folder is handed over, not left in the process.
        QCOMPARE(QDir::currentPath(), startFolder);
    }

    // Qt shows a GBK name with U+FFFD and answers so: the answer becomes the name the
    // program shows, which opens the file chosen; a folder with GBK names too.
    void aLossyAnswerNamesTheFileChosen() {
        test::ScratchFolder media;
        const QByteArray folder = media.bytes() + "/\xb5\xe7\xd3\xb0"; // 电影
        QVERIFY(test::makeFolderBytes(folder));
        QVERIFY(test::writeFileBytes(folder + '/' + test::kGbkClipName, "x"));
        QVERIFY(test::writeFileBytes(folder + "/plain.rm", "x"));
        // decodeName turns the undecodable GBK bytes into U+FFFD, which loses them; the file can
        // then be found only by comparing with what is on disk, so both files must exist first.
        backend->answer({QFile::decodeName(folder + '/' + test::kGbkClipName),
                         QFile::decodeName(folder + "/plain.rm")});
        cd->Flags = OFN_ALLOWMULTISELECT;
        QVERIFY(cd->ShowOpen());
        const QString shownFolder = media.path() + QStringLiteral("/电影");
        QCOMPARE(cd->Folder(), shownFolder);
        QCOMPARE(cd->FileName, shownFolder + QChar(0) + test::kGbkClipText + QChar(0) +
                                   QStringLiteral("plain.rm"));
        QCOMPARE(localPath(shownFolder + QLatin1Char('/') + test::kGbkClipText),
                 folder + '/' + test::kGbkClipName);
    }

    void theNextDialogOfAnyWindowOpensInTheLastFolder() {
        QVERIFY(backend->requests().empty());
        backend->answer({dir.filePath("a.rm")});
        QVERIFY(cd->ShowOpen());
        QCOMPARE(backend->requests().back().folder, QString()); // nothing chosen before
        // A second dialog on the same backend: the remembered folder has to come from what they
        // share, not from `cd`.
        CommonDialog other(backend);
        backend->cancel();
        QVERIFY(!other.ShowSave());
        QCOMPARE(backend->requests().back().folder, dir.path());
        // A cancel chooses nothing: the folder stays.
        backend->answer({"/x.mvk"});
        QVERIFY(cd->ShowOpen());
        // The request was recorded with the folder known before this answer; choosing /x.mvk moves
        // lastFolder() to "/" only for the next dialog.
        QCOMPARE(backend->requests().back().folder, dir.path());
        QCOMPARE(backend->lastFolder(), QString("/"));
    }

    void severalFilesGiveFolderAndNulSeparatedNames_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("folder") << dir.path();
        QTest::newRow("root") << "/";
    }
    void severalFilesGiveFolderAndNulSeparatedNames() {
        QFETCH(QString, folder);
        // The root already ends in a slash: "/" gives "/a.rm", while "/tmp/d" needs one added to
        // give "/tmp/d/a.rm".
        const QString f = folder.endsWith('/') ? folder : folder + '/';
        cd->Flags = OFN_ALLOWMULTISELECT;
        backend->answer({f + "a.rm", f + "b.avi"});
        QVERIFY(cd->ShowOpen());
        QCOMPARE(cd->FileName, folder + QChar(0) + "a.rm" + QChar(0) + "b.avi");
        QVERIFY(backend->requests().back().multiSelect);
        QCOMPARE(cd->Folder(), folder);
    }

    void cancelKeepsTheNameAndFailsOnlyWithCancelError() {
        cd->FileName = "/old/name.mvk";
        backend->cancel();
        QVERIFY(!cd->ShowSave());
        QVERIFY(cd->wasCancelled());
        QCOMPARE(cd->FileName, QString("/old/name.mvk"));

        cd->CancelError = true;
        backend->cancel();
        try {
            cd->ShowOpen();
            // Reached only if ShowOpen returns instead of throwing.
            QFAIL("a cancel with CancelError set must fail");
        } catch (const StepFailed& e) {
            QCOMPARE(e.code(), FailCode::Cancelled);
        }
        QCOMPARE(cd->FileName, QString("/old/name.mvk"));
    }

    void membersAreKeptBetweenUses() {
        cd->DialogTitle = "导入播放清单";
        cd->Filter = "播放清单(*.mvk)|*.mvk";
        backend->answer({dir.filePath("x.mvk")});
        cd->ShowOpen();
        backend->cancel();
        cd->ShowSave();
        // The save request carries the title and filter set before the open, and the path which
        // that open chose.
        const DialogRequest& second = backend->requests().back();
        QCOMPARE(second.kind, DialogRequest::Kind::Save);
        QCOMPARE(second.title, QString("导入播放清单"));
        QCOMPARE(second.filter, QString("播放清单(*.mvk)|*.mvk"));
        QCOMPARE(second.fileName, dir.filePath("x.mvk"));
    }

    void filtersBecomeQtNameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("out");
        // The pattern *.* becomes *, since Qt would match *.* only against names containing a dot;
        // the label keeps its own text.
        QTest::newRow("all") << "全部文件(*.*)|*.*" << QStringList{"全部文件(*.*) (*)"};
        QTest::newRow("mvk") << "播放列表（*.mvk）|*.mvk"
                             << QStringList{"播放列表（*.mvk） (*.mvk)"};
        QTest::newRow("empty") << "" << QStringList{"* (*)"};
    }
    void filtersBecomeQtNameFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, out);
        QCOMPARE(qtNameFilters(filter), out);
    }

    void scriptedMessageBoxRecords() {
        ScriptedMessageBox box;
        box.show("找不到您要打开的文件", "错误", MsgIcon::None);
        // QCOMPARE needs both sides to have the same type, hence size_t(1).
        QCOMPARE(box.shown().size(), size_t(1));
        QCOMPARE(box.shown()[0].title, QString("错误"));
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
