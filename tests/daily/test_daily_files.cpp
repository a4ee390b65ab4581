// The files behind the everyday tools, without windows: playlists and folders named on the
// command line, screenshot names, the kept choices and positions, and the desktop's
// recently-used list.
#include "NameBytes.h"
#include "app/ListArguments.h"
#include "player/Screenshots.h"
#include "session/PositionStore.h"
#include "session/Preferences.h"
#include "session/RecentFiles.h"
#include "shared/FileNames.h"
#include "shared/MediaTypes.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace kes;

namespace {

// Creates missing parent folders and replaces an existing file. A failing QVERIFY here marks the
// test as failed but returns only from this helper, so the caller goes on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Missing and unreadable files come back empty, the same as an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Another program's bookmark, as GLib writes them, and one shared with this program.
const char kForeignXbel[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/report.odt" added="2026-01-02T10:00:00.000000Z" modified="2026-01-02T10:00:00.000000Z" visited="2026-01-02T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
        <bookmark:groups>
          <bookmark:group>LibreOffice</bookmark:group>
        </bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="LibreOffice" exec="&apos;soffice %u&apos;" modified="2026-01-02T10:00:00Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="SHARED" added="2026-01-03T10:00:00Z" modified="2026-01-03T10:00:00Z" visited="2026-01-03T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="video/x-msvideo"/>
        <bookmark:applications>
          <bookmark:application name="VLC media player" exec="&apos;vlc %u&apos;" modified="2026-01-03T10:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// Every bookmark:application of the file: "href|name|count".
QStringList applications(const QString& xbel) {
    QDomDocument doc;
    // The marker entry makes a comparison fail visibly, where an empty list could be taken for a
    // valid file without applications.
    if (!doc.setContent(readAll(xbel), true)) return {QStringLiteral("unreadable")};
    QStringList out;
    const QDomNodeList apps = doc.elementsByTagNameNS(
        QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks"),
        QStringLiteral("application"));
    for (int i = 0; i < apps.size(); ++i) {
        const QDomElement a = apps.at(i).toElement();
        // The applications, metadata and info elements lie between an application and its
        // bookmark, so the climb goes on until the element that holds the href.
        QDomNode n = a.parentNode();
        while (!n.isNull() && n.toElement().tagName() != QLatin1String("bookmark"))
            n = n.parentNode();
        out << n.toElement().attribute("href") + "|" + a.attribute("name") + "|" +
                   a.attribute("count");
    }
    return out;
}

} // namespace

// The tests share one temporary directory but keep to subfolders of their own, so a test that
// lists a folder does not see files left by another.
class TestDailyFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

  private slots:
    // The encoding is not given to the decoder; it has to be found from the bytes alone.
    void decodesListText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString name = QStringLiteral("第1集 视频.avi");
        // Line ends come through unchanged; splitting into lines is not the decoder's work.
        QTest::newRow("ASCII") << QByteArray("a.avi\r\nb.avi") << QStringLiteral("a.avi\r\nb.avi");
        QTest::newRow("UTF-8") << name.toUtf8() << name;
        // The byte order mark must not end up as a character in front of the first name, or that
        // file would not be found.
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + name.toUtf8() << name;
        // The same name as a Chinese Windows writes it (code page 936 is GB18030's core).
        QTest::newRow("GBK") << QByteArray("\xB5\xDA\x31\xBC\xAF \xCA\xD3\xC6\xB5.avi") << name;
        // Valid GBK that is also the lead of a UTF-8 sequence must still read as GBK.
        QTest::newRow("GBK like UTF-8 lead")
            << QByteArray("\xC4\xE3\xBA\xC3.avi") << QStringLiteral("你好.avi");
        // Four-byte sequences exist in GB18030 but not in plain GBK, so this row tells the two
        // decoders apart.
        QTest::newRow("GB18030 four-byte")
            << QByteArray("\x81\x30\x81\x30.avi") << QStringLiteral("\u0080.avi");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decodesListText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeListText(bytes), text);
    }

    void naturalOrder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        // Runs of digits compare by value: as plain text, 10 would come before 2.
        QTest::newRow("episodes") << QStringList{"第10集.mp4", "第2集.mp4", "第1集.mp4"}
                                  << QStringList{"第1集.mp4", "第2集.mp4", "第10集.mp4"};
        QTest::newRow("latin") << QStringList{"ep10.avi", "Ep9.avi", "ep100.avi"}
                               << QStringList{"Ep9.avi", "ep10.avi", "ep100.avi"};
        // A leading zero does not change the value, so 02 counts as 2 and comes before 10.
        QTest::newRow("leading zeros")
            << QStringList{"s01e10.mkv", "s01e02.mkv"} << QStringList{"s01e02.mkv", "s01e10.mkv"};
    }
    void naturalOrder() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        // std::sort needs a strict ordering: naturalLess must return false for equal names.
        std::sort(names.begin(), names.end(), naturalLess);
        QCOMPARE(names, sorted);
    }

    // Only the video files directly in the folder, in natural order.
    void folderStandsForItsVideos() {
        const QString folder = dir.filePath("剧集");
        // Three videos among a picture, texts, a playlist and a name with an unknown suffix; the
        // last two show that a list inside a folder is not expanded and that the suffix has to be
        // a known one.
        for (const char* n : {"第10集.mp4", "第2集.rmvb", "第1集.avi", "封面.jpg", "说明.txt",
                              "第3集.srt", "list.mvk", "list.m3u"})
            write(folder + "/" + QString::fromUtf8(n), "x");
        // A clip one level down must not appear, as the folder is not searched deeper.
        write(folder + "/花絮/第0集.mp4", "x");
        QCOMPARE(folderVideos(folder), (QStringList{folder + "/第1集.avi", folder + "/第2集.rmvb",
                                                    folder + "/第10集.mp4"}));
    }

    // Collections copied from Windows: a GBK-named clip in the folder and a GBK-named list
    // both count, shown as their Chinese text (regression: Qt's listing skipped them).
    void gbkNamesInFoldersAndLists() {
        // Files are made here through raw bytes, because a QString path would be encoded as UTF-8
        // on its way to the disk and could not produce these names.
        const test::ScratchFolder scratch;
        QVERIFY(scratch.isValid());
        const QByteArray folder = scratch.bytes() + "/gbk";
        QVERIFY(test::makeFolderBytes(folder));
        QVERIFY(test::writeFileBytes(folder + '/' + test::kGbkClipName, "x"));
        QVERIFY(test::writeFileBytes(folder + "/b.avi", "x"));
        // Both the list's name and the clip name inside it are GBK bytes, so the file name and the
        // content each need decoding.
        QVERIFY(test::writeFileBytes(folder + "/\xc1\xd0\xb1\xed.m3u", // 列表.m3u
                                     test::kGbkClipName + "\r\nb.avi\r\n"));
        const QString shown = scratch.filePath("gbk");
        QCOMPARE(folderVideos(shown),
                 (QStringList{shown + "/b.avi", shown + "/" + test::kGbkClipText}));
        // The list is asked for by its Chinese text although its name on disk is in other bytes,
        // so the lookup has to bridge the two.
        const ExpandedArguments e = expandListArguments({shown + QStringLiteral("/列表.m3u")});
        // A list keeps its written order, so the Chinese name comes first here, while the sorted
        // folder above puts b.avi first.
        QCOMPARE(e.files, (QStringList{shown + "/" + test::kGbkClipText, shown + "/b.avi"}));
        // The shown text has to lead back to the exact bytes on disk, or the clip could be listed
        // but not opened.
        QCOMPARE(localPath(e.files[0]), folder + '/' + test::kGbkClipName);
    }

    void readsM3u() {
        const QString folder = dir.filePath("m3u");
        // Directive and blank lines yield nothing and the spaces around a name are trimmed.
        // Relative names start from the list's folder, a file URL is percent-decoded, and
        // backslashes work as separators, so ..\win leads out of m3u to its neighbour win.
        write(folder + "/list.m3u", QByteArray("\xEF\xBB\xBF#EXTM3U\r\n"
                                               "#EXTINF:123,标题不算\r\n"
                                               "第1集.avi\r\n"
                                               "\r\n"
                                               "  sub/第2集.avi  \r\n"
                                               "/abs/第3集.avi\r\n"
                                               "http://example.com/a.avi\r\n"
                                               "file:///abs/%E7%AC%AC4%E9%9B%86.avi\r\n"
                                               "..\\win\\第5集.avi\r\n"));
        // Only this entry's file is created; the other relative ones do not exist and are still
        // listed, so reading a list does not check for them.
        write(dir.filePath("win/第5集.avi"), "x");
        QStringList refused;
        QCOMPARE(readListFile(folder + "/list.m3u", refused),
                 (QStringList{folder + "/第1集.avi", folder + "/sub/第2集.avi", "/abs/第3集.avi",
                              "/abs/第4集.avi", dir.filePath("win/第5集.avi")}));
        // The web address is the only entry turned away, and it is reported, not silently dropped.
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused[0].endsWith("http://example.com/a.avi"));
    }

    void readsPlsInNumberOrder() {
        const QString pls = dir.filePath("pls/list.pls");
        // The lines are out of order on purpose. Sorted by value the keys run 1, 2, 10 and give a,
        // b, c; sorted as text, File10 would come before File2 and give a, c, b. The entry count
        // of 3 does not cut off number 10.
        write(pls, "[playlist]\nFile2=b.avi\nTitle2=B\nFile10=c.avi\nFile1=a.avi\n"
                   "NumberOfEntries=3\nVersion=2\n");
        QStringList refused;
        const QString base = dir.filePath("pls/");
        QCOMPARE(readListFile(pls, refused),
                 (QStringList{base + "a.avi", base + "b.avi", base + "c.avi"}));
        QVERIFY(refused.isEmpty());
    }

    // Lists and folders expand in place; other names, missing ones included, stay.
    void expandsInPlace() {
        const QString folder = dir.filePath("mix");
        // Written in reverse order, so the sorted result does not merely repeat the order of
        // creation.
        write(folder + "/v/2.avi", "x");
        write(folder + "/v/1.avi", "x");
        write(folder + "/l.m3u8", "x.avi\n");
        // The list named last does not exist. It stays in the result under its own name and does
        // not vanish.
        const ExpandedArguments e = expandListArguments(
            {folder + "/first.avi", folder + "/v", folder + "/l.m3u8", folder + "/missing.pls"});
        QCOMPARE(e.files,
                 (QStringList{folder + "/first.avi", folder + "/v/1.avi", folder + "/v/2.avi",
                              folder + "/x.avi", folder + "/missing.pls"}));
    }

    // The desktop entry's list splits into video and playlist types the way the file
    // manager names the files: a .m3u handed over must be read as a list, not played.
    void desktopEntryListsTheTypes() {
        // The environment variable names the desktop entry. When it is unset the text is empty and
        // the match below fails, so the test cannot pass without the file.
        const QByteArray entry = readAll(qEnvironmentVariable("KES_DESKTOP_ENTRY"));
        const QRegularExpressionMatch m =
            QRegularExpression("\nMimeType=([^\n]*)\n").match(QString::fromUtf8(entry));
        QVERIFY(m.hasMatch());
        // The order must agree as well as the types. The entry's value may end in a semicolon, and
        // the empty part after it is skipped.
        QCOMPARE(openedMimeTypes(), m.captured(1).split(';', Qt::SkipEmptyParts));
        const QMimeDatabase db;
        for (const char* name : {"a.m3u", "a.m3u8", "a.pls"}) {
            // Matching by extension goes by the name alone, so these files need not exist.
            const QString type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
            QVERIFY2(listMimeTypes().contains(type), qPrintable(type));
            // A list type that also counted as video could be handed to the player as a clip, so
            // the two sets must not share it.
            QVERIFY2(!videoMimeTypes().contains(type), qPrintable(type));
        }
        for (const char* name : {"a.rmvb", "a.rm", "a.avi", "a.wmv", "a.asf", "a.mpg", "a.mkv"}) {
            const QString type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
            QVERIFY2(videoMimeTypes().contains(type), qPrintable(type));
        }
    }

    void screenshotNames() {
        const QString folder = dir.filePath("shots");
        // 3723.4567 s is 1 hour, 2 minutes and 3.4567 seconds, with the milliseconds rounded to
        // 457. Only the last suffix is cut off, so .part stays in the name.
        const QString first = screenshotPath(folder, "/v/第1集.part.avi", 3723.4567);
        QCOMPARE(first, folder + "/第1集.part 01-02-03.457.png");
        // The name now exists on disk, which is what makes the next call add a number.
        write(first, "png");
        const QString second = screenshotPath(folder, "/v/第1集.part.avi", 3723.4567);
        QCOMPARE(second, folder + "/第1集.part 01-02-03.457 (2).png");
        write(second, "png");
        QCOMPARE(screenshotPath(folder, "/v/第1集.part.avi", 3723.4567),
                 folder + "/第1集.part 01-02-03.457 (3).png");
    }

    void clockTexts_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0:00";
        // Fractions are dropped, not rounded: 754.9 counts as 754, which is 12 times 60 plus 34.
        // Rounding up would show 12:35.
        QTest::newRow("12:34") << 754.9 << "12:34";
        QTest::newRow("hour") << 3600.0 << "1:00:00";
        // Times below zero are shown as zero.
        QTest::newRow("negative") << -3.0 << "0:00";
    }
    void clockTexts() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(clockText(seconds), text);
    }

    void preferencesOutliveTheRun() {
        const QString folder = dir.filePath("prefs");
        {
            // The first object is gone before the second one is made, so the values can only come
            // from the saved file.
            Preferences first(folder);
            QCOMPARE(first.loopMode(), LoopMode::Off);
            QVERIFY(!first.rememberPositions());
            // The setters report whether the choice was kept.
            QVERIFY(first.setLoopMode(LoopMode::List));
            QVERIFY(first.setRememberPositions(true));
        }
        Preferences again(folder);
        QCOMPARE(again.loopMode(), LoopMode::List);
        QVERIFY(again.rememberPositions());
        // Replaced through a temporary file: nothing is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"settings.json"});
        // Unreadable settings fall back to the defaults: the loop mode was List a moment ago and
        // is Off again.
        write(folder + "/settings.json", "{ not json");
        QCOMPARE(Preferences(folder).loopMode(), LoopMode::Off);
    }

    // The key follows the content: the same after a rename, another when either end changes.
    void contentKeys() {
        const QString a = dir.filePath("key/a.avi");
        // At 300 KiB the file is long enough to have a middle that belongs to neither end.
        QByteArray bytes(300 * 1024, 'x');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 % 251);
        write(a, bytes);
        const QString key = contentKey(a);
        QVERIFY(!key.isEmpty());
        QVERIFY(QFile::rename(a, dir.filePath("key/renamed.avi")));
        QCOMPARE(contentKey(dir.filePath("key/renamed.avi")), key);
        // The changed copies keep the length and differ from the original in one byte, so the size
        // cannot be what changes the key.
        QByteArray tail = bytes;
        tail[tail.size() - 10] = '!';
        write(dir.filePath("key/tail.avi"), tail);
        QVERIFY(contentKey(dir.filePath("key/tail.avi")) != key);
        QByteArray head = bytes;
        head[10] = '!';
        write(dir.filePath("key/head.avi"), head);
        QVERIFY(contentKey(dir.filePath("key/head.avi")) != key);
        // The middle is not read: a change there keeps the key (size unchanged).
        QByteArray middle = bytes;
        // Offset 150 KiB is the exact centre of the file.
        middle[150 * 1024] = '!';
        write(dir.filePath("key/middle.avi"), middle);
        QCOMPARE(contentKey(dir.filePath("key/middle.avi")), key);
        // A file that does not exist has an empty key, which callers can tell from a real one.
        QCOMPARE(contentKey(dir.filePath("key/none.avi")), QString());
    }

    void positionStoreKeepsTheNewest() {
        const QString file = dir.filePath("pos/positions.json");
        {
            // A full store as an earlier run left it, the oldest first.
            QByteArray full = "[";
            // Entry i has the key k followed by i and the position i + 0.5, so a value read back
            // later shows which entry it came from.
            for (int i = 0; i < PositionStore::kMaxEntries; ++i)
                full += QStringLiteral("%1{\"key\":\"k%2\",\"position\":%3}")
                            .arg(i ? "," : "")
                            .arg(i)
                            .arg(i + 0.5)
                            .toUtf8();
            write(file, full + "]");
            PositionStore store(file);
            // Loading a store that is exactly full drops nothing.
            QCOMPARE(store.size(), PositionStore::kMaxEntries);
            // Five new keys in a full store push out the five oldest, k0 to k4.
            for (int i = PositionStore::kMaxEntries; i < PositionStore::kMaxEntries + 5; ++i)
                store.keep(QStringLiteral("k%1").arg(i), i + 0.5);
            QCOMPARE(store.size(), PositionStore::kMaxEntries);
            // Kept again, the first key becomes the newest and outlives the next drop.
            store.keep("k5", 99);
            // One more key drops the oldest left. That is k6, since k5 was moved to the newest
            // place just before.
            store.keep("new", 1);
            store.forget("k7");
        }
        const PositionStore again(file);
        // Forgetting k7 frees a place that nothing has filled.
        QCOMPARE(again.size(), PositionStore::kMaxEntries - 1);
        // Of the first seven keys only k5 is left: k0 to k4 gave way to the five new ones and k6
        // to the last.
        for (int i = 0; i <= 6; ++i)
            QVERIFY2(!again.position(QStringLiteral("k%1").arg(i)) || i == 5,
                     qPrintable(QString::number(i)));
        // The later value replaces the 5.5 from the file.
        QCOMPARE(again.position("k5").value_or(-1), 99.0);
        // The oldest entry that was never touched still has its first position.
        QCOMPARE(again.position("k8").value_or(-1), 8.5);
        QCOMPARE(again.position("new").value_or(-1), 1.0);
        QVERIFY(!again.position("k7"));
        QCOMPARE(QDir(dir.filePath("pos")).entryList(QDir::Files), QStringList{"positions.json"});
    }

    // Other programs' bookmarks and their entries in a shared one stay; ours is added.
    void recentFilesMergeWithOthers() {
        const QString xbel = dir.filePath("recent/recently-used.xbel");
        const QString shared = dir.filePath("recent/共享.avi");
        // The list stores percent-encoded addresses, so the Chinese name has to be encoded the
        // same way to match the existing bookmark.
        const QString href = QUrl::fromLocalFile(shared).toString(QUrl::FullyEncoded);
        write(xbel, QByteArray(kForeignXbel).replace("SHARED", href.toUtf8()));
        RecentFiles recent(xbel);
        // The shared clip is added twice with another between, which tests both the count and the
        // move to the front of the latest.
        QVERIFY(recent.add(shared));
        QVERIFY(recent.add(dir.filePath("recent/新.avi")));
        QVERIFY(recent.add(shared));
        const QString mine =
            QUrl::fromLocalFile(dir.filePath("recent/新.avi")).toString(QUrl::FullyEncoded);
        // This program's count goes to 2 while the other program's stays at 1 in the same
        // bookmark, and no second bookmark is made for the shared clip.
        QCOMPARE(
            applications(xbel),
            (QStringList{"file:///home/u/report.odt|LibreOffice|3", href + "|VLC media player|1",
                         href + "|Kestrunedirodeze|2", mine + "|Kestrunedirodeze|1"}));
        // The raw text is checked too, since groups and namespace declarations do not show in the
        // summary above.
        const QByteArray text = readAll(xbel);
        QVERIFY2(text.contains("<bookmark:group>LibreOffice</bookmark:group>"), text.constData());
        QVERIFY(
            text.contains("xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\""));
        QVERIFY(text.contains("exec=\"&apos;kestrunedirodeze %u&apos;\""));
        // Only what this program started, the latest first.
        QCOMPARE(recent.latest(10), (QStringList{shared, dir.filePath("recent/新.avi")}));
        // The limit cuts from the old end, leaving the newest.
        QCOMPARE(recent.latest(1), QStringList{shared});
    }

    void recentFilesLeaveAForeignFileAlone() {
        const QString xbel = dir.filePath("recent2/recently-used.xbel");
        // The tag is never closed, so this does not parse as XML.
        write(xbel, "<xbel><bookmark href=\"file:///a\"");
        QVERIFY(!RecentFiles(xbel).add(dir.filePath("x.avi")));
        // The refused add must leave the file byte for byte as it was, because its content belongs
        // to other programs.
        QCOMPARE(readAll(xbel), QByteArray("<xbel><bookmark href=\"file:///a\""));
        // A new list is a valid bookmark file of its own.
        const QString fresh = dir.filePath("recent3/recently-used.xbel");
        // Neither the list nor its folder exists yet, and both are created. The clip itself need
        // not exist to be added.
        QVERIFY(RecentFiles(fresh).add("/v/a b.avi"));
        // The space is stored as %20 and comes back as a space from latest.
        QCOMPARE(applications(fresh), QStringList{"file:///v/a%20b.avi|Kestrunedirodeze|1"});
        QCOMPARE(RecentFiles(fresh).latest(10), QStringList{"/v/a b.avi"});
    }
};

// Q_OBJECT stands in a .cpp file here, so the generated moc source is included below it for Qt
// Test to find the slots.
QTEST_MAIN(TestDailyFiles)
#include "test_daily_files.moc"
