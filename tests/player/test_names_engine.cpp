// A clip named in GBK bytes, as collections copied from Windows name them, played on the
// real engine through every way a file comes in. The engine runs in this process, so
// the file it opened shows among the process's descriptors under its real name.

#include "Clips.h"
#include "FileBytes.h"
#include "NameBytes.h"
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "desktop/Answering.h"
#include "playlist/PlaylistModel.h"
#include "search/Drives.h"
#include "search/Form4.h"
#include "shared/FileNames.h"

#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace kes;
using namespace kes::test;

class TestNamesEngine : public QObject {
    Q_OBJECT
    ScratchFolder m_media;
    QByteArray m_folder; // the media folder's bytes
    QByteArray m_clip;   // the clip's real bytes: the folder, "/", 测试.avi in GBK
    QString m_shown;     // what the windows show for it
    std::unique_ptr<Harness> h;

    bool clipOpened() {
        QElapsedTimer t;
        t.start();
        while (!processHoldsOpen(m_clip)) {
            if (t.elapsed() > 20000) {
                qWarning() << "engine state" << int(h->mpv->state()) << h->mpv->MediaPath()
                           << "open:" << processOpenFiles();
                return false;
            }
            QTest::qWait(20);
        }
        return true;
    }
    // The status line and the playlist show the Chinese name, never U+FFFD.
    void checkShown() {
        h->form1().Timer1_Timer();
        QVERIFY2(h->form1().Label1->text().endsWith(kGbkClipText),
                 qPrintable(h->form1().Label1->text()));
        QVERIFY(h->form3().model()->entries().contains(m_shown));
        QCOMPARE(h->mpv->MediaPath(), m_shown);
    }

  private slots:
    void initTestCase() {
        QVERIFY(m_media.isValid());
        const QString made = makeClip(m_media.path(), "avi", 30, "made", false);
        QVERIFY(!made.isEmpty());
        m_folder = QFile::encodeName(m_media.path());
        m_clip = m_folder + '/' + kGbkClipName;
        QCOMPARE(::rename(QFile::encodeName(made).constData(), m_clip.constData()), 0);
        m_shown = nameText(m_folder) + QLatin1Char('/') + kGbkClipText;
        QVERIFY(!existsBytes(m_shown.toUtf8())); // only the GBK name is there
        QCOMPARE(localPath(m_shown), m_clip);
        QVERIFY(isLocalFile(m_shown));
        QVERIFY(MpvEngine::isPlayableLocalFile(m_shown));
    }
    void init() {
        h = std::make_unique<Harness>(UseEngine::Mpv);
        h->form1().show();
        QVERIFY(!processHoldsOpen(m_clip));
    }
    void cleanup() { h.reset(); }

    void commandLine() {
        const QByteArray name = kGbkClipName; // relative to the working folder
        const char* argv[] = {"kestrunedirodeze", name.constData()};
        const CommandLine cl = parseCommandLine(argumentTexts(2, argv), nameText(m_folder));
        QCOMPARE(cl.request.files, QStringList{m_shown});
        h->flow->launch(cl.request);
        QVERIFY2(clipOpened(), "the GBK-named file plays");
        checkShown();
    }

    void laterStart() {
        QTemporaryDir runtime;
        SingleInstance running(runtime.path());
        QCOMPARE(running.start({}), SingleInstance::Role::Primary);
        h->flow->serve(running);
        const QByteArray path = m_clip; // absolute, as bytes
        const char* argv[] = {"kestrunedirodeze", path.constData()};
        const LaunchRequest request = parseCommandLine(argumentTexts(2, argv), "/").request;
        const auto role =
            whileAnswering([&] { return SingleInstance(runtime.path()).start(request); });
        QCOMPARE(role, SingleInstance::Role::HandedOver);
        QVERIFY2(clipOpened(), "the running player plays the file handed over");
        checkShown();
    }

    void drop() {
        QMimeData data;
        // What a file manager drags: the real bytes, percent-encoded.
        data.setUrls(
            {QUrl(QStringLiteral("file://") + QString::fromLatin1(m_clip.toPercentEncoding("/")))});
        h->form1().OLEDragDrop(&data);
        QCOMPARE(h->form3().model()->entries(), QStringList{m_shown});
        h->form3().List1->setCurrentIndex(h->form3().model()->index(0, 0));
        h->form3().List1_DblClick();
        QVERIFY2(clipOpened(), "the dropped file plays after a double-click");
        checkShown();
    }

    // A playlist written on Windows: the entry is GB18030 text naming the GBK file.
    void playlistEntry() {
        const QString list = m_media.filePath(QStringLiteral("list.mvk"));
        writeBytes(list, m_folder + '/' + kGbkClipName + "\r\n");
        h->dialogs->answer({list});
        h->trigger(QStringLiteral("openlist"));
        QCOMPARE(h->form3().model()->entries(), QStringList{m_shown});
        h->form3().List1->setCurrentIndex(h->form3().model()->index(0, 0));
        h->form3().List1_DblClick();
        QVERIFY2(clipOpened(), "the playlist's entry plays");
        checkShown();
        // Saved again, the entry is the file name's own bytes.
        const QString again = m_media.filePath(QStringLiteral("again.mvk"));
        h->dialogs->answer({again});
        h->trigger(QStringLiteral("savelist"));
        QCOMPARE(readBytes(again), m_clip + "\r\n");
    }

    void searchResult() {
        h->trigger(QStringLiteral("findfile"));
        Form4* f4 = h->forms->loadedForm4();
        QVERIFY(f4);
        f4->Drive1->setEntries({driveEntry(nameText(m_folder), {})}, 0);
        f4->Option_Click(2); // *.avi
        f4->CommandButton1_Click();
        QCOMPARE(f4->result(0), m_shown);
        f4->setList2ListIndex(0);
        f4->List2_DblClick();
        QVERIFY2(clipOpened(), "the search result plays");
        checkShown();
    }
};

QTEST_MAIN(TestNamesEngine)
#include "test_names_engine.moc"
