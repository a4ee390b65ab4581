// What the player keeps (settings, positions, the desktop's recent list, playlists) on the
// disks and files users have: full, damaged, shared with other programs, not files at all.
#include "FakeEngine.h"
#include "PrivateMount.h"
#include "playlist/PlaylistFile.h"
#include "session/PlaybackMemory.h"
#include "session/PositionStore.h"
#include "session/Preferences.h"
#include "session/RecentFiles.h"
#include "shared/Failure.h"
#include "shared/StateFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#undef signals
#include <gio/gio.h>

using namespace kes;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool write(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() &&
           f.flush();
}

QString uriOf(const QString& path) {
    gchar* uri = g_filename_to_uri(QFile::encodeName(path).constData(), nullptr, nullptr);
    const QString out = QString::fromUtf8(uri);
    g_free(uri);
    return out;
}

// The list as GLib writes it; `b` is freed.
QByteArray takeData(GBookmarkFile* b) {
    gsize n = 0;
    gchar* data = g_bookmark_file_to_data(b, &n, nullptr);
    const QByteArray out(data, qsizetype(n));
    g_free(data);
    g_bookmark_file_free(b);
    return out;
}

// Another program's recent list as GLib writes it: `count` files of its own.
QByteArray foreignList(int count, const char* app = "gedit", const char* prefix = "/doc/") {
    GBookmarkFile* b = g_bookmark_file_new();
    for (int i = 0; i < count; ++i) {
        const QByteArray uri = uriOf(QStringLiteral("%1%2.txt").arg(prefix).arg(i)).toUtf8();
        g_bookmark_file_add_application(b, uri.constData(), app, "gedit %u");
        g_bookmark_file_set_mime_type(b, uri.constData(), "text/plain");
    }
    return takeData(b);
}

// The list as GLib's own reader sees it; null when GLib refuses it.
struct Bookmarks {
    GBookmarkFile* b = g_bookmark_file_new();
    bool ok = false;
    QString error;
    explicit Bookmarks(const QString& path) {
        GError* e = nullptr;
        ok = g_bookmark_file_load_from_file(b, QFile::encodeName(path).constData(), &e);
        if (e) error = QString::fromUtf8(e->message), g_error_free(e);
    }
    ~Bookmarks() { g_bookmark_file_free(b); }
    int size() const { return g_bookmark_file_get_size(b); }
    bool has(const QString& uri, const char* app) const {
        return g_bookmark_file_has_application(b, uri.toUtf8().constData(), app, nullptr);
    }
};

// A list from entries "name:app:count": /m/name.avi registered by app, count times, at a time
// that follows from the count (a change as a writer makes it).
QByteArray listOf(const QStringList& entries) {
    GBookmarkFile* b = g_bookmark_file_new();
    for (const QString& entry : entries) {
        const QStringList field = entry.split(':');
        const QByteArray uri = uriOf(QStringLiteral("/m/%1.avi").arg(field[0])).toUtf8();
        const QByteArray app = field[1].toUtf8();
        GDateTime* stamp = g_date_time_new_utc(2020, 1, field[2].toInt(), 12, 0, 0);
        g_bookmark_file_set_application_info(b, uri.constData(), app.constData(),
                                             (app + " %u").constData(), field[2].toInt(), stamp,
                                             nullptr);
        g_bookmark_file_set_modified_date_time(b, uri.constData(), stamp);
        g_bookmark_file_set_visited_date_time(b, uri.constData(), stamp);
        g_date_time_unref(stamp);
    }
    return takeData(b);
}

// The entries of a list, as listOf() takes them, sorted; "unreadable" when GLib refuses it.
QStringList entriesOf(const QByteArray& list) {
    GBookmarkFile* b = g_bookmark_file_new();
    QStringList entries;
    if (!g_bookmark_file_load_from_data(b, list.constData(), gsize(list.size()), nullptr)) {
        g_bookmark_file_free(b);
        return {QStringLiteral("unreadable")};
    }
    gsize n = 0;
    gchar** uris = g_bookmark_file_get_uris(b, &n);
    for (gsize i = 0; i < n; ++i) {
        gsize apps = 0;
        gchar** names = g_bookmark_file_get_applications(b, uris[i], &apps, nullptr);
        for (gsize a = 0; a < apps; ++a) {
            unsigned count = 0;
            g_bookmark_file_get_application_info(b, uris[i], names[a], nullptr, &count, nullptr,
                                                 nullptr);
            gchar* file = g_filename_from_uri(uris[i], nullptr, nullptr);
            entries << QStringLiteral("%1:%2:%3")
                           .arg(QFileInfo(QString::fromUtf8(file)).completeBaseName(),
                                QString::fromUtf8(names[a]))
                           .arg(count);
            g_free(file);
        }
        g_strfreev(names);
    }
    g_strfreev(uris);
    g_bookmark_file_free(b);
    entries.sort();
    return entries;
}

QString someFile(QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    write(path, QByteArray(2000, 'v'));
    return path;
}

} // namespace

class TestState : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }

    // A full disk: every writer fails, the file it replaces stays byte for byte, no
    // temporary file is left, and the user hears of it once.
    void fullDiskKeepsEveryFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("settings") << "settings.json";
        QTest::addRow("positions") << "positions.json";
        QTest::addRow("recent list") << "recently-used.xbel";
        QTest::addRow("playlist") << "list.mvk";
    }
    void fullDiskKeepsEveryFile() {
        KES_IN_PRIVATE_TMPFS(QStringLiteral("512k"), false);
        QFETCH(QString, name);
        QDir disk(test::privateTmpfs());
        for (const QString& left : disk.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(disk.remove(left)); // the rows share the disk
        const QString file = disk.filePath(name);
        QByteArray before;
        if (name == "settings.json") before = "{\"loop\": \"list\", \"rememberPositions\": true}\n";
        if (name == "positions.json") {
            QJsonArray list;
            for (int i = 0; i < 300; ++i)
                list.append(
                    QJsonObject{{"key", QStringLiteral("%1-abc").arg(i)}, {"position", 30}});
            before = QJsonDocument(list).toJson(QJsonDocument::Compact);
        }
        if (name == "recently-used.xbel") before = foreignList(10);
        if (name == "list.mvk") before = "/v/a.avi\r\n/v/b.avi\r\n";
        QVERIFY(write(file, before));
        // Fill what is left.
        {
            QFile filler(disk.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        bool failed = false;
        if (name == "settings.json") {
            Preferences p(disk.path());
            QCOMPARE(p.loopMode(), LoopMode::List);
            failed = !p.setLoopMode(LoopMode::Entry);
        } else if (name == "positions.json") {
            PositionStore store(file);
            QCOMPARE(store.size(), 300);
            for (int i = 0; i < 40; ++i)
                store.keep(QStringLiteral("new-%1").arg(i), 12);
            failed = !store.writeError().isEmpty();
        } else if (name == "recently-used.xbel") {
            RecentFiles recent(file);
            failed = !recent.add("/v/电影 (2004).avi") && !recent.writeError().isEmpty();
        } else {
            try {
                writePlaylistFile(file, QStringList(5000, QStringLiteral("/v/a long entry.avi")));
            } catch (const StepFailed& e) {
                failed = e.message().contains("write") || e.message().contains("fsync");
            }
        }
        QVERIFY(failed);
        QCOMPARE(bytesOf(file), before);
        QCOMPARE(disk.entryList(QDir::Files | QDir::Hidden).size(), 2); // the file and the filler
    }

    // The user hears once per file, however many writes fail.
    void fullDiskIsToldOnce() {
        KES_IN_PRIVATE_TMPFS(QStringLiteral("64k"), false);
        const QDir disk(test::privateTmpfs());
        {
            QFile filler(disk.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
            }
        }
        QStringList told;
        {
            auto prefs = std::make_shared<Preferences>(disk.path(), Preferences::ReadLater);
            PlaybackMemory memory(prefs, disk.filePath("positions.json"),
                                  disk.filePath("recently-used.xbel"));
            memory.setHooks({{}, [&](const QString& t) { told << t; }});
            memory.flush();
            for (LoopMode m : {LoopMode::Entry, LoopMode::List, LoopMode::Off})
                prefs->setLoopMode(m);
            memory.flush();
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith("无法保存 settings.json："), qPrintable(told.first()));
        QVERIFY(!QFile::exists(disk.filePath("settings.json")));
    }

    // What is not a regular file is not read (a FIFO would block), nor replaced (a link to
    // a device stays a link to it); a link to a regular file is written through, and the
    // file keeps its permissions.
    void notRegularFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* name : {"settings.json", "positions.json", "recently-used.xbel"}) {
            QTest::addRow("FIFO at %s", name) << name << "fifo";
            QTest::addRow("link to /dev/null at %s", name) << name << "device";
        }
    }
    void notRegularFiles() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString file = m_dir->filePath(name);
        const QByteArray bytes = QFile::encodeName(file);
        if (kind == "fifo")
            QVERIFY(::mkfifo(bytes.constData(), 0600) == 0);
        else
            QVERIFY(::symlink("/dev/null", bytes.constData()) == 0);
        QElapsedTimer t;
        t.start();
        QCOMPARE(readStateFile(file, 1 << 20).status, StateRead::NotRegular);
        if (name == "settings.json") {
            Preferences p(m_dir->path());
            QCOMPARE(p.loopMode(), LoopMode::Off);
            QVERIFY(!p.setLoopMode(LoopMode::List));
        } else if (name == "positions.json") {
            PositionStore store(file);
            QVERIFY(!store.isKept());
            store.keep("1-a", 20);
        } else {
            RecentFiles recent(file);
            QVERIFY(!recent.add(someFile(*m_dir, "a.avi")));
            QVERIFY(recent.latest(10).isEmpty());
        }
        QVERIFY(t.elapsed() < 5000);
        struct stat st {};
        QVERIFY(::lstat(bytes.constData(), &st) == 0);
        QVERIFY(kind == "fifo" ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
        QVERIFY(::stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir->path()).entryList({name + ".*"}, QDir::Files | QDir::System),
                 QStringList());
    }

    void linkToARegularFileIsWrittenThrough() {
        const QString real = m_dir->filePath("elsewhere/recent.xbel");
        QVERIFY(QDir().mkpath(m_dir->filePath("elsewhere")));
        QVERIFY(write(real, foreignList(3)));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0444) == 0);
        const QString link = m_dir->filePath("recently-used.xbel");
        QVERIFY(QFile::link(real, link));
        QVERIFY(RecentFiles(link).add(someFile(*m_dir, "b.avi")));
        QVERIFY(QFileInfo(link).isSymLink());
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(real).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, 0444u);
        QCOMPARE(Bookmarks(real).size(), 4);
    }

    // A damaged positions file: what can be made out of it is kept, the file itself is put
    // aside, and the next save holds the rest and the new one.
    void damagedPositions_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("atLeast");
        QTest::addRow("cut short by 40 bytes") << "cut" << 998;
        QTest::addRow("one NaN") << "nan" << 998;
        QTest::addRow("one byte changed") << "byte" << 997;
    }
    void damagedPositions() {
        QFETCH(QString, damage);
        QFETCH(int, atLeast);
        const QString file = m_dir->filePath("positions.json");
        // As the store writes it.
        QJsonArray list;
        for (int i = 0; i < 999; ++i)
            list.append(QJsonObject{
                {"key", QStringLiteral("%1-key").arg(i)}, {"position", 20 + i}, {"length", 5000}});
        QByteArray data = QJsonDocument(list).toJson(QJsonDocument::Compact);
        QVERIFY(write(file, data));
        QCOMPARE(PositionStore(file).size(), 999);
        if (damage == "cut") data.chop(40);
        if (damage == "nan") data.replace("\"position\":520", "\"position\":NaN");
        if (damage == "byte") data[data.size() / 2] = char(0xFF);
        QVERIFY(write(file, data));
        {
            PositionStore store(file);
            QVERIFY2(store.size() >= atLeast, qPrintable(QString::number(store.size())));
            QCOMPARE(store.position("1-key"), std::optional<double>(21));
            store.keep("new-key", 11);
        }
        const QStringList aside = QDir(m_dir->path()).entryList({"positions.json.damaged-*"});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(bytesOf(m_dir->filePath(aside.first())), data);
        const PositionStore again(file);
        QVERIFY(again.size() >= atLeast + 1);
        QCOMPARE(again.position("new-key"), std::optional<double>(11));
    }

    // Values that are no position are not taken: not finite, negative, past the clip.
    void positionValuesAreChecked() {
        const QString file = m_dir->filePath("positions.json");
        QVERIFY(write(file, R"([{"key":"1-a","position":-3},{"key":"2-b","position":1e999},
            {"key":"3-c","position":50,"length":40},{"key":"4-d","position":"x"},
            {"key":"5-e","position":12,"length":40}])"));
        PositionStore store(file);
        QCOMPARE(store.size(), 1);
        QCOMPARE(store.position("5-e"), std::optional<double>(12));
    }

    // 100,000 entries: read at once, the newest 1,000 kept, and each change quick.
    void hugePositionsFile() {
        const QString file = m_dir->filePath("positions.json");
        QByteArray data = "[";
        for (int i = 0; i < 100000; ++i)
            data += QStringLiteral("%1{\"key\":\"%2-%3\",\"position\":30}")
                        .arg(i ? "," : "")
                        .arg(i)
                        .arg(QString(64, 'a'))
                        .toLatin1();
        data += "]";
        QVERIFY(write(file, data));
        QElapsedTimer t;
        t.start();
        PositionStore store(file);
        QCOMPARE(store.size(), PositionStore::kMaxEntries);
        QVERIFY(store.position(QStringLiteral("99999-") + QString(64, 'a')));
        QVERIFY(!store.position(QStringLiteral("98999-") + QString(64, 'a')));
        for (int i = 0; i < 20; ++i)
            store.keep(QStringLiteral("n%1").arg(i), 15);
        QCOMPARE(store.size(), PositionStore::kMaxEntries);
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(PositionStore(file).size(), PositionStore::kMaxEntries);
        // Past the limit the file is not read, nor written over.
        const QString big = m_dir->filePath("big.json");
        QVERIFY(write(big, "[]"));
        QVERIFY(::truncate(QFile::encodeName(big).constData(), PositionStore::kMaxFileBytes + 1) ==
                0);
        PositionStore tooBig(big);
        tooBig.keep("1-a", 20);
        QVERIFY(!tooBig.isKept());
        QCOMPARE(QFileInfo(big).size(), PositionStore::kMaxFileBytes + 1);
    }

    // What GLib writes and reads stays readable to GLib, whatever other programs put in it.
    void glibReadsWhatIsWritten_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("foreign");
        // A bookmark that names no application is no recent file: GLib drops it on writing.
        QTest::addColumn<bool>("kept");
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        QTest::addRow("a bookmark dated 9999")
            << head +
                   R"(<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"><bookmark href="file:///doc/far.txt" added="9999-12-31T00:00:00Z" modified="9999-12-31T00:00:00Z" visited="9999-12-31T00:00:00Z"><info><metadata owner="http://freedesktop.org"><mime:mime-type type="text/plain"/><bookmark:applications><bookmark:application name="gedit" exec="'gedit %u'" modified="9999-12-31T00:00:00Z" count="1"/></bookmark:applications></metadata></info></bookmark></xbel>)"
            << "file:///doc/far.txt" << true;
        QTest::addRow("a root without namespaces")
            << head +
                   R"(<xbel version="1.0"><bookmark href="file:///doc/plain.txt" added="2020-01-01T00:00:00Z" modified="2020-01-01T00:00:00Z" visited="2020-01-01T00:00:00Z"></bookmark></xbel>)"
            << "file:///doc/plain.txt" << false;
    }
    void glibReadsWhatIsWritten() {
        QFETCH(QByteArray, list);
        QFETCH(QString, foreign);
        QFETCH(bool, kept);
        const QString file = m_dir->filePath("recently-used.xbel");
        QVERIFY(write(file, list));
        const QString clip = someFile(*m_dir, "Café (2004) & 'ours'!.avi");
        QVERIFY(RecentFiles(file).add(clip));
        const Bookmarks read(file);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.size(), kept ? 2 : 1);
        QVERIFY(read.has(uriOf(clip), RecentFiles::kApplication));
        QCOMPARE(bool(g_bookmark_file_has_item(read.b, foreign.toUtf8().constData())), kept);
        if (kept) {
            GDateTime* added =
                g_bookmark_file_get_added_date_time(read.b, foreign.toUtf8().constData(), nullptr);
            QVERIFY(added);
            QCOMPARE(g_date_time_get_year(added), 9999);
        }
        QCOMPARE(RecentFiles(file).latest(10), QStringList{clip});
    }

    // A name GLib wrote first is the same bookmark when the player adds it.
    void sameBookmarkAsGlib() {
        const QString file = m_dir->filePath("recently-used.xbel");
        const QString clip = someFile(*m_dir, "Movie (2004).avi");
        GBookmarkFile* b = g_bookmark_file_new();
        g_bookmark_file_add_application(b, uriOf(clip).toUtf8().constData(), "totem", "totem %u");
        QVERIFY(g_bookmark_file_to_file(b, QFile::encodeName(file).constData(), nullptr));
        g_bookmark_file_free(b);
        QVERIFY(RecentFiles(file).add(clip));
        const Bookmarks read(file);
        QCOMPARE(read.size(), 1);
        QVERIFY(read.has(uriOf(clip), "totem"));
        QVERIFY(read.has(uriOf(clip), RecentFiles::kApplication));
    }

    // A list GLib refuses (a wrong encoding label, a deep nest) is left exactly as it is.
    void unreadableListIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addRow("ISO-8859-1") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<xbel version=\"1.0\">"
            "<bookmark href=\"file:///doc/Caf\xe9.txt\" added=\"2020-01-01T00:00:00Z\">"
            "<title>Caf\xe9</title></bookmark></xbel>");
        QByteArray deep = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">";
        for (int i = 0; i < 200000; ++i)
            deep += "<folder>";
        QTest::addRow("200,000 nested folders") << deep;
    }
    void unreadableListIsLeftAlone() {
        QFETCH(QByteArray, list);
        const QString file = m_dir->filePath("recently-used.xbel");
        QVERIFY(write(file, list));
        QElapsedTimer t;
        t.start();
        QVERIFY(!RecentFiles(file).add(someFile(*m_dir, "c.avi")));
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(bytesOf(file), list);
    }

    // A list past the size limit is not read, and stays as it is for the rest of the run.
    void tooLargeListIsNotRead() {
        const QString file = m_dir->filePath("recently-used.xbel");
        const QByteArray list = foreignList(2);
        QVERIFY(write(file, list));
        QVERIFY(::truncate(QFile::encodeName(file).constData(), RecentFiles::kMaxFileBytes + 1) ==
                0);
        RecentFiles recent(file);
        QVERIFY(!recent.add(someFile(*m_dir, "d.avi")));
        QCOMPARE(QFileInfo(file).size(), RecentFiles::kMaxFileBytes + 1);
        QVERIFY(write(file, list));
        QVERIFY(!recent.add(someFile(*m_dir, "e.avi"))); // off for the run
        QCOMPARE(bytesOf(file), list);
    }

    // The player keeps its own share of the list: the latest kOwnEntries of its files.
    void ownEntriesAreBounded() {
        const QString file = m_dir->filePath("recently-used.xbel");
        QVERIFY(write(file, foreignList(20)));
        RecentFiles recent(file);
        QStringList clips;
        for (int i = 0; i < RecentFiles::kOwnEntries + 5; ++i) {
            clips.prepend(someFile(*m_dir, QStringLiteral("%1.avi").arg(i)));
            QVERIFY(recent.add(clips.first()));
        }
        const Bookmarks read(file);
        QCOMPARE(read.size(), 20 + RecentFiles::kOwnEntries);
        QCOMPARE(recent.latest(1000), clips.mid(0, RecentFiles::kOwnEntries));
    }

    // A version another program put in place between our read and our write is neither
    // overwritten unseen nor put back over ours (which would drop what a third wrote after
    // reading ours): it comes back to be merged, and nothing is left beside the file.
    void displacedVersionComesBack() {
        const QString file = m_dir->filePath("list");
        QVERIFY(write(file, "first"));
        const StateRead before = readStateFile(file, 1 << 20);
        StateRead displaced;
        QVERIFY(replaceFile(file, "second", &before, &displaced));
        QCOMPARE(displaced.status, StateRead::Missing);
        const StateRead read = readStateFile(file, 1 << 20);
        QVERIFY(write(file + ".theirs", "theirs"));
        QCOMPARE(::rename(QFile::encodeName(file + ".theirs").constData(),
                          QFile::encodeName(file).constData()),
                 0);
        QVERIFY(!replaceFile(file, "ours", &read, &displaced));
        QCOMPARE(displaced.status, StateRead::Ok);
        QCOMPARE(displaced.data, QByteArray("theirs"));
        QCOMPARE(bytesOf(file), QByteArray("ours"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"list"});
    }

    // Another version of the same size and time stamp, in the inode the one read had (a file
    // system hands a freed inode out again at once): still told apart, by its bytes.
    void lookalikeVersionComesBack() {
        const QString file = m_dir->filePath("list");
        const QByteArray name = QFile::encodeName(file);
        QVERIFY(write(file, "first"));
        const StateRead before = readStateFile(file, 1 << 20);
        struct stat was {};
        QCOMPARE(::stat(name.constData(), &was), 0);
        QCOMPARE(::unlink(name.constData()), 0);
        QVERIFY(write(file, "other"));
        const timespec times[2] = {was.st_atim, was.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        struct stat now {};
        QCOMPARE(::stat(name.constData(), &now), 0);
        if (now.st_ino != was.st_ino) QSKIP("this file system gave the new file another inode");
        StateRead displaced;
        QVERIFY(!replaceFile(file, "ours", &before, &displaced));
        QCOMPARE(displaced.status, StateRead::Ok);
        QCOMPARE(displaced.data, QByteArray("other"));
        QCOMPARE(bytesOf(file), QByteArray("ours"));
    }

    // What another program changed between the list we read and the one our write displaced
    // goes into ours: its additions, and its changes where they are the later, as it wrote
    // them.
    void displacedChangesAreMerged_data() {
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("ours");
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<bool>("took"); // anything of theirs went in: the list is written again
        const QStringList a{"a:gedit:1"};
        QTest::addRow("theirs added")
            << a << QStringList{"a:gedit:1", "p:kes:1"} << listOf({"a:gedit:1", "f:other:1"})
            << QStringList{"a:gedit:1", "f:other:1", "p:kes:1"} << true;
        // Theirs may be written on a list of ours that lacked what a write of theirs had
        // added before: taken as removed, their own entries went (18 of 200 in a run).
        QTest::addRow("theirs lacks some")
            << QStringList{"a:gedit:1", "b:gedit:1"}
            << QStringList{"a:gedit:1", "b:gedit:1", "p:kes:1"} << listOf(a)
            << QStringList{"a:gedit:1", "b:gedit:1", "p:kes:1"} << false;
        QTest::addRow("theirs changed")
            << a << QStringList{"a:gedit:1", "p:kes:1"} << listOf({"a:gedit:2"})
            << QStringList{"a:gedit:2", "p:kes:1"} << true;
        QTest::addRow("theirs changed, ours later")
            << a << QStringList{"a:gedit:3"} << listOf({"a:gedit:2"}) << QStringList{"a:gedit:3"}
            << false;
        QTest::addRow("ours changed, theirs did not")
            << a << QStringList{"a:gedit:3"} << listOf({"a:gedit:1", "f:other:1"})
            << QStringList{"a:gedit:3", "f:other:1"} << true;
        // Our own dropped past its share: theirs, written before, does not bring it back.
        QTest::addRow("removed since, theirs left it")
            << QStringList{"a:gedit:1", "p:kes:1"} << a
            << listOf({"a:gedit:1", "f:other:1", "p:kes:1"})
            << QStringList{"a:gedit:1", "f:other:1"} << true;
        QTest::addRow("no list before")
            << QStringList{} << QStringList{"p:kes:1"} << listOf({"f:other:1"})
            << QStringList{"f:other:1", "p:kes:1"} << true;
        // Looked at again, the list already has what they wrote: nothing to write.
        QTest::addRow("theirs already in")
            << QStringList{} << QStringList{"a:gedit:2", "f:other:1", "p:kes:1"}
            << listOf({"a:gedit:2", "f:other:1"})
            << QStringList{"a:gedit:2", "f:other:1", "p:kes:1"} << false;
        QTest::addRow("theirs unreadable") << a << QStringList{"a:gedit:1", "p:kes:1"}
                                           << QByteArray("<xbel version=\"1.0\"><bookmark")
                                           << QStringList{"a:gedit:1", "p:kes:1"} << false;
    }
    void displacedChangesAreMerged() {
        QFETCH(QStringList, base);
        QFETCH(QStringList, ours);
        QFETCH(QByteArray, theirs);
        QFETCH(QStringList, merged);
        QFETCH(bool, took);
        bool tookAny = !took;
        const QByteArray result = mergeRecentChanges(
            listOf(ours), base.isEmpty() ? QByteArray() : listOf(base), theirs, &tookAny);
        QCOMPARE(entriesOf(result), merged);
        QCOMPARE(tookAny, took);
        // Their bookmarks as they wrote them: GLib's getters would give the command expanded.
        if (merged.contains("f:other:1")) QVERIFY(result.contains("exec=\"&apos;other %u&apos;\""));
    }

    // Another program adds bookmarks while 30 items play: none of its entries is lost.
    // One that holds the list a while before saving it (as GTK's recent manager holds its
    // copy) may have read a version of ours put in before its last one was merged back.
    void concurrentWriterLosesNothing_data() {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("writes");
        QTest::addRow("saves at once") << 0 << 200;
        QTest::addRow("holds up to 60 ms") << 60 << 60;
    }
    void concurrentWriterLosesNothing() {
        QFETCH(int, holdMs);
        QFETCH(int, writes);
        const QString file = m_dir->filePath("recently-used.xbel");
        QVERIFY(write(file, foreignList(50, "other", "/old/")));
        QStringList clips;
        for (int i = 0; i < 30; ++i)
            clips << someFile(*m_dir, QStringLiteral("item %1.avi").arg(i));
        std::atomic_bool stop{false};
        std::thread other([&] {
            const QByteArray path = QFile::encodeName(file);
            for (int i = 0; i < writes; ++i) {
                GBookmarkFile* b = g_bookmark_file_new();
                g_bookmark_file_load_from_file(b, path.constData(), nullptr);
                const QByteArray uri = uriOf(QStringLiteral("/new/%1.txt").arg(i)).toUtf8();
                g_bookmark_file_add_application(b, uri.constData(), "other", "other %u");
                if (holdMs > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(
                        QRandomGenerator::global()->bounded(holdMs * 1000)));
                g_bookmark_file_to_file(b, path.constData(), nullptr);
                g_bookmark_file_free(b);
            }
            stop = true;
        });
        const auto joined = qScopeGuard([&] { other.join(); });
        // Their entries missing from the list, and whether theirs from before are all there.
        const auto lostOf = [&] {
            const Bookmarks read(file);
            QStringList lost;
            if (!read.ok) lost << read.error;
            for (int i = 0; i < writes; ++i)
                if (!read.has(uriOf(QStringLiteral("/new/%1.txt").arg(i)), "other"))
                    lost << QString::number(i);
            for (int i = 0; i < 50; ++i)
                if (!read.has(uriOf(QStringLiteral("/old/%1.txt").arg(i)), "other"))
                    lost << QStringLiteral("old %1").arg(i);
            return lost.join(' ');
        };
        FakeEngine engine;
        auto prefs =
            std::make_shared<Preferences>(m_dir->filePath("config"), Preferences::ReadLater);
        PlaybackMemory memory(prefs, m_dir->filePath("config/positions.json"), file);
        for (const QString& clip : clips) {
            engine.setMediaPath(clip);
            memory.observe(engine); // a new item
            memory.observe(engine); // playing
            QTest::qWait(10);
        }
        QTRY_VERIFY_WITH_TIMEOUT(stop, 60000);
        // What a late write on an old version dropped is put back while the player runs on.
        QTRY_COMPARE_WITH_TIMEOUT(lostOf(), QString(), 4000);
        memory.flush();
        QCOMPARE(lostOf(), QString());
    }

  private:
    std::optional<QTemporaryDir> m_dir;
};

QTEST_MAIN(TestState)
#include "test_state.moc"
