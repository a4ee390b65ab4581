/*
 * Drives the playlist load and save commands end to end: a test writes or fills a playlist, queues
 * the dialog's answer or a cancel, triggers a command by name and checks what came out. A fresh
 * harness and a fresh temporary folder exist for the length of each test, so dialog requests,
 * messages and common dialog settings start anew. The answer has to be queued before the trigger,
 * because the command asks for it while it runs. Results are read from the playlist window, the
 * recorded requests and messages, and the bytes left on disk; the failure cases also check what
 * must stay untouched.
 */
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "NameBytes.h"
#include "TestSupport.h"
#include "playlist/PlaylistCodec.h"
#include "playlist/PlaylistCommands.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

using namespace kes;
using kes::test::Harness;

namespace {

const QChar CR(13);
const QString NotFoundText = QStringLiteral("找不到您要打开的文件");
const QString ErrorTitle = QStringLiteral("错误");
const QString SaveFailedText = QStringLiteral("无法保存播放列表，原有文件未被改动。");

using kes::test::readBytes;
using kes::test::writeBytes;

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// data row. A slot whose name ends in _data is not a test but supplies the rows for the slot of
// the same name without that ending.
class TestPlaylistCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;
    std::unique_ptr<QTemporaryDir> tmp;
    // Valid between init and cleanup only, since tmp is null outside them.
    QString path(const QString& name) const { return tmp->filePath(name); }

    QStringList entries() { return h->form3().model()->entries(); }
    // The count is compared first so that at(0) is never reached on an empty list. By default a
    // failed comparison returns from this helper, not from the calling test, which then runs on
    // although it is already marked as failed.
    void expectOneMessage(const QString& text) {
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text, text);
        QCOMPARE(h->messages->shown().at(0).title, ErrorTitle);
        QCOMPARE(h->messages->shown().at(0).icon, MsgIcon::None);
    }

  private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        h = std::make_unique<Harness>();
        h->form1();
    }
    void cleanup() {
        // The harness goes before the folder, so its windows are gone by the time their files are
        // deleted.
        h.reset();
        tmp.reset();
    }

    void openlistLoadsEntriesAndNumbers() {
        // The four escaped bytes are 中文 in GBK. The blank line in the middle has to become an
        // empty entry, while the final CR LF only ends the third line and adds no fourth one. The
        // leading space, comma and quotes of the last line belong to the name and must survive.
        writeBytes(path("a.mvk"), "/m/\xD6\xD0\xCE\xC4 1.rm\r\n\r\n /x, \"y\".avi\r\n");
        h->fillPlaylist({"/old.rm"});
        // Hidden first, so that finding the window visible later proves that the command showed
        // it.
        h->form3().hide();
        h->dialogs->answer({path("a.mvk")});
        h->trigger("openlist");

        QCOMPARE(entries(), (QStringList{QStringLiteral("/m/中文 1.rm"), "", " /x, \"y\".avi"}));
        QCOMPARE(h->form3().numbering(), kes::test::playlistNumbers(1, 3));
        QVERIFY(h->form3().isVisible());
        QCOMPARE(h->form3().ListIndex(), -1);
        QVERIFY(h->messages->shown().empty());

        QCOMPARE(h->dialogs->requests().size(), size_t(1));
        const DialogRequest& r = h->dialogs->requests().at(0);
        QCOMPARE(r.kind, DialogRequest::Kind::Open);
        QCOMPARE(r.title, QStringLiteral("导入播放清单"));
        QCOMPARE(r.filter, QStringLiteral("播放清单(*.mvk)|*.mvk"));
        QCOMPARE(r.fileName, QString());
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(h->form1().Cd1->MaxFileSize, std::int16_t(16384));
        QCOMPARE(h->form1().Cd1->FileName, path("a.mvk"));
    }

    void openlistShortcuts() {
        QCOMPARE(h->form1().item("openlist")->shortcut(), QKeySequence("Ctrl+U"));
        QCOMPARE(h->form1().item("savelist")->shortcut(), QKeySequence("Ctrl+S"));
    }

    // Cancel with CancelError off and on (the open command leaves it on).
    void openlistCancelLeavesPlaylistEmpty_data() {
        QTest::addColumn<bool>("cancelError");
        QTest::newRow("CancelError off") << false;
        QTest::newRow("CancelError on") << true;
    }
    // A cancel is not a way back to the old playlist: the two entries are gone afterwards and the
    // earlier file name is cleared too. Both rows must end the same way and without a message,
    // whichever way the dialog reports the cancel.
    void openlistCancelLeavesPlaylistEmpty() {
        QFETCH(bool, cancelError);
        h->fillPlaylist({"/a.rm", "/b.rm"});
        h->form1().Cd1->CancelError = cancelError;
        // A name left from earlier use, so the empty FileName checked below shows that the command
        // cleared it.
        h->form1().Cd1->FileName = path("earlier.mvk");
        h->dialogs->cancel();
        h->trigger("openlist");
        QCOMPARE(h->form3().count(), 0);
        QCOMPARE(h->form3().numbering(), QString());
        QCOMPARE(h->form1().Cd1->FileName, QString());
        QVERIFY(h->messages->shown().empty());
    }

    // The common dialog is shared between commands, so settings made by one reach the next. With
    // these Flags the request comes out as multi-select, and openlist must neither reset them nor
    // turn CancelError off.
    void openlistKeepsFlagsAndCancelErrorOfEarlierUse() {
        h->form1().Cd1->Flags = 1573380;
        h->form1().Cd1->CancelError = true;
        writeBytes(path("a.mvk"), "x\r\n");
        h->dialogs->answer({path("a.mvk")});
        h->trigger("openlist");
        QCOMPARE(h->form1().Cd1->Flags, 1573380);
        QVERIFY(h->form1().Cd1->CancelError);
        QVERIFY(h->dialogs->requests().at(0).multiSelect);
        QCOMPARE(entries(), QStringList{"x"});
    }

    void openlistFailures_data() {
        QTest::addColumn<QStringList>("answer");
        QTest::newRow("missing file") << QStringList{"missing.mvk"};
        QTest::newRow("several files") << QStringList{"a.mvk", "b.mvk"};
        QTest::newRow("a folder") << QStringList{"sub"};
    }
    // The three kinds of bad answer end alike: one "not found" message, an empty playlist and a
    // window that stays hidden. With several files chosen, not even the first is loaded.
    void openlistFailures() {
        QFETCH(QStringList, answer);
        writeBytes(path("a.mvk"), "a\r\n");
        writeBytes(path("b.mvk"), "b\r\n");
        QDir(tmp->path()).mkdir("sub");
        QStringList files;
        // The rows hold bare names because the _data slot runs before init has made the folder;
        // the full paths can only be built here.
        for (const QString& a : answer)
            files << path(a);
        // The same value that gives a multi-select request in the test above, to go with the row
        // that answers with two files.
        h->form1().Cd1->Flags = 1573380;
        h->form3().hide();
        h->dialogs->answer(files);
        h->trigger("openlist");
        expectOneMessage(NotFoundText);
        QCOMPARE(h->form3().count(), 0);
        QVERIFY(!h->form3().isVisible());
    }

    // An empty file counts as a successful load of nothing: the window is shown and no message
    // appears, unlike the failures above, which also end with no entries.
    void openlistEmptyFileShowsEmptyPlaylist() {
        writeBytes(path("empty.mvk"), {});
        h->form3().hide();
        h->dialogs->answer({path("empty.mvk")});
        h->trigger("openlist");
        QCOMPARE(h->form3().count(), 0);
        QCOMPARE(h->form3().numbering(), QString());
        QVERIFY(h->form3().isVisible());
        QVERIFY(h->messages->shown().empty());
    }

    // The 32768th entry is a failed step: the message, and the first 32767 stay.
    // The file was found, yet the user was told it was not: a full playlist says so.
    void openlistBeyondTheLimitKeepsWhatFits() {
        QByteArray bytes;
        // Writes 32770 lines, three more than fit. One message must cover the three, not one
        // message each.
        for (int i = 1; i <= 32770; ++i)
            bytes += "/v/" + QByteArray::number(i) + ".avi\r\n";
        writeBytes(path("big.mvk"), bytes);
        h->form3().hide();
        h->dialogs->answer({path("big.mvk")});
        h->trigger("openlist");
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text,
                 QStringLiteral("播放列表已满（最多 32767 个文件），其余文件未载入！"));
        QCOMPARE(h->messages->shown().at(0).title, QStringLiteral("播放列表"));
        QCOMPARE(h->form3().count(), MaxListEntries);
        // Indexes start at 0, so 32766 is the 32767th and last entry that fits.
        QCOMPARE(h->form3().entry(32766), QStringLiteral("/v/32767.avi"));
        QCOMPARE(h->form3().numbering(), kes::test::playlistNumbers(1, MaxListEntries));
        QVERIFY(h->form3().isVisible());
    }

    // A file that is no playlist, one line of 32 MiB: its entry is the line's start, as
    // long as a path can be, and the window shows it at once.
    void openlistHugeLine() {
        {
            // The inner block closes the file, which flushes it, before the command reads it.
            QFile f(path("huge.mvk"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("/start/");
            // The first MiB is made of b and the other 31 of c. An entry of nothing but b after
            // the prefix therefore shows that the start of the line was kept, not its end or a
            // later piece.
            for (int i = 0; i < 32; ++i)
                f.write(i == 0 ? QByteArray(1 << 20, 'b') : QByteArray(1 << 20, 'c'));
            f.write("\r\n/next.avi");
        }
        h->form1().show();
        h->dialogs->answer({path("huge.mvk")});
        h->trigger("openlist");
        QVERIFY(h->messages->shown().empty());
        // The rest of the long line is skipped up to its line end, so it makes one entry and
        // /next.avi is still read as the second.
        QCOMPARE(h->form3().count(), 2);
        // The prefix "/start/" takes 7 of the MaxEntryBytes, which leaves MaxEntryBytes - 7 for
        // the letters.
        QCOMPARE(h->form3().entry(0),
                 "/start/" + QString(int(MaxEntryBytes - 7), QLatin1Char('b')));
        QCOMPARE(h->form3().entry(1), QStringLiteral("/next.avi"));
        QVERIFY(h->form3().isVisible());
        const QModelIndex first = h->form3().model()->index(0, 0);
        const QString shown = first.data(Qt::DisplayRole).toString();
        // The entry and the text given to the view are separate things: the row and its tooltip
        // get a bounded text, so that laying out and painting do not depend on the length of the
        // entry.
        QVERIFY(shown.size() <= 4097);
        QVERIFY(shown.startsWith(QStringLiteral("/start/bbb")));
        QVERIFY(first.data(Qt::ToolTipRole).toString().size() <= 4097);
        QCOMPARE(h->form3().model()->index(1, 0).data().toString(), QStringLiteral("/next.avi"));
        h->form3().List1->viewport()->grab(); // paints the rows
    }

    // Replacing the playlist drops the selection but must not stop or reload the media, even
    // though the playing file is no longer in the list.
    void openlistLeavesPlaybackAlone() {
        h->fillPlaylist({"/playing.avi"});
        h->form3().setSelected(0, true);
        h->form1().mp1->setMediaPath("/playing.avi");
        h->form1().mp1->Start();
        // Forgets the calls made by setMediaPath and Start, so the empty list checked below is
        // about openlist alone.
        h->engine->clearCalls();
        writeBytes(path("a.mvk"), "/x.avi\r\n");
        h->dialogs->answer({path("a.mvk")});
        h->trigger("openlist");
        QCOMPARE(h->engine->calls(), QStringList{});
        QCOMPARE(h->form1().mp1->MediaPath(), QStringLiteral("/playing.avi"));
        QCOMPARE(h->form3().ListIndex(), -1);
        QVERIFY(!h->form3().Selected(0));
    }

    // This command reads playlist.mvk from the program folder without asking, hence the check that
    // no dialog request was made. It replaces the old entries and shows the window as openlist
    // does.
    void libraryIsInProgramFolder() {
        writeBytes(h->programDir.path() + "/playlist.mvk", "/lib/a.rm\r\n/lib/b.rm\r\n");
        h->fillPlaylist({"/old.rm"});
        h->form3().hide();
        h->trigger("playlistmr");
        QCOMPARE(entries(), (QStringList{"/lib/a.rm", "/lib/b.rm"}));
        QCOMPARE(h->form3().numbering(), kes::test::playlistNumbers(1, 2));
        QVERIFY(h->form3().isVisible());
        QVERIFY(h->dialogs->requests().empty());
        QVERIFY(h->messages->shown().empty());
    }

    // Fails in the same way as openlist: the old entry is dropped before the failure is known to
    // the user, and the hidden window is not brought up.
    void libraryMissing() {
        h->fillPlaylist({"/old.rm"});
        h->form3().hide();
        h->trigger("playlistmr");
        expectOneMessage(NotFoundText);
        QCOMPARE(h->form3().count(), 0);
        QCOMPARE(h->form3().numbering(), QString());
        QVERIFY(!h->form3().isVisible());
    }

    void savelistWritesExactBytes() {
        // Covers the names that a looser format would quote, trim or skip: a comma, an empty
        // entry, outer spaces and quotes. The last name has a character outside the basic plane,
        // which takes four bytes in the file (95 32 82 36), while 电 and 影 take two each. Each
        // entry ends in CR LF, the last one included.
        h->fillPlaylist(
            {QStringLiteral("/电影/a, b.rm"), "", "  \"q\" ", QStringLiteral("/𠀀.avi")});
        h->dialogs->answer({path("saved")});
        h->trigger("savelist");
        QCOMPARE(readBytes(path("saved")), QByteArray("/\xB5\xE7\xD3\xB0/a, b.rm\r\n"
                                                      "\r\n"
                                                      "  \"q\" \r\n"
                                                      "/\x95\x32\x82\x36.avi\r\n"));
        QVERIFY(!QFile::exists(path("saved.mvk"))); // no extension is added
        QVERIFY(h->messages->shown().empty());
        const DialogRequest& r = h->dialogs->requests().at(0);
        QCOMPARE(r.kind, DialogRequest::Kind::Save);
        QCOMPARE(r.filter, QStringLiteral("播放列表（*.mvk）|*.mvk"));
        QCOMPARE(r.title, QString()); // the dialog's own default before any other use
    }

    // A CR or LF cannot be inside one line: such names are left out, with one message
    // that counts them, and the rest is written as before.
    void savelistLeavesOutNamesWithLineBreaks_data() {
        QTest::addColumn<QStringList>("playlist");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("leftOut");
        QTest::newRow("LF") << QStringList{"/a.rm", "/b\nc.rm", "/d.rm"}
                            << QByteArray("/a.rm\r\n/d.rm\r\n") << 1;
        QTest::newRow("CR, CR LF, LF") << QStringList{"/x\r.rm", "/y\r\n.rm", "/\nz.rm", "/k.rm"}
                                       << QByteArray("/k.rm\r\n") << 3;
        // With nothing left to write the file is still made, with zero bytes, and the message
        // still appears.
        QTest::newRow("all of them") << QStringList{"\n"} << QByteArray() << 1;
        QTest::newRow("none") << QStringList{"/a.rm"} << QByteArray("/a.rm\r\n") << 0;
    }
    // Leaving names out does not make the save fail: the file is written with what remains, and
    // the message gives the number of names, not of line breaks. CR LF inside one name counts
    // once, so the second row gives 3.
    void savelistLeavesOutNamesWithLineBreaks() {
        QFETCH(QStringList, playlist);
        QFETCH(QByteArray, written);
        QFETCH(int, leftOut);
        h->fillPlaylist(playlist);
        h->dialogs->answer({path("l.mvk")});
        h->trigger("savelist");
        QCOMPARE(readBytes(path("l.mvk")), written);
        if (leftOut == 0) {
            QVERIFY(h->messages->shown().empty());
            return;
        }
        QCOMPARE(h->messages->shown().size(), size_t(1));
        QCOMPARE(h->messages->shown().at(0).text,
                 QStringLiteral("有 %1 个文件的名称含有换行符，无法写入播放列表，已略去。")
                     .arg(leftOut));
        QCOMPARE(h->form3().model()->entries(), playlist); // the playlist itself keeps them
    }

    // A name from the disk is written as its own bytes: GBK as GBK, and bytes no
    // encoding reads as those bytes; loading it back gives the same entries.
    void savelistWritesNameBytes_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("GBK name") << QStringLiteral("/m/测试.avi")
                                  << QByteArray("/m/\xb2\xe2\xca\xd4.avi");
        // A byte that could not be decoded is held in the entry as a lone surrogate, 0xDC00 plus
        // the byte: 0xDCBC is written as BC, 0xDCA4 as A4 and 0xDCF9 as F9. The v between them is
        // plain ASCII and is written as its own byte, 76.
        QTest::newRow("Big5 bytes") << QString::fromUtf16(u"/m/\xDCBCv\xDCA4\xDCF9.avi")
                                    << QByteArray("/m/\xbc\x76\xa4\xf9.avi");
        // Both rules in one name: 中 is converted to its GBK bytes D6 D0, while 0xDCFF goes out as
        // the single byte FF.
        QTest::newRow("UTF-8 text and a bad byte")
            << QString::fromUtf16(u"/m/中\xDCFF.avi") << QByteArray("/m/\xd6\xd0\xff.avi");
    }
    void savelistWritesNameBytes() {
        QFETCH(QString, entry);
        QFETCH(QByteArray, bytes);
        h->fillPlaylist({"/a.rm", entry});
        h->dialogs->answer({path("n.mvk")});
        h->trigger("savelist");
        QCOMPARE(readBytes(path("n.mvk")), "/a.rm\r\n" + bytes + "\r\n");
        QVERIFY(h->messages->shown().empty());
    }

    // The playlist file's own name in GBK: read and replaced under that name, not a
    // new file named in UTF-8 beside it.
    void playlistFileNamedInGbk() {
        // The folder part is encoded as Qt does it and only the file name is in GBK, so the path
        // is kept as raw bytes and not as a QString.
        const QByteArray gbk = QFile::encodeName(tmp->path()) + "/\xb2\xe2\xca\xd4.mvk";
        QVERIFY(kes::test::writeFileBytes(gbk, "/old.rm\r\n"));
        // The readable form of the name, as the dialog hands it over. Both commands have to find
        // the GBK-named file from it.
        const QString shown = tmp->path() + QStringLiteral("/测试.mvk");
        h->dialogs->answer({shown});
        h->trigger("openlist");
        QCOMPARE(entries(), QStringList{"/old.rm"});
        h->form3().appendEntry("/new.rm");
        h->dialogs->answer({shown});
        h->trigger("savelist");
        QVERIFY(h->messages->shown().empty());
        QVERIFY(!QFile::exists(shown)); // no UTF-8 name beside it
        QFile saved;
        // Opened through the system call because QFile would encode the readable name its own way
        // and miss the file. AutoCloseHandle below passes the descriptor to QFile, which closes
        // it.
        const int fd = ::open(gbk.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(saved.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(saved.readAll(), QByteArray("/old.rm\r\n/new.rm\r\n"));
        QCOMPARE(::unlink(gbk.constData()), 0); // Qt cannot see it to remove it
    }

    // Saving an empty playlist over an existing file replaces its content with nothing; it neither
    // keeps the old lines nor removes the file.
    void savelistEmptyPlaylistWritesZeroBytes() {
        writeBytes(path("e.mvk"), "old\r\n");
        h->dialogs->answer({path("e.mvk")});
        h->trigger("savelist");
        QVERIFY(QFile::exists(path("e.mvk")));
        QCOMPARE(QFileInfo(path("e.mvk")).size(), 0);
    }

    // The dialog offers the file just loaded, with openlist's title; a cancel writes
    // nothing although that name is offered.
    void savelistCancelAfterOpenlistWritesNothing_data() {
        QTest::addColumn<bool>("cancelError");
        QTest::newRow("CancelError off") << false;
        QTest::newRow("CancelError on") << true;
    }
    void savelistCancelAfterOpenlistWritesNothing() {
        QFETCH(bool, cancelError);
        // Chosen so that a rewrite would show: it has a lone CR inside a line, a byte outside
        // ASCII and no line end after the last line. Saving would leave out the first name and add
        // a CR LF after the last.
        const QByteArray original("a\rb\r\n\x80\r\nlast");
        writeBytes(path("l.mvk"), original);
        h->dialogs->answer({path("l.mvk")});
        h->trigger("openlist");
        // A lone CR does not end a line, so the entries are "a\rb", the 80 byte and "last"; the
        // last one counts without a line end.
        QCOMPARE(h->form3().count(), 3);
        // Makes the playlist differ from the file, so an unwanted save could not pass unnoticed.
        h->form3().appendEntry("/more.rm");
        h->form1().Cd1->CancelError = cancelError;
        h->dialogs->cancel();
        h->trigger("savelist");
        QCOMPARE(h->dialogs->requests().size(), size_t(2));
        // Requests add up over the test: index 0 is the load and index 1 the save.
        const DialogRequest& r = h->dialogs->requests().at(1);
        QCOMPARE(r.fileName, path("l.mvk"));
        QCOMPARE(r.title, QStringLiteral("导入播放清单"));
        QCOMPARE(readBytes(path("l.mvk")), original);
        // No other file may be left in the folder either, such as a partly written one.
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{"l.mvk"});
        QVERIFY(h->messages->shown().empty());
    }

    // The save command sets no title of its own, so the dialog still carries the one from the last
    // command that did. The offered file name is not carried over here: it is empty, unlike after
    // openlist, where the loaded playlist is offered.
    void savelistAfterOpenCommandCarriesItsTitle() {
        QTemporaryDir media;
        writeBytes(media.filePath("a.avi"), "x");
        h->dialogs->answer({media.filePath("a.avi")});
        h->trigger("open");
        h->dialogs->answer({path("after-open.mvk")});
        h->trigger("savelist");
        const DialogRequest& r = h->dialogs->requests().at(1);
        QCOMPARE(r.title, QStringLiteral("选择文件"));
        QCOMPARE(r.fileName, QString());
        QCOMPARE(readBytes(path("after-open.mvk")), media.filePath("a.avi").toUtf8() + "\r\n");
    }

    void savelistIntoReadOnlyFolderKeepsOldFile() {
        QTemporaryDir ro;
        const QString target = ro.filePath("list.mvk");
        writeBytes(target, "old\r\n");
        // Without write permission on the folder no new file can be made in it, though the old one
        // can still be read.
        QFile::setPermissions(ro.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Permission bits do not hold root back, so the failure could not be produced; a probe
        // file that can be created reveals this and the test is skipped.
        if (QFile(ro.filePath("probe")).open(QIODevice::WriteOnly)) QSKIP("running as root");
        h->fillPlaylist({"/new.rm"});
        h->dialogs->answer({target});
        h->trigger("savelist");
        // Restored before the checks, because a failed check returns at once and the temporary
        // folder could then not delete its content.
        QFile::setPermissions(ro.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        expectOneMessage(SaveFailedText);
        QCOMPARE(readBytes(target), QByteArray("old\r\n"));
        QCOMPARE(QDir(ro.path()).entryList(QDir::Files), QStringList{"list.mvk"});
    }

    // A write that fails part-way (here: the file size limit) keeps the old file.
    void savelistFailingPartWayKeepsOldFile() {
        const QString target = path("list.mvk");
        writeBytes(target, "old\r\n");
        QStringList many;
        // Each line takes at least 13 bytes: 9 for "/影片/0" and the dot with its extension's first
        // two letters, 2 for the rest, 2 for CR LF. The 2000 lines thus need over 26000 bytes, far
        // beyond the limit of 4096 set below, so the write starts but cannot finish.
        for (int i = 0; i < 2000; ++i)
            many << QStringLiteral("/影片/%1.avi").arg(i);
        h->fillPlaylist(many);
        h->dialogs->answer({target});
        {
            // Kept in its own block so that the limit covers the save and not the checks after it.
            kes::test::FileSizeLimit limit(4096);
            QVERIFY(limit.ok());
            h->trigger("savelist");
        }
        expectOneMessage(SaveFailedText);
        QCOMPARE(readBytes(target), QByteArray("old\r\n"));
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files), QStringList{"list.mvk"});
    }

    // The save must report the failure and must not create the missing folder again to make room
    // for the file.
    void savelistIntoVanishedFolder() {
        const QString gone = path("gone");
        QDir(tmp->path()).mkdir("gone");
        h->fillPlaylist({"/new.rm"});
        h->dialogs->answer({gone + "/list.mvk"});
        QDir(gone).removeRecursively();
        // The name's folder is gone by the time of the write.
        h->trigger("savelist");
        expectOneMessage(SaveFailedText);
        QVERIFY(!QFile::exists(gone));
    }

    // Search results show ">." in the column; after a save and a load they count 1..n.
    void saveAndLoadRenumbers() {
        h->fillPlaylist({"/a.rm", QStringLiteral("/中 文.avi")});
        h->form3().appendEntry("/found.wmv");
        h->form3().appendResultLine();
        const QStringList before = entries();
        h->dialogs->answer({path("r.mvk")});
        h->trigger("savelist");
        // Emptied so that the entries compared below can only have come from the file.
        h->form3().clearPlaylist();
        h->dialogs->answer({path("r.mvk")});
        h->trigger("openlist");
        QCOMPARE(entries(), before);
        QCOMPARE(h->form3().numbering(), kes::test::playlistNumbers(1, 3));
    }

    // A closed playlist window is created again by the command that reads into it.
    void openlistAfterPlaylistWindowWasClosed() {
        writeBytes(path("a.mvk"), "x\r\n");
        h->form3().close();
        // Closing a window leaves its deletion pending; this carries it out, so the command really
        // starts without a playlist window.
        Harness::flushDeletes();
        QVERIFY(!h->forms->loadedForm3());
        h->dialogs->answer({path("a.mvk")});
        h->trigger("openlist");
        // Checked before entries() and form3() are called, so what is seen is the work of the
        // command and not of these helpers.
        QVERIFY(h->forms->loadedForm3());
        QCOMPARE(entries(), QStringList{"x"});
        QVERIFY(h->form3().isVisible());
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the class is complete.
QTEST_MAIN(TestPlaylistCommands)
#include "test_playlistcommands.moc"
