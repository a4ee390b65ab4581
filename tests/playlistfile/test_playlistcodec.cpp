/*
 * Tests how playlist files are turned into entries and back, in memory and on disk. The text is
 * GB18030 with CR LF after each entry; decodePlaylist and encodePlaylist work on whole byte
 * arrays, PlaylistReader takes the bytes in pieces and needs finish() at the end, and
 * readPlaylistFile and writePlaylistFile do the same for files. Several tests send one input down
 * more than one of these paths and expect the same entries. The rest cover length limits, memory
 * use and failures, where a write must leave the old file untouched.
 */
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "playlist/PlaylistCodec.h"
#include "playlist/PlaylistFile.h"
#include "shared/Failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kes;

namespace {

using kes::test::readBytes;
using kes::test::writeBytes;

// Collects the entries through the callback. If the read fails, the exception passes through and
// the entries gathered so far are lost, so tests that need them call readPlaylistFile themselves.
QStringList readAll(const QString& path) {
    QStringList out;
    readPlaylistFile(path, [&](const QString& e) { out << e; });
    return out;
}

// The replacement character, which stands in the decoded text for bytes that form no character.
const QString FFFD(QChar(0xFFFD));

// The second field of statm is the number of resident pages, turned into bytes here for pages of
// 4096 bytes.
qint64 residentBytes() {
    QFile status("/proc/self/statm");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

} // namespace

// The folder is shared by all tests and data rows of this class, so a row finds the files of the
// row before it and overwrites them. Tests that list a folder's contents or change its permissions
// make a folder of their own.
class TestPlaylistCodec : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

  private slots:
    // Byte-exact files: each row's bytes read as the entries, and (when `exact`)
    // the entries written give back the very same bytes.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("exact");
        QTest::newRow("empty file") << QByteArray() << QStringList{} << true;
        QTest::newRow("two lines")
            << QByteArray("/a.rm\r\n/b.avi\r\n") << QStringList{"/a.rm", "/b.avi"} << true;
        QTest::newRow("only CR LF is one empty entry")
            << QByteArray("\r\n") << QStringList{""} << true;
        QTest::newRow("empty line in the middle")
            << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"} << true;
        QTest::newRow("empty last entry")
            << QByteArray("a\r\n\r\n") << QStringList{"a", ""} << true;
        QTest::newRow("commas quotes spaces")
            << QByteArray("  /m/a, b \"c\".avi  \r\n\t\"x\",y\r\n")
            << QStringList{"  /m/a, b \"c\".avi  ", "\t\"x\",y"} << true;
        // Not exact, since writing ends every entry with CR LF: "a\r\nb" comes back as
        // "a\r\nb\r\n".
        QTest::newRow("last line without CR LF")
            << QByteArray("a\r\nb") << QStringList{"a", "b"} << false;
        QTest::newRow("code page 936 Chinese")
            << QByteArray("/\xB5\xE7\xD3\xB0/\xD6\xD0\xCE\xC4.rmvb\r\n")
            << QStringList{QStringLiteral("/电影/中文.rmvb")} << true;
        QTest::newRow("euro and middle dot")
            << QByteArray("\xA2\xE3\xA1\xA4\r\n") << QStringList{QStringLiteral("€·")} << true;
        // Characters that code page 936 lacks take two or four bytes: four for the first and the
        // last here, two for é. They must be written back as the same bytes.
        QTest::newRow("outside code page 936")
            << QByteArray("/\x95\x32\x82\x36/\xA8\xA6/\x94\x39\xFC\x36.avi\r\n")
            << QStringList{QStringLiteral("/𠀀/é/😀.avi")} << true;
        // Only the pair CR LF ends a line. After "c" the rest is LF CR, then CR LF, then a lone CR
        // at the end of the file, which gives the entries "\n\r" and "\r".
        QTest::newRow("lone CR and lone LF stay inside the line")
            << QByteArray("a\rb\nc\r\n\n\r\r\n\r") << QStringList{"a\rb\nc", "\n\r", "\r"} << false;
        QTest::newRow("CR CR LF keeps one CR")
            << QByteArray("a\r\r\n") << QStringList{"a\r"} << true;
        // The length 5 is needed, as a literal taken without it would end at the NUL.
        QTest::newRow("NUL byte") << QByteArray("a\0b\r\n", 5)
                                  << QStringList{QString("a") + QChar(0) + "b"} << true;
        QTest::newRow("invalid bytes")
            << QByteArray("\xFFx\xFFy\r\n") << QStringList{FFFD + "x" + FFFD + "y"} << false;
        // A lone 0x80 reads as the euro sign, but after the lead byte 0x81 it is the second half
        // of another character. The euro is written as A2 E3, so the bytes do not come back the
        // same.
        QTest::newRow("code page 936 euro byte")
            << QByteArray("\x80 \x81\x80\r\n") << QStringList{QStringLiteral("€ 亐")} << false;
        // CR cannot be the second byte of a character, so the stray lead byte is replaced alone
        // and the CR LF still ends the line.
        QTest::newRow("lead byte before CR LF")
            << QByteArray("a\x81\r\nb\r\n") << QStringList{"a" + FFFD, "b"} << false;
        // Three bytes of a four-byte sequence give one replacement character, not three.
        QTest::newRow("cut sequence at the end")
            << QByteArray("a\r\n\x95\x32\x82") << QStringList{"a", FFFD} << false;
        // 0x20 cannot be the third byte, so only 0x81 is replaced; 0x30 and 0x20 are read again as
        // "0" and a space.
        QTest::newRow("bad four-byte sequence")
            << QByteArray("\x81\x30\x20z\r\n") << QStringList{FFFD + "0 z"} << false;
    }
    void roundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QFETCH(bool, exact);
        QCOMPARE(decodePlaylist(bytes), entries);
        writeBytes(path("in.mvk"), bytes);
        QCOMPARE(readAll(path("in.mvk")), entries);

        writePlaylistFile(path("out.mvk"), entries);
        const QByteArray written = readBytes(path("out.mvk"));
        QCOMPARE(written, encodePlaylist(entries));
        // Where the bytes cannot match, the final CR LF is still required, and the read below
        // shows that the entries survive.
        if (exact)
            QCOMPARE(written, bytes);
        else
            QVERIFY(written.endsWith("\r\n"));
        QCOMPARE(readAll(path("out.mvk")), entries);
    }

    // A read in pieces must not lose a sequence or a CR LF cut by a piece's end.
    void sequencesAcrossReadChunks() {
        // One two-byte character, one four-byte character and CR LF make 8 bytes. With 0 to 6
        // letters in front, lines are 8 to 14 bytes long, so the repeating pattern drifts against
        // any fixed read size.
        const QByteArray unit("\xD6\xD0\x95\x32\x82\x36\r\n");
        QByteArray big;
        QStringList expect;
        // Odd lengths move the cut through every byte of the unit.
        for (int i = 0; big.size() < 3 * (1 << 20); ++i) {
            const QByteArray pad(i % 7, 'x');
            big += pad + unit;
            expect << QString::fromLatin1(pad) + QStringLiteral("中𠀀");
        }
        writeBytes(path("big.mvk"), big);
        const QStringList got = readAll(path("big.mvk"));
        QCOMPARE(got.size(), expect.size());
        QCOMPARE(got, expect);
    }

    // Regression: a file of one huge line (any large file chosen by mistake) was held
    // whole, gigabytes of it. No entry longer than a path is kept; the next line is read.
    void overLongLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        // The limit counts UTF-8 bytes of the decoded entry, not bytes of the file. A character
        // that would cross it is left out whole: a limit of 10 would keep 3 Chinese characters, 9
        // bytes.
        const qsizetype max = MaxEntryBytes;
        const QByteArray full(max, 'a');
        // 0xD6D0 is one GB18030 character, three bytes of UTF-8.
        QByteArray wide;
        while (wide.size() < 3 * max)
            wide += "\xD6\xD0";
        const QString wideCut = QString(int(max / 3), QChar(0x4E2D));
        // From the middle of the kept part on, a CR or an LF stands at every 100th byte, in turn.
        // No CR is directly followed by an LF, so the line never ends within these bytes.
        QByteArray noisy(3 * max, 'b');
        for (qsizetype i = max / 2; i < noisy.size(); i += 100)
            noisy[i] = (i / 100) % 2 ? '\r' : '\n';

        QTest::newRow("as long as a path is whole") << full + "\r\nz\r\n"
                                                    << QStringList{QString::fromLatin1(full), "z"};
        QTest::newRow("one byte more is cut") << full + "b\r\nz\r\n"
                                              << QStringList{QString::fromLatin1(full), "z"};
        QTest::newRow("cut on a character boundary") << wide + "\r\nz\r\n"
                                                     << QStringList{wideCut, "z"};
        QTest::newRow("lone CR and LF in the rest do not end it")
            << noisy + "\r\nz" << QStringList{QString::fromLatin1(noisy.left(max)), "z"};
        // The entry is already full when the first CR arrives, so that CR is dropped with the
        // rest, unlike the short "CR CR LF" line in roundTrip, which keeps it.
        QTest::newRow("CR CR LF after the cut") << full + "\r\r\nz\r\n"
                                                << QStringList{QString::fromLatin1(full), "z"};
        QTest::newRow("last line without CR LF")
            << "y\r\n" + full + full << QStringList{"y", QString::fromLatin1(full)};
        // The cut must be forgotten at each line end: the second long line is kept up to the limit
        // again, and the empty line after it is still an entry.
        QTest::newRow("over-long lines in a row")
            << full + "1\r\n" + full + "2\r\n\r\n" + wide
            << QStringList{QString::fromLatin1(full), QString::fromLatin1(full), "", wideCut};
    }
    void overLongLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QCOMPARE(decodePlaylist(bytes), entries);
        // Pieces of every kind of size: a CR LF, a sequence and the cut fall across them.
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), MaxEntryBytes - 1,
                                      MaxEntryBytes + 1, qsizetype(10000)}) {
            QStringList got;
            PlaylistReader reader([&](const QString& e) { got << e; });
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                reader.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
            // The last line may have no CR LF. Its entry is handed out only here, so without this
            // call "z" would be missing in the row with lone CR and LF.
            reader.finish();
            QVERIFY2(got == entries, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
        }
        writeBytes(path("long.mvk"), bytes);
        QCOMPARE(readAll(path("long.mvk")), entries);
    }

    // 256 MiB of one line, generated piece by piece: what stays resident is bounded by
    // the piece, not by the line.
    void hugeLineHoldsBoundedMemory() {
        const QByteArray piece(1 << 20, '\xB0'); // half of a two-byte character, repeated
        QStringList got;
        PlaylistReader reader([&](const QString& e) { got << e; });
        const qint64 before = residentBytes();
        qint64 most = before;
        for (int i = 0; i < 256; ++i) {
            reader.feed(piece);
            if (i % 8 == 0) most = std::max(most, residentBytes());
        }
        // Ends the long line and adds a short one, to show that normal reading resumes after 256
        // MiB of skipped bytes.
        reader.feed("\r\nz\r\n");
        reader.finish();
        most = std::max(most, residentBytes());
        // 64 << 20 is 64 MiB, a quarter of the line, so a reader that held the whole line would go
        // past it.
        QVERIFY2(most - before < 64 << 20,
                 qPrintable(QStringLiteral("%1 MiB more").arg((most - before) >> 20)));
        QCOMPARE(got.size(), 2);
        // Each pair of 0xB0 bytes is one character of three UTF-8 bytes, so the kept size is the
        // limit rounded down to a multiple of 3.
        QCOMPARE(got.at(0).toUtf8().size(), MaxEntryBytes - MaxEntryBytes % 3);
        QCOMPARE(got.at(1), QStringLiteral("z"));
    }

    // A 192 MiB file of one line (sparse, so quick to make) loads as its cut start and
    // the line after it.
    void hugeOneLineFile() {
        QFile f(path("sparse.mvk"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(192 << 20));
        // Resizing does not move the write position, so without the seek the five bytes would land
        // at the start of the file.
        QVERIFY(f.seek(192 << 20));
        QVERIFY(f.write("\r\nz\r\n") == 5);
        f.close();
        const QStringList got = readAll(path("sparse.mvk"));
        // A NUL is an ordinary character of one UTF-8 byte, so the cut entry has exactly
        // MaxEntryBytes of them.
        QCOMPARE(got, (QStringList{QString(int(MaxEntryBytes), QChar(0)), "z"}));
    }

    // The callback throws on the third entry. The exception must come out of readPlaylistFile with
    // its code intact, and the two entries already taken stay with the caller.
    void readStopsWhenTakeFails() {
        writeBytes(path("three.mvk"), "a\r\nb\r\nc\r\n");
        QStringList got;
        try {
            readPlaylistFile(path("three.mvk"), [&](const QString& e) {
                if (got.size() == 2) fail(FailCode::LimitReached);
                got << e;
            });
            QFAIL("the failing take did not end the read");
        } catch (const StepFailed& e) {
            QCOMPARE(e.code(), FailCode::LimitReached);
        }
        QCOMPARE(got, (QStringList{"a", "b"}));
    }

    void unreadableFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.mvk";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("empty name") << "";
        // This device never reaches an end, so it has to be refused before reading starts.
        QTest::newRow("a device") << "/dev/zero";
    }
    void unreadableFiles() {
        QFETCH(QString, name);
        QDir(dir.path()).mkdir("folder");
        // Absolute and empty names are passed on as they are; joined to the folder, the empty name
        // would no longer be empty.
        const QString p = name.startsWith('/') || name.isEmpty() ? name : path(name);
        int taken = 0;
        QVERIFY_THROWS_EXCEPTION(StepFailed, readPlaylistFile(p, [&](const QString&) { ++taken; }));
        QCOMPARE(taken, 0);
    }

    void unreadableContent() {
        writeBytes(path("locked.mvk"), "a\r\n");
        QFile::setPermissions(path("locked.mvk"), QFileDevice::WriteOwner);
        // Root can open the file whatever its permissions are, so the failure cannot be produced
        // and the test is skipped.
        if (QFile(path("locked.mvk")).open(QIODevice::ReadOnly)) QSKIP("running as root");
        QVERIFY_THROWS_EXCEPTION(StepFailed, readAll(path("locked.mvk")));
    }

    void writeReplacesAtomically() {
        const QString p = path("keep.mvk");
        writeBytes(p, "old\r\n");
        writePlaylistFile(p, {"new"});
        QCOMPARE(readBytes(p), QByteArray("new\r\n"));
        // A name whose folder has gone: nothing is written and the step fails.
        QVERIFY_THROWS_EXCEPTION(StepFailed, writePlaylistFile(path("gone/x.mvk"), {"a"}));
        QVERIFY(!QFile::exists(path("gone/x.mvk")));
    }

    void writeFailingPartWayKeepsOldFile() {
        // A folder of its own, so that the listing below shows any temporary file the failed write
        // left behind.
        QTemporaryDir d;
        const QString p = d.filePath("list.mvk");
        writeBytes(p, "old\r\n");
        const QStringList many(3000, QStringLiteral("/视频/第一集.rmvb"));
        {
            // Each entry takes 17 bytes and its CR LF 2, so 3000 entries need 57000 bytes and the
            // write must fail after 8192. The block ends the limit before the second write, which
            // has to succeed.
            kes::test::FileSizeLimit limit(8192);
            QVERIFY(limit.ok());
            QVERIFY_THROWS_EXCEPTION(StepFailed, writePlaylistFile(p, many));
        }
        QCOMPARE(readBytes(p), QByteArray("old\r\n"));
        QCOMPARE(QDir(d.path()).entryList(QDir::Files), QStringList{"list.mvk"});
        writePlaylistFile(p, many); // and without the limit it goes through
        QCOMPARE(readAll(p), many);
    }

    void writeIntoReadOnlyFolderKeepsOldFile() {
        QTemporaryDir ro;
        const QString p = ro.filePath("list.mvk");
        writeBytes(p, "old\r\n");
        QFile::setPermissions(ro.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (QFile(ro.filePath("probe")).open(QIODevice::WriteOnly)) {
            // Write permission is given back before skipping, so that the temporary folder can be
            // emptied and removed.
            QFile::setPermissions(ro.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
            QSKIP("running as root: folder permissions do not apply");
        }
        QVERIFY_THROWS_EXCEPTION(StepFailed, writePlaylistFile(p, {"new", "entries"}));
        QFile::setPermissions(ro.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        QCOMPARE(readBytes(p), QByteArray("old\r\n"));
        QCOMPARE(QDir(ro.path()).entryList(QDir::Files), QStringList{"list.mvk"});
    }

    // glibc's GB18030 has no bytes for a few private-use characters.
    void unwritableCharacterFailsWithoutWriting() {
        const QString p = path("pua.mvk");
        writeBytes(p, "old\r\n");
        // The first entry could be written, but the second cannot, and the file must keep its old
        // content rather than receive just "a".
        QVERIFY_THROWS_EXCEPTION(StepFailed, writePlaylistFile(p, {"a", QString(QChar(0xE78D))}));
        QCOMPARE(readBytes(p), QByteArray("old\r\n"));
    }

    // The playlist window stops at 32767 entries, but the codec has no such limit: all 40000 lines
    // are decoded and encode to the same bytes.
    void moreThan32767Lines() {
        QByteArray bytes;
        for (int i = 0; i < 40000; ++i)
            bytes += QByteArray::number(i) + "\r\n";
        QStringList got = decodePlaylist(bytes);
        QCOMPARE(got.size(), 40000);
        QCOMPARE(got.last(), QStringLiteral("39999"));
        QCOMPARE(encodePlaylist(got), bytes);
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestPlaylistCodec)
#include "test_playlistcodec.moc"
