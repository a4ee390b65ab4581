/*
 * Checks the breadth-first folder walk, the name patterns it filters by and the choice of volumes
 * offered for a search. A walk test builds a tree, either real files or a scripted FakeFolders,
 * sends it through walk() and compares how the run ended, what was found in which order and which
 * subfolders were queued. Real trees show what the disk source reads; the fakes add a volume that
 * vanishes midway, a second volume or a repeated inode. The volume tests mostly judge made-up
 * mount tables, with one look at the running system.
 */
#include "FakeFolders.h"
#include "NameBytes.h"
#include "TempDrive.h"
#include "Walking.h"
#include "search/DirectorySource.h"
#include "search/DriveWalk.h"
#include "search/Drives.h"
#include "shared/Failure.h"
#include "shared/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace kes;
using kes::test::FakeFolders;
using kes::test::touch;
using kes::test::walk;
using kes::test::Walked;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table, and the slot with the same name less that ending then runs once for each row.
// m_drive lives as long as this object, so its temporary folder is shared and just "drive/" inside
// it is renewed.
class TestDriveWalk : public QObject {
    Q_OBJECT
    test::TempDrive m_drive;

  private slots:
    // The names below read as a Chinese locale reads them, wherever the tests run.
    void initTestCase() { kes::setLegacyNames(kes::LegacyNames::Chinese); }
    // Runs before every test function and every data row, so no test sees files left by another.
    // When it fails, Qt Test does not run the function it was preparing.
    void init() { QVERIFY(m_drive.reset()); }

    void breadthFirstOrderOnARealTree() {
        // The names come in neither sorted order nor one case, so the expected order cannot come
        // from the order of creation. Three names begin with a dot, to show that hidden files and
        // folders are left out, and beta gets such a file so that it exists without a visible one.
        for (const char* f : {"b.rm", "A.RM", "c.avi", ".hidden.rm", "zeta/z1.rm",
                              "zeta/sub/deep.rm", "Alpha/a1.rm", "Alpha/x.txt", "Alpha/inner/i.rm",
                              "beta/.keep", ".cache/hidden.rm", "movie.rm.bak", "clip.rmvb"})
            touch(m_drive.root + f);
        DirectorySource disk;
        const Walked r = walk(disk, m_drive.root, "*.rm");
        QCOMPARE(r.end, WalkEnd::Complete);
        const QStringList expected = {m_drive.root + "A.RM",
                                      m_drive.root + "b.rm",
                                      m_drive.root + "Alpha/a1.rm",
                                      m_drive.root + "zeta/z1.rm",
                                      m_drive.root + "Alpha/inner/i.rm",
                                      m_drive.root + "zeta/sub/deep.rm"};
        QCOMPARE(r.found, expected);
        // The root queues three folders, then Alpha adds inner and zeta adds sub; .cache is not
        // among them. That gives the counts compared next: the root's two files see 0, Alpha/a1.rm
        // sees 3 + 1 = 4, and zeta/z1.rm and the two deeper files see 5.
        QCOMPARE(r.subDir,
                 QStringList({m_drive.root + "Alpha", m_drive.root + "beta", m_drive.root + "zeta",
                              m_drive.root + "Alpha/inner", m_drive.root + "zeta/sub"}));
        // The root's files come before anything is queued; every other folder queues
        // its subfolders before its files are listed.
        QCOMPARE(r.queuedWhenFound, QList<qsizetype>({0, 0, 4, 5, 5, 5}));
    }

    // Names copied from Windows: a GBK folder is walked into, below it too, and every
    // result shows its Chinese text and opens as the file found.
    void namesNotInUtf8() {
        test::ScratchFolder drive;
        // The tree is built from bytes, because these names are not valid UTF-8 and a QString path
        // could not spell them the usual way. The walk below gets the same folder as text.
        const QByteArray root = drive.bytes() + '/';
        const QByteArray films = root + "\xb5\xe7\xd3\xb0"; // 电影 in GBK
        QVERIFY(test::makeFolderBytes(films));
        QVERIFY(test::makeFolderBytes(films + "/sub"));
        // The GBK folder holds one file named in GBK and one in UTF-8, so the encoding has to be
        // settled for each name and not once for a whole path.
        for (const QByteArray& f :
             {films + "/\xb2\xe2\xca\xd4.avi", films + "/" + QByteArray("片.avi"),
              films + "/sub/deep.avi", root + "a\xff.avi", root + "x.txt"})
            QVERIFY(test::writeFileBytes(f, "x"));
        DirectorySource disk;
        const QString shownRoot = drive.path() + QLatin1Char('/');
        const Walked r = walk(disk, shownRoot, "*.avi");
        QCOMPARE(r.end, WalkEnd::Complete);
        // The byte 0xFF fits neither UTF-8 nor GBK, so it is shown as the lone surrogate 0xDC00 +
        // 0xFF = 0xDCFF, which keeps the byte's value in the text. Within the folder 测 (U+6D4B)
        // sorts before 片 (U+7247).
        QCOMPARE(r.found, (QStringList{shownRoot + QString::fromUtf16(u"a\xDCFF.avi"),
                                       shownRoot + QStringLiteral("电影/测试.avi"),
                                       shownRoot + QStringLiteral("电影/片.avi"),
                                       shownRoot + QStringLiteral("电影/sub/deep.avi")}));
        for (const QString& found : r.found)
            QVERIFY2(isLocalFile(found), qPrintable(found));
    }

    void rootWithoutSubfoldersListsOnlyItsFiles() {
        touch(m_drive.root + "one.wmv");
        touch(m_drive.root + "Two.WMV");
        touch(m_drive.root + "three.avi");
        DirectorySource disk;
        const Walked r = walk(disk, m_drive.root, "*.wmv");
        QCOMPARE(r.end, WalkEnd::Complete);
        // Case is ignored in the order: by plain character codes "T" (0x54) would come before "o"
        // (0x6F) and put Two.WMV first.
        QCOMPARE(r.found, QStringList({m_drive.root + "one.wmv", m_drive.root + "Two.WMV"}));
        QVERIFY(r.subDir.isEmpty());
    }

    // The pattern *.* takes every name, as in DOS, so README and noext are found without a dot.
    // sub/noext comes last because the root's files precede those of its subfolders; sorted as
    // whole paths it would stand before x.avi~.
    void everyFileForStarDotStar() {
        for (const char* f : {"README", "a.b.c", "x.avi~", "sub/noext"})
            touch(m_drive.root + f);
        DirectorySource disk;
        const Walked r = walk(disk, m_drive.root, "*.*");
        QCOMPARE(r.found, QStringList({m_drive.root + "a.b.c", m_drive.root + "README",
                                       m_drive.root + "x.avi~", m_drive.root + "sub/noext"}));
    }

    // A pattern has to cover the whole name, so *.rm refuses both clip.rmvb and clip.rm.bak. Names
    // are given without a folder.
    void patterns_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("upper-case extension") << "*.rm"
                                              << "clip.RM" << true;
        QTest::newRow("longer extension") << "*.rm"
                                          << "clip.rmvb" << false;
        QTest::newRow("backup suffix") << "*.rm"
                                       << "clip.rm.bak" << false;
        QTest::newRow("tilde") << "*.avi"
                               << "clip.avi~" << false;
        QTest::newRow("cjk name") << "*.wmv"
                                  << "家庭录像 01.WMV" << true;
        QTest::newRow("bare extension") << "*.asf"
                                        << ".asf" << true;
        QTest::newRow("star-dot-star without dot") << "*.*"
                                                   << "README" << true;
        QTest::newRow("question mark") << "?.mpg"
                                       << "a.MPG" << true;
        QTest::newRow("question mark needs one") << "?.mpg"
                                                 << "ab.mpg" << false;
        // Traced: "a" takes A, the first star xx, "b" takes B, "?" takes c, ".m" takes .M and the
        // last star PG. The next row has no b after the first letter, so no split of the name can
        // fit.
        QTest::newRow("two stars") << "a*b?.m*"
                                   << "AxxBc.MPG" << true;
        QTest::newRow("two stars miss") << "a*b?.m*"
                                        << "Axxc.MPG" << false;
        // Forty letters with no b at the end. Trying each way to place the three a's would mean 40
        // * 39 * 38 / 6 = 9880 attempts before giving up; the row checks the answer and sets no
        // time limit.
        QTest::newRow("backtracking") << "*a*a*a*b" << QString(40, 'a') << false;
    }
    void patterns() {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(NamePattern(pattern).matches(name), matches);
    }

    void aDriveThatIsNotReady_data() {
        QTest::addColumn<bool>("atVolume"); // fails when asked for its volume, or at listing
        QTest::newRow("volume gone") << true;
        QTest::newRow("root unreadable") << false;
    }
    void aDriveThatIsNotReady() {
        QFETCH(bool, atVolume);
        FakeFolders fake;
        fake.folder("/media/cd/", {"a.rm"});
        // At the root even a General failure counts as a drive that is not ready, since without
        // the root's listing there is nothing to walk. In a folder further down the same code just
        // skips that folder.
        fake.failing("/media/cd/", atVolume ? FailCode::DriveNotReady : FailCode::General);
        QCOMPARE(walk(fake, "/media/cd/", "*.rm").end, WalkEnd::DriveNotReady);

        DirectorySource disk;
        // The same result from the real disk source, for a root that was not created. It lies
        // beside "drive/", so init() has no part in it.
        QCOMPARE(walk(disk, m_drive.tmp.path() + "/no-such-volume/", "*.rm").end,
                 WalkEnd::DriveNotReady);
    }

    void aVolumeGoneMidWalkEndsIt() {
        FakeFolders fake;
        fake.folder("/m/", {"r.rm"});
        fake.folder("/m/a", {"a.rm"});
        fake.folder("/m/b", {"b.rm"});
        fake.folder("/m/c", {"c.rm"});
        // The failure code decides what happens below the root: DriveNotReady ends the walk and
        // keeps what was found so far, whereas General would let it go on to /m/c.
        fake.failing("/m/b", FailCode::DriveNotReady);
        const Walked r = walk(fake, "/m/", "*.rm");
        QCOMPARE(r.end, WalkEnd::DriveNotReady);
        QCOMPARE(r.found, QStringList({"/m/r.rm", "/m/a/a.rm"}));
        // Counting the listings shows that the walk really stopped here and did not read on and
        // drop the results.
        QCOMPARE(fake.listed("/m/c"), 0);
    }

    // Regression: one folder that cannot be listed used to end the whole search.
    void aFolderThatCannotBeListedIsSkipped() {
        FakeFolders fake;
        fake.folder("/m/", {"r.rm"});
        fake.folder("/m/a", {"a.rm"});
        fake.folder("/m/a/deep", {"lost.rm"});
        fake.folder("/m/b", {"b.rm"});
        fake.failing("/m/a", FailCode::General);
        // DriveWalk is used directly because Walked, which walk() returns, does not carry the
        // skipped folders.
        DriveWalk w(fake);
        QStringList found;
        QCOMPARE(w.run("/m/", NamePattern("*.rm"), [&](const QString& p) { found << p; }),
                 WalkEnd::Complete);
        QCOMPARE(found, QStringList({"/m/r.rm", "/m/b/b.rm"}));
        // Just the folder that failed is reported. /m/a/deep is neither found nor skipped, because
        // its name would have come from the listing of /m/a.
        QCOMPARE(w.skipped(), QStringList({"/m/a"}));
    }

    void anUnreadableRealFolderIsSkipped() {
        if (::geteuid() == 0) QSKIP("root reads every folder; the fake listing covers this");
        touch(m_drive.root + "a/locked/x.rm");
        touch(m_drive.root + "b/y.rm");
        QFile::setPermissions(m_drive.root + "a/locked", QFileDevice::Permissions());
        DirectorySource disk;
        const Walked r = walk(disk, m_drive.root, "*.rm");
        // The rights are given back before anything is compared: a failed QCOMPARE returns from
        // the function, and a folder left locked would get in the way when the temporary tree is
        // removed.
        QFile::setPermissions(m_drive.root + "a/locked", QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
        // The folders are taken in the order a, b, a/locked, so y.rm is found before the locked
        // one has its turn. It is the Complete end that shows the skip.
        QCOMPARE(r.end, WalkEnd::Complete);
        QCOMPARE(r.found, QStringList({m_drive.root + "b/y.rm"}));
    }

    void anotherVolumeIsNotEntered() {
        FakeFolders fake;
        fake.folder("/m/", {"r.rm"});
        fake.folder("/m/home", {"h.rm"});
        fake.folder("/m/mnt", {}, 1);
        // The third argument is the volume. /m/mnt is on the root's volume 1 and is queued
        // although it has no files; usb is on volume 2, so it is neither queued nor listed, and
        // usb/sub never comes up.
        fake.folder("/m/mnt/usb", {"u.rm"}, 2);
        fake.folder("/m/mnt/usb/sub", {"s.rm"}, 2);
        const Walked r = walk(fake, "/m/", "*.rm");
        QCOMPARE(r.end, WalkEnd::Complete);
        QCOMPARE(r.found, QStringList({"/m/r.rm", "/m/home/h.rm"}));
        QCOMPARE(r.subDir, QStringList({"/m/home", "/m/mnt"}));
        QCOMPARE(fake.listed("/m/mnt/usb"), 0);
    }

    // A folder mounted again inside itself (a bind mount) shows up under a second
    // name with the same inode; walking it would never end.
    void aFolderSeenTwiceIsQueuedOnce() {
        FakeFolders fake;
        fake.folder("/m/", {});
        fake.folder("/m/a", {"a.rm"}, 1, 10);
        fake.folder("/m/b", {"b.rm"}, 1, 11);
        // Volume 1 with inode 10 was already queued as /m/a, so this second name is dropped when
        // /m/b is listed. The first name met is the one that stays in SubDir.
        fake.folder("/m/b/again", {"a.rm"}, 1, 10);
        const Walked r = walk(fake, "/m/", "*.rm");
        QCOMPARE(r.end, WalkEnd::Complete);
        QCOMPARE(r.subDir, QStringList({"/m/a", "/m/b"}));
        QCOMPARE(r.found, QStringList({"/m/a/a.rm", "/m/b/b.rm"}));
    }

    void linksToFoldersAreNotFollowed() {
        touch(m_drive.root + "a/clip.rm");
        touch(m_drive.root + "b/film.rm");
        QVERIFY(QFile::link(m_drive.root, m_drive.root + "a/loop"));      // back to the root
        QVERIFY(QFile::link(m_drive.root + "a", m_drive.root + "b/toA")); // sideways
        // Links to files do count: film.rm is found twice, under its own name and as a/alias.rm.
        QVERIFY(QFile::link(m_drive.root + "b/film.rm",
                            m_drive.root + "a/alias.rm")); // a link to a file
        // Its target gone.rm does not exist, so this link is left out although its name matches
        // the pattern.
        QVERIFY(QFile::link(m_drive.root + "gone.rm", m_drive.root + "dangling.rm"));
        DirectorySource disk;
        const Walked r = walk(disk, m_drive.root, "*.rm");
        QCOMPARE(r.end, WalkEnd::Complete);
        QCOMPARE(r.subDir, QStringList({m_drive.root + "a", m_drive.root + "b"}));
        QCOMPARE(r.found, QStringList({m_drive.root + "a/alias.rm", m_drive.root + "a/clip.rm",
                                       m_drive.root + "b/film.rm"}));
    }

    void aRefusedEntryEndsTheWalkAtOnce() {
        FakeFolders fake;
        fake.folder("/m/", {"1.rm", "2.rm"});
        fake.folder("/m/a", {"3.rm", "4.rm"});
        fake.folder("/m/b", {"5.rm"});
        // With a limit of 3 the callback takes 1, 2 and 3.rm and throws on 4.rm, before adding it.
        // The walk turns that into LimitReached, and /m/b is not listed.
        const Walked r = walk(fake, "/m/", "*.rm", 3);
        QCOMPARE(r.end, WalkEnd::LimitReached);
        QCOMPARE(r.found, QStringList({"/m/1.rm", "/m/2.rm", "/m/a/3.rm"}));
        QCOMPARE(fake.listed("/m/b"), 0);
    }

    // Mount point and type are judged together. tmpfs passes at /tmp but not at /dev/shm or
    // /run/user/1000, and overlay passes as the root but not below /var/lib/docker.
    void searchableVolumes_data() {
        QTest::addColumn<QString>("mount");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("searchable");
        QTest::newRow("root") << "/" << QByteArray("ext4") << true;
        QTest::newRow("container root") << "/" << QByteArray("overlay") << true;
        QTest::newRow("home") << "/home" << QByteArray("btrfs") << true;
        QTest::newRow("usb stick") << "/run/media/ann/STICK" << QByteArray("vfat") << true;
        QTest::newRow("media") << "/media/cdrom" << QByteArray("iso9660") << true;
        QTest::newRow("tmp") << "/tmp" << QByteArray("tmpfs") << true;
        QTest::newRow("proc") << "/proc" << QByteArray("proc") << false;
        QTest::newRow("sysfs") << "/sys" << QByteArray("sysfs") << false;
        QTest::newRow("cgroup") << "/sys/fs/cgroup/cpu" << QByteArray("cgroup") << false;
        QTest::newRow("devtmpfs") << "/dev" << QByteArray("devtmpfs") << false;
        QTest::newRow("shm") << "/dev/shm" << QByteArray("tmpfs") << false;
        QTest::newRow("run user") << "/run/user/1000" << QByteArray("tmpfs") << false;
        QTest::newRow("docker layer")
            << "/var/lib/docker/overlay2/ab/merged" << QByteArray("overlay") << false;
        QTest::newRow("snap") << "/snap/core/1" << QByteArray("squashfs") << false;
        // Paths are compared by whole folder names: /runaway begins with the letters "/run" but
        // does not lie under /run.
        QTest::newRow("not /runaway") << "/runaway" << QByteArray("ext4") << true;
        // udisks puts a drive under /run/media/USER or /media/USER: judged alike.
        QTest::newRow("udisks tmpfs") << "/run/media/ann/RAM" << QByteArray("tmpfs") << true;
        QTest::newRow("media tmpfs") << "/media/ann/RAM" << QByteArray("tmpfs") << true;
        QTest::newRow("udisks squashfs") << "/run/media/ann/IMG" << QByteArray("squashfs") << false;
        // The same rule for the exception: /run/mediax is not /run/media, so it stays refused like
        // the rest of /run, even with ext4.
        QTest::newRow("run/mediax") << "/run/mediax/ann" << QByteArray("ext4") << false;
    }
    void searchableVolumes() {
        QFETCH(QString, mount);
        QFETCH(QByteArray, type);
        QFETCH(bool, searchable);
        QCOMPARE(isSearchableVolume(mount, type), searchable);
    }

    // A volume under /run/media/USER was left out of the list where the same volume
    // under /media/USER was offered.
    void runMediaVolumesAreOfferedAsMediaOnes_data() {
        QTest::addColumn<QString>("parent");
        QTest::newRow("/media") << "/media/ann";
        QTest::newRow("/run/media") << "/run/media/ann";
    }
    void runMediaVolumesAreOfferedAsMediaOnes() {
        QFETCH(QString, parent);
        // Given in no sorted order, so the sorting below is the function's own work. The fields
        // are mount point, type and label, and /run/user/1000 is the one entry that must drop out.
        const QList<MountedVolume> mounted = {
            {"/", "ext4", ""},
            {"/run/user/1000", "tmpfs", ""},
            {parent + "/STICK", "vfat", "STICK"},
            {parent + "/NTFS DISK", "fuseblk", "NTFS DISK"},
            {parent + "/CARD", "exfat", ""},
            {parent + "/RAM", "tmpfs", ""},
        };
        // Starts at -1, which is not a valid index, so a call that left it unset would fail the
        // last check.
        int current = -1;
        const QList<DriveEntry> drives = searchableDrives("/", "", mounted, &current);
        QStringList roots;
        for (const DriveEntry& d : drives)
            roots << d.root;
        QCOMPARE(roots, QStringList({"/", parent + "/CARD/", parent + "/NTFS DISK/",
                                     parent + "/RAM/", parent + "/STICK/"}));
        // The text shows the mount point without the closing slash that root has, then the label
        // in brackets. STICK was third in the table and is last after sorting.
        QCOMPARE(drives.at(4).text, parent + "/STICK [STICK]");
        QCOMPARE(current, 0);
    }

    void driveEntries() {
        const DriveEntry named = driveEntry("/run/media/ann/STICK", "STICK");
        QCOMPARE(named.text, QString("/run/media/ann/STICK [STICK]"));
        QCOMPARE(named.root, QString("/run/media/ann/STICK/"));
        // The root path already ends in a slash, so none is added, and an empty label adds no
        // brackets.
        const DriveEntry root = driveEntry("/", {});
        QCOMPARE(root.text, QString("/"));
        QCOMPARE(root.root, QString("/"));

        int current = -1;
        // This overload takes no mount table, so the volumes differ between machines and just what
        // holds on any of them is checked. The range check on current has to come before at(),
        // which must not get an index outside the list.
        const QList<DriveEntry> drives = searchableDrives(m_drive.root, &current);
        QVERIFY(current >= 0 && current < drives.size());
        QVERIFY(m_drive.root.startsWith(drives.at(current).root));
        for (const DriveEntry& d : drives) {
            QVERIFY2(!d.root.startsWith("/proc") && !d.root.startsWith("/sys/"),
                     qPrintable(d.root));
        }
    }
};

// Makes a main() with a QCoreApplication, so the tests need no display. The .moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDriveWalk)
#include "test_drivewalk.moc"
