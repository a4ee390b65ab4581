// The fast paths of the walk against the plain ones they stand in for: names matched
// on their bytes, the sort order without folding whole paths, and folders read ahead on
// helper threads.

#include "TempDrive.h"
#include "Walking.h"
#include "search/DirectorySource.h"
#include "search/DriveWalk.h"
#include "search/NameOrder.h"
#include "search/ReadAhead.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace kes;
using kes::test::walk;
using kes::test::Walked;

namespace {

// The order the result list had before: QString's own case-insensitive comparison,
// then the exact text.
bool referenceLess(const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// The walk without read-ahead: each folder read when its turn comes.
class PlainSource final : public FolderSource {
  public:
    VolumeId volumeOf(const QString& folder) override { return m_disk.volumeOf(folder); }
    FolderListing list(const QString& folder, const NamePattern& pattern) override {
        return readFolder(QFile::encodeName(folder), pattern);
    }

  private:
    DirectorySource m_disk;
};

FolderListing listingOf(const QByteArray& folder) {
    FolderListing l;
    l.files << QString::fromLatin1(folder);
    return l;
}

} // namespace

class TestFastWalk : public QObject {
    Q_OBJECT
    test::TempDrive m_drive;

  private slots:
    void init() { QVERIFY(m_drive.reset()); }

    void bytesMatchAsTheDecodedName_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain") << "*.asf" << QByteArray("clip.asf") << true;
        QTest::newRow("upper case") << "*.asf" << QByteArray("CLIP.AsF") << true;
        QTest::newRow("other extension") << "*.asf" << QByteArray("clip.avi") << false;
        QTest::newRow("longer extension") << "*.rm" << QByteArray("clip.rmvb") << false;
        QTest::newRow("only the tail") << "*.wmv" << QByteArray(".wmv") << true;
        QTest::newRow("shorter than the tail") << "*.wmv" << QByteArray("mv") << false;
        QTest::newRow("cjk before the tail") << "*.avi" << QByteArray("家庭录像.AVI") << true;
        QTest::newRow("outside the BMP") << "*.asf" << QByteArray("\xf0\x9f\x8e\xac.asf") << true;
        QTest::newRow("fullwidth letters") << "*.avi" << QByteArray("clip.ａｖｉ") << false;
        // Letters that fold onto ASCII ones: the long s onto "s", the Kelvin sign onto "k".
        QTest::newRow("long s") << "*.asf"
                                << QByteArray("clip.a\xc5\xbf"
                                              "f")
                                << true;
        QTest::newRow("kelvin sign") << "*.mkv" << QByteArray("clip.m\xe2\x84\xaav") << true;
        // Bytes that are not UTF-8 decode to replacement characters.
        QTest::newRow("invalid before the tail") << "*.wmv" << QByteArray("\xff\xfe.wmv") << true;
        QTest::newRow("cut sequence before the tail") << "*.wmv" << QByteArray("\xc3.WMV") << true;
        QTest::newRow("invalid in the tail") << "*.wmv" << QByteArray("clip.wm\xff") << false;
        QTest::newRow("cut sequence at the end") << "*.avi" << QByteArray("a.avi\xe5\xae") << false;
        QTest::newRow("every name") << "*.*" << QByteArray("\xff") << true;
        QTest::newRow("every name, no dot") << "*.*" << QByteArray("README") << true;
        QTest::newRow("wildcard, one character") << "?.mpg" << QByteArray("你.MPG") << true;
        QTest::newRow("wildcard, two characters") << "?.mpg" << QByteArray("你好.mpg") << false;
    }
    void bytesMatchAsTheDecodedName() {
        QFETCH(QString, pattern);
        QFETCH(QByteArray, name);
        QFETCH(bool, matches);
        const NamePattern p(pattern);
        QCOMPARE(p.matches(QFile::decodeName(name)), matches);
        QCOMPARE(p.matchesEncoded(name), matches);
    }

    // The names come back as the program shows them, whatever their bytes; only matching
    // ones.
    void namesThatAreNotUtf8() {
        const QList<QByteArray> names = {"\xff\xfe.wmv", "ok.wmv",           "\xc3.WMV",
                                         "bad.wm\xff",   "\xe5\xae\xb6.wmv", "other.avi"};
        // Qt cannot remove what it cannot name: the files go the way they came.
        struct Created {
            QList<QByteArray> paths;
            ~Created() {
                for (const QByteArray& p : paths)
                    ::unlink(p.constData());
            }
        } created;
        for (const QByteArray& n : names) {
            const QByteArray path = QFile::encodeName(m_drive.root) + n;
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
            created.paths << path;
        }
        QStringList expected;
        for (const QByteArray& n : names)
            if (n.toLower().endsWith(".wmv")) expected << m_drive.root + nameText(n);
        std::sort(expected.begin(), expected.end(), referenceLess);
        DirectorySource disk;
        const Walked r = walk(disk, m_drive.root, "*.wmv");
        QCOMPARE(r.end, WalkEnd::Complete);
        QCOMPARE(r.found, expected);
    }

    void nameOrder_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("case in a folder") << "/m/a/x.avi"
                                          << "/m/A/y.avi";
        QTest::newRow("case only") << "/m/sub/Clip"
                                   << "/m/sub/clip";
        QTest::newRow("prefix") << "/m/ab"
                                << "/m/a";
        QTest::newRow("slash and space") << "/m/a/b"
                                         << "/m/a b";
        QTest::newRow("sharp s") << QString::fromUtf8("/m/straße") << "/m/STRASSE";
        QTest::newRow("kelvin sign") << QString::fromUtf8("/m/\u212A1") << "/m/k2";
        QTest::newRow("kelvin sign, same") << QString::fromUtf8("/m/\u212A") << "/m/K";
        QTest::newRow("deseret cases") << QString::fromUtf8("/m/\U00010400") // folds to U+10428
                                       << QString::fromUtf8("/m/\U00010428");
        QTest::newRow("deseret case at the pair's second half")
            << QString::fromUtf8("/m/\U00010400x") << QString::fromUtf8("/m/\U00010428X");
        QTest::newRow("pair and BMP")
            << QString::fromUtf8("/m/\uFFFD") << QString::fromUtf8("/m/\U00010000");
        QTest::newRow("lone surrogates")
            << QString(QChar(0xD801)) + QChar(0xDC00) << QString(QChar(0xDC00)) + QChar(0xD801);
    }
    void nameOrder() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QCOMPARE(nameLess(a, b), referenceLess(a, b));
        QCOMPARE(nameLess(b, a), referenceLess(b, a));
        QCOMPARE(nameLess(a, a), false);
    }

    // Texts from units where folding is tricky, many with a common start, compared
    // every way round.
    void nameOrderAgreesOnManyTexts() {
        const char16_t units[] = {u'a', u'A', u'k', u'K',   0x212A, u's',   u'S',   0x017F,
                                  0xDF, u'/', u' ', 0xD801, 0xDC00, 0xDC28, 0xFFFD, u'片'};
        QRandomGenerator random(15);
        QStringList texts;
        for (int i = 0; i < 300; ++i) {
            QString t = i % 2 ? QStringLiteral("/media/disk/Movies/") : QString();
            const int length = int(random.bounded(7));
            for (int j = 0; j < length; ++j)
                t += QChar(units[random.bounded(int(std::size(units)))]);
            texts << t;
        }
        for (const QString& a : texts)
            for (const QString& b : texts)
                if (nameLess(a, b) != referenceLess(a, b))
                    QFAIL(qPrintable(QStringLiteral("%1 / %2").arg(a, b)));
    }

    // More folders than are read ahead at once: the same results, in the same order,
    // as reading each folder when its turn comes.
    void readingAheadChangesNothing() {
        int folders = 0;
        QStringList level = {m_drive.root};
        while (folders < 700) {
            QStringList next;
            for (const QString& f : level) {
                for (int i = 0; i < 4 && folders < 700; ++i, ++folders) {
                    // Names in both cases, so the walk's own sorting matters.
                    const QString sub =
                        f + (i % 2 ? QStringLiteral("b%1/") : QStringLiteral("A%1/")).arg(folders);
                    QVERIFY(QDir().mkpath(sub));
                    next << sub;
                }
                for (const char* name : {"x.wmv", "Y.WMV", "z.avi"}) {
                    QFile file(f + QString::number(folders) + name);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                }
            }
            level = next;
        }
        PlainSource plain;
        const Walked expected = walk(plain, m_drive.root, "*.wmv");
        QCOMPARE(expected.end, WalkEnd::Complete);
        QCOMPARE(expected.subDir.size(), 700);
        DirectorySource disk;
        for (int round = 0; round < 2; ++round) { // the source serves one walk after another
            const Walked r = walk(disk, m_drive.root, "*.wmv");
            QCOMPARE(r.end, WalkEnd::Complete);
            QCOMPARE(r.subDir, expected.subDir);
            QCOMPARE(r.found, expected.found);
        }
    }

    // A walk takes each folder and then adds its subfolders; reads that finish in any
    // order still come out in the order added.
    void readAheadKeepsTheOrder() {
        std::atomic<int> reads{0};
        ReadAhead ahead(
            [&](const QByteArray& folder) {
                ++reads;
                std::this_thread::sleep_for(std::chrono::microseconds(folder.toInt() * 37 % 300));
                return listingOf(folder);
            },
            3, 16);
        const int count = 500;
        ahead.add(QStringLiteral("0"), "0");
        int added = 1;
        for (int i = 0; i < count; ++i) {
            QVERIFY(ahead.isNext(QString::number(i)));
            QCOMPARE(ahead.take().files, QStringList{QString::number(i)});
            for (int c = 0; c < 3 && added < count; ++c, ++added)
                ahead.add(QString::number(added), QByteArray::number(added));
        }
        QCOMPARE(reads.load(), count);
    }

    // A folder that failed on a helper fails the walk when its turn comes, the way it
    // failed; the folders after it are still there.
    void aFailureComesAtItsTurn() {
        ReadAhead ahead(
            [](const QByteArray& folder) {
                if (folder == "2") fail(FailCode::DriveNotReady, QStringLiteral("gone"));
                if (folder == "4") fail(FailCode::General, QStringLiteral("locked"));
                return listingOf(folder);
            },
            2, 8);
        for (int i = 0; i < 6; ++i)
            ahead.add(QString::number(i), QByteArray::number(i));
        for (int i = 0; i < 6; ++i) {
            try {
                const FolderListing l = ahead.take();
                QVERIFY2(i != 2 && i != 4, qPrintable(QString::number(i)));
                QCOMPARE(l.files, QStringList{QString::number(i)});
            } catch (const StepFailed& e) {
                QVERIFY2(i == 2 || i == 4, qPrintable(QString::number(i)));
                QCOMPARE(e.code(), i == 2 ? FailCode::DriveNotReady : FailCode::General);
                QCOMPARE(e.message(), i == 2 ? QString("gone") : QString("locked"));
            }
        }
    }

    // A walk that ends early has had no more read than the window past the last folder
    // it took, however long the helpers had.
    void anEndedWalkStopsReading() {
        std::atomic<int> reads{0};
        {
            ReadAhead ahead(
                [&](const QByteArray& folder) {
                    ++reads;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return listingOf(folder);
                },
                3, 4);
            for (int i = 0; i < 50; ++i)
                ahead.add(QString::number(i), QByteArray::number(i));
            ahead.take();
            ahead.take();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        QVERIFY2(reads.load() <= 2 + 4, qPrintable(QString::number(reads.load())));
    }
};

QTEST_GUILESS_MAIN(TestFastWalk)
#include "test_fastwalk.moc"
