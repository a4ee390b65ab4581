// Names as the file system stores them and as the windows show them.

#include "NameBytes.h"
#include "shared/FileNames.h"

#include <QFile>
#include <QTest>
#include <QUrl>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace kes;
using namespace kes::test;

class TestFileNames : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchFolder> m_dir;
    QByteArray m_root; // the temporary folder's bytes, ending in "/"

    // Makes every folder of `relative` and the file at its end under the root.
    void makeFile(const QByteArray& relative) {
        const QList<QByteArray> parts = relative.split('/');
        QByteArray at = m_root;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            at += parts[i];
            if (!existsBytes(at)) QVERIFY(makeFolderBytes(at));
            at += '/';
        }
        QVERIFY(writeFileBytes(at + parts.last(), relative));
    }

  private slots:
    // These are the readings of a Chinese locale (a Western one has its own table),
    // wherever the tests run.
    void initTestCase() { setLegacyNames(LegacyNames::Chinese); }
    void init() {
        m_dir = std::make_unique<ScratchFolder>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->bytes() + '/';
    }
    void cleanup() {
        const QByteArray root = m_dir->bytes();
        m_dir.reset();
        QVERIFY(!existsBytes(root));
    }

    void nameForms_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // Whether the text alone gives the bytes back; a GB18030 name needs the disk.
        QTest::addColumn<bool>("textKeepsBytes");
        QTest::newRow("UTF-8 Chinese")
            << QByteArray("\xe6\xb5\x8b\xe8\xaf\x95.avi") << QStringLiteral("测试.avi") << true;
        QTest::newRow("GBK Chinese") << kGbkClipName << QStringLiteral("测试.avi") << false;
        QTest::newRow("GBK folder, UTF-8 name") << QByteArray("\xb5\xe7\xd3\xb0/\xe7\x89\x87.avi")
                                                << QStringLiteral("电影/片.avi") << false;
        QTest::newRow("UTF-8 folder, GBK name")
            << QByteArray("\xe7\x94\xb5\xe5\xbd\xb1/\xb2\xe2\xca\xd4.avi")
            << QStringLiteral("电影/测试.avi") << false;
        // Big5 影片: GB18030 reads it as a character and a private-use one.
        QTest::newRow("Big5") << QByteArray("\xbc\x76\xa4\xf9.avi")
                              << QString::fromUtf16(u"\xDCBCv\xDCA4\xDCF9.avi") << true;
        QTest::newRow("lone 0xFF")
            << QByteArray("a\xff.avi") << QString::fromUtf16(u"a\xDCFF.avi") << true;
        QTest::newRow("UTF-8 and a bad byte")
            << QByteArray("\xe4\xb8\xad\xff.avi") << QString::fromUtf16(u"中\xDCFF.avi") << true;
        QTest::newRow("GBK with a bad byte")
            << QByteArray("\xb2\xe2\xca\xd4\xff.avi")
            << QString::fromUtf16(u"\xDCB2\xDCE2\xDCCA\xDCD4\xDCFF.avi") << true;
        // Also GB18030 (茅), but UTF-8 comes first.
        QTest::newRow("valid in both")
            << QByteArray("\xc3\xa9.avi") << QStringLiteral("é.avi") << true;
        // UTF-8 of a surrogate is no UTF-8: escaped, so it cannot pass for one of ours.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xbf.avi")
                                           << QString::fromUtf16(u"\xDCED\xDCB3\xDCBF.avi") << true;
    }
    void nameForms() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(bool, textKeepsBytes);
        makeFile(bytes);
        QCOMPARE(nameText(bytes), shown);
        QVERIFY(!shown.contains(QChar(0xFFFD)));
        if (textKeepsBytes)
            QCOMPARE(nameBytes(shown), bytes);
        else
            QCOMPARE(nameBytes(shown), shown.toUtf8());
        // What the program opens: the shown path back to the file's own bytes.
        const QString path = nameText(m_root) + shown;
        QCOMPARE(localPath(path), m_root + bytes);
        QVERIFY(isLocalFile(path));
        const int fd = openLocal(path, O_RDONLY);
        QVERIFY(fd >= 0);
        char got[64] = {};
        QCOMPARE(::read(fd, got, sizeof got), bytes.size());
        ::close(fd);
        QCOMPARE(QByteArray(got), bytes);
    }

    void utf8WinsOverGb() {
        const QByteArray utf8 = QStringLiteral("测试.avi").toUtf8();
        makeFile(kGbkClipName);
        makeFile(utf8);
        QCOMPARE(localPath(nameText(m_root) + kGbkClipText), m_root + utf8);
    }

    void missingPathKeepsItsUtf8() {
        makeFile(kGbkClipName);
        const QString gone = nameText(m_root) + QStringLiteral("没有/测试.avi");
        QCOMPARE(localPath(gone), nameBytes(gone));
        QVERIFY(!isLocalFile(gone));
    }

    void gbBytesOfText() {
        QCOMPARE(gbNameBytes(QStringLiteral("测试.avi")), kGbkClipName);
        QCOMPARE(gbNameBytes(QString::fromUtf16(u"a\xDCFF")), QByteArray("a\xff"));
        // U+35888's low half is U+DC88: part of a character, not an escaped byte (found by
        // the playlist fuzzer).
        QCOMPARE(gbNameBytes(QString::fromUtf16(u"\xD896\xDC88\xDCFF")),
                 QByteArray("\x9c\x32\x82\x36\xff"));
        // Not every character has GB18030 bytes in glibc (private use mapped elsewhere).
        QVERIFY(gbNameBytes(QString(QChar(0xE78D))).isEmpty());
    }

    void lossyDialogAnswer_data() {
        QTest::addColumn<QList<QByteArray>>("files");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QString>("expected"); // relative to the root; "" for unchanged
        QTest::newRow("one GBK name")
            << QList<QByteArray>{kGbkClipName, "plain.avi"} << kGbkClipName << kGbkClipText;
        QTest::newRow("GBK folder") << QList<QByteArray>{"\xb5\xe7\xd3\xb0/\xb2\xe2\xca\xd4.avi"}
                                    << QByteArray("\xb5\xe7\xd3\xb0/\xb2\xe2\xca\xd4.avi")
                                    << QStringLiteral("电影/测试.avi");
        // 测试 and 播放 both look like four U+FFFD to Qt: no way to tell which was meant.
        QTest::newRow("two alike")
            << QList<QByteArray>{kGbkClipName, "\xb2\xa5\xb7\xc5.avi"} << kGbkClipName << QString();
    }
    void lossyDialogAnswer() {
        QFETCH(QList<QByteArray>, files);
        QFETCH(QByteArray, chosen);
        QFETCH(QString, expected);
        for (const QByteArray& f : files)
            makeFile(f);
        const QString lossy = QFile::decodeName(m_root + chosen);
        QVERIFY(lossy.contains(QChar(0xFFFD)));
        const QString got = pathFromLossy(lossy);
        QCOMPARE(got, expected.isEmpty() ? lossy : nameText(m_root) + expected);
        if (!expected.isEmpty()) QCOMPARE(localPath(got), m_root + chosen);
    }

    void fileUrlKeepsBytes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("GBK") << QStringLiteral("file:///m/%B2%E2%CA%D4.avi")
                             << QStringLiteral("/m/测试.avi");
        QTest::newRow("UTF-8, spaces, hash")
            << QStringLiteral("file:///m/%E6%B5%8B%20a%23b.avi") << QStringLiteral("/m/测 a#b.avi");
        QTest::newRow("lone byte")
            << QStringLiteral("file:///m/%FF") << QString::fromUtf16(u"/m/\xDCFF");
        QTest::newRow("not a file URL") << QStringLiteral("http://x/a.avi") << QString();
    }
    void fileUrlKeepsBytes() {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(localFileText(QUrl(url)), shown);
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "test_filenames.moc"
