// The desktop's media controls (MPRIS 2) on a private session bus, over the scripted
// engine, seen as a desktop widget sees them.
#include "MprisLog.h"
#include "NameBytes.h"
#include "PrivateBus.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "desktop/MediaControls.h"
#include "playlist/PlaylistModel.h"
#include "shared/FileNames.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

using namespace kes;
using kes::test::Harness;
using kes::test::PrivateBus;

namespace {

// The object path, the two interface names and the prefix of the bus name are laid down by MPRIS;
// clients look for exactly these.
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
// What follows the prefix is the name a client picks the player by, as playerctl() does with its
// --player option.
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.kestrunedirodeze");

} // namespace

// Runs the player and a client of it in one process, on two connections to the same private bus.
// Methods and properties go through call(), which keeps the event loop turning while it waits,
// because the player answers from this same thread. What the player announces unasked is gathered
// in m_log, so a test can compare the answer to a question with the signal that was sent. Changes
// made by a bus call are checked at once; changes made in the windows reach the bus with the next
// tick and are waited for with QTRY.
class TestMpris : public QObject {
    Q_OBJECT
    PrivateBus m_bus;
    // The player side of a test. It is declared after m_bus and so destroyed before it, as
    // cleanup() does by hand.
    std::unique_ptr<Harness> h;
    // Optional because a QDBusConnection cannot be built without a connection, and there is one
    // only between init() and cleanup().
    std::optional<QDBusConnection> m_client;
    // One log serves the whole class, so init() has to empty it before the client subscribes.
    kes::test::MprisLog m_log;
    // init() only composes these paths and writes no files; a test that needs real files on disk
    // makes them with touch() or by itself.
    QString m_files[3];

    // Asked of the player, not taken from kName, because the name can carry a suffix when another
    // player holds the plain one.
    QString service() const { return h->flow->mediaControls()->serviceName(); }
    // Sends one method call from the client's connection and returns the reply or the error
    // message, leaving it to the test to decide which of them is right.
    QDBusMessage call(const QString& interface, const QString& method, QVariantList args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service(), kPath, interface, method);
        m.setArguments(args);
        return kes::test::callAndWait(*m_client, m);
    }
    QDBusMessage playerCall(const QString& method, QVariantList args = {}) {
        return call(kPlayer, method, std::move(args));
    }
    // The standard Get call wraps its result in a D-Bus variant, which is unpacked here. An error
    // reply becomes an invalid QVariant, which then reads as false, 0 or an empty text.
    QVariant property(const QString& interface, const QString& name) {
        const QDBusMessage r = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
        if (r.type() != QDBusMessage::ReplyMessage) return {};
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }
    // A map inside a variant arrives as a QDBusArgument still to be read; qdbus_cast turns it into
    // a QVariantMap.
    QVariantMap metadata() {
        return qdbus_cast<QVariantMap>(property(kPlayer, QStringLiteral("Metadata")));
    }
    QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    // The refresh tells the bus of the new item at once, so a test need not wait for the tick
    // before asking.
    void playAll() {
        h->form1().player().playFiles({m_files[0], m_files[1], m_files[2]});
        h->flow->mediaControls()->refresh();
    }

    // Makes an empty file and the folders above it, and empties a file that is already there.
    // QVERIFY cannot be used in a function that returns a value, so failure is reported as an
    // empty path for the caller to check.
    QString touch(const QString& relative) {
        const QString path = h->programDir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) ? path : QString();
    }

  private slots:
    void initTestCase() {
        // A failure in initTestCase() keeps the tests from running at all, so without a bus there
        // is one clear message in place of a failure per test.
        QVERIFY2(!PrivateBus::address().isEmpty(), "run inside dbus-run-session");
        describeApplication();
    }
    void init() {
        // The player gets a connection of its own. If it shared the client's, the calls would not
        // pass from one bus client to another as they do on a desktop.
        h = std::make_unique<Harness>(test::UseEngine::Fake,
                                      m_bus.connect(QStringLiteral("player")));
        for (int i = 0; i < 3; ++i)
            m_files[i] = h->programDir.filePath(QStringLiteral("影片%1.avi").arg(i + 1));
        h->form1();
        m_client = m_bus.connect(QStringLiteral("client"));
        QVERIFY(m_client->isConnected());
        // Emptied before the subscriptions below, so the log holds what this test caused.
        m_log.changes.clear();
        m_log.seeks.clear();
        // The signature in SLOT has to match the signal's arguments: the interface name, the
        // changed values and the names of properties that are merely invalidated.
        QVERIFY(m_client->connect(service(), kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &m_log,
                                  SLOT(changed(QString, QVariantMap, QStringList))));
        QVERIFY(m_client->connect(service(), kPath, kPlayer, QStringLiteral("Seeked"), &m_log,
                                  SLOT(seeked(qlonglong))));
    }
    // The client goes first, then the player, then the connection names. Qt closes a connection
    // when its last QDBusConnection copy is gone, and that frees the bus name. If it stayed taken,
    // the next player would get a suffix and rootInterface() would fail.
    void cleanup() {
        m_client.reset();
        h.reset();
        m_bus.closeAll();
    }

    void rootInterface() {
        QCOMPARE(service(), kName);
        QCOMPARE(property(kRoot, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("org.kestrunedirodeze.Player"));
        QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(),
                 QStringLiteral("Kestrunedirodeze"));
        QCOMPARE(property(kRoot, QStringLiteral("CanRaise")).toBool(), true);
        QCOMPARE(property(kRoot, QStringLiteral("CanQuit")).toBool(), true);
        QCOMPARE(property(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList(),
                 QStringList{QStringLiteral("file")});
        // Quit comes last because it ends the player. Its reply is checked first and the end is
        // waited for, since the two need not happen in the same moment.
        QCOMPARE(call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(h->ended);
    }

    void nothingLoaded() {
        QCOMPARE(status(), QStringLiteral("Stopped"));
        // With no item the map is empty, so clients see no title or track of an earlier one.
        QVERIFY(metadata().isEmpty());
        QCOMPARE(property(kPlayer, QStringLiteral("CanPlay")).toBool(), false);
        // CanControl tells whether the player can be controlled at all and stays true here, while
        // CanPlay follows what is loaded.
        QCOMPARE(property(kPlayer, QStringLiteral("CanControl")).toBool(), true);
        QCOMPARE(property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);
        // A call with nothing to play changes nothing and does not fail.
        QCOMPARE(playerCall(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(status(), QStringLiteral("Stopped"));
    }

    void playPauseFlipsStatus() {
        playAll();
        QCOMPARE(status(), QStringLiteral("Playing"));
        playerCall(QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        QVERIFY(h->engine->isPaused());
        // Read without waiting: the change must already have been announced when the call returns.
        QCOMPARE(m_log.last(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        playerCall(QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QVERIFY(!h->engine->isPaused());
        // The second Pause must leave the status at Paused. Were Pause a toggle like PlayPause, it
        // would play again.
        playerCall(QStringLiteral("Pause"));
        playerCall(QStringLiteral("Pause"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        playerCall(QStringLiteral("Play"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        // Stop holds the picture at the start.
        playerCall(QStringLiteral("Stop"));
        QVERIFY(h->engine->isPaused());
        QCOMPARE(h->engine->Position(), 0.0);
        // The engine knows only that it is paused. The status tells a stop from a pause, so
        // Stopped is expected here where a plain pause gives Paused.
        QCOMPARE(status(), QStringLiteral("Stopped"));
        // Space pauses too: the widget hears of it within a tick.
        h->form1().player().togglePause();
        // Toggling after Stop plays again, so Playing is what the signal has to carry. No bus call
        // was made, hence the wait.
        QTRY_COMPARE(m_log.last(QStringLiteral("PlaybackStatus")).toString(),
                     QStringLiteral("Playing"));
    }

    void endedItemIsStopped() {
        h->form1().player().playFiles({m_files[2]}); // nothing follows it
        // This first refresh makes Playing the known status, so the stop after endItem() is a
        // change that has to be announced.
        h->flow->mediaControls()->refresh();
        h->engine->endItem();
        h->flow->mediaControls()->refresh();
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(m_log.last(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
    }

    void nextAndPreviousAtTheEnds() {
        playAll();
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), false);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
        // Previous on the first entry, like Next on the last one below, is accepted and changes
        // nothing.
        playerCall(QStringLiteral("Previous"));
        QCOMPARE(h->engine->MediaPath(), m_files[0]);
        playerCall(QStringLiteral("Next"));
        QCOMPARE(h->engine->MediaPath(), m_files[1]);
        QCOMPARE(h->form3().ListIndex(), 1);
        // The flags are announced as well as answered: a widget that enables its buttons from
        // signals would otherwise keep the old state.
        QCOMPARE(m_log.last(QStringLiteral("CanGoPrevious")).toBool(), true);
        playerCall(QStringLiteral("Next"));
        QCOMPARE(h->engine->MediaPath(), m_files[2]);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
        QCOMPARE(m_log.last(QStringLiteral("CanGoNext")).toBool(), false);
        playerCall(QStringLiteral("Next"));
        QCOMPARE(h->engine->MediaPath(), m_files[2]);
        playerCall(QStringLiteral("Previous"));
        QCOMPARE(h->engine->MediaPath(), m_files[1]);
    }

    void metadataFollowsTheItem() {
        // The lengths are scripted in seconds, before playback; MPRIS counts in microseconds, so
        // 90.5 becomes 90,500,000. The fraction shows that the length is not cut to whole seconds
        // on the way.
        h->engine->scriptLength(m_files[0], 90.5);
        h->engine->scriptLength(m_files[1], 12);
        playAll();
        QVariantMap m = metadata();
        QCOMPARE(m.value(QStringLiteral("xesam:url")).toString(),
                 QUrl::fromLocalFile(m_files[0]).toString(QUrl::FullyEncoded));
        // The title is the file's name without folder and extension.
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("影片1"));
        QCOMPARE(m.value(QStringLiteral("mpris:length")).toLongLong(), 90'500'000);
        const QString first =
            m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
        QVERIFY(first.startsWith(QLatin1Char('/')));

        playerCall(QStringLiteral("Next"));
        m = metadata();
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("影片2"));
        QCOMPARE(m.value(QStringLiteral("mpris:length")).toLongLong(), 12'000'000);
        // A new item needs a new track id, because clients use it to tell items apart and to
        // address SetPosition.
        QVERIFY(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path() != first);
        // The signal has to bring the new item's map itself, so a client that only listens shows
        // the right title.
        const QVariantMap sent = qdbus_cast<QVariantMap>(m_log.last(QStringLiteral("Metadata")));
        QCOMPARE(sent.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("影片2"));
    }

    void seekAndSetPosition() {
        playAll();
        h->engine->setPositionValue(20);
        h->engine->clearCalls();
        // Seek is relative and in microseconds: -5,000,000 from 20 seconds is an exact step of -5,
        // which leaves 15,000,000.
        playerCall(QStringLiteral("Seek"), {qlonglong(-5'000'000)});
        QCOMPARE(h->engine->calls(), QStringList{QStringLiteral("SeekBy=-5,exact")});
        QVERIFY(!m_log.seeks.isEmpty());
        QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 15'000'000);

        // SetPosition names the item it is meant for, so the id is taken from the current
        // metadata.
        const QVariant track = metadata().value(QStringLiteral("mpris:trackid"));
        h->engine->clearCalls();
        playerCall(QStringLiteral("SetPosition"), {track, qlonglong(30'000'000)});
        // An absolute position is set directly and not turned into a relative step: 30,000,000
        // becomes Position=30.
        QCOMPARE(h->engine->calls(), QStringList{QStringLiteral("Position=30")});
        QCOMPARE(m_log.seeks.last(), 30'000'000);
        // Meant for another item, or past the end: ignored.
        h->engine->clearCalls();
        // The position of 1 microsecond lies within the item, so the foreign track id is the sole
        // reason to ignore this call. The next call has the right id and a place past the end.
        playerCall(QStringLiteral("SetPosition"),
                   {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/other"))), qlonglong(1)});
        playerCall(QStringLiteral("SetPosition"), {track, qlonglong(61'000'000)});
        QVERIFY(h->engine->calls().isEmpty());
        // A key's jump is a seek for the widgets as well.
        const int before = int(m_log.seeks.size());
        h->form1().player().seekBy(10, SeekMode::KeyFrame);
        QTRY_VERIFY(m_log.seeks.size() > before);
    }

    // The same file twice in a row is two items for the widgets.
    void sameFileAgainIsANewTrack() {
        // With one path in both entries, an id made from the path alone would not change on Next.
        h->form1().player().playFiles({m_files[0], m_files[0]});
        h->flow->mediaControls()->refresh();
        const QVariant first = metadata().value(QStringLiteral("mpris:trackid"));
        playerCall(QStringLiteral("Next"));
        QCOMPARE(h->engine->MediaPath(), m_files[0]);
        const QVariant second = metadata().value(QStringLiteral("mpris:trackid"));
        // Checked first, because a missing id would also differ from the first one.
        QVERIFY(second.isValid());
        QVERIFY(second != first);
        QCOMPARE(qdbus_cast<QVariantMap>(m_log.last(QStringLiteral("Metadata")))
                     .value(QStringLiteral("mpris:trackid")),
                 second);
    }

    // Time that stood still (the player stalled) or then caught up is no seek; a seek is.
    void onlyRealSeeksAreTold() {
        playAll();
        // The refresh after this sets 5 seconds as the place last seen, and the log is then
        // emptied, so just the steps that follow are judged.
        h->engine->setPositionValue(5);
        h->flow->mediaControls()->refresh();
        m_log.seeks.clear();
        h->flow->mediaControls()->refresh(); // stood still
        h->engine->setPositionValue(40);     // then caught up: a jump nobody asked for
        h->flow->mediaControls()->refresh();
        h->form1().player().seekBy(10, SeekMode::Exact);
        // The seek goes from 40 to 50 seconds. The list is compared whole, so a signal for the
        // jump from 5 to 40 would show up as a second entry.
        QTRY_COMPARE(m_log.seeks, QList<qlonglong>{50'000'000});
    }

    void openUri_data() {
        QTest::addColumn<QString>("uri"); // "@" stands for the folder of the test's files
        QTest::addColumn<bool>("opened");
        QTest::newRow("local file") << QStringLiteral("file://@/影片3.avi") << true;
        // The escapes are the UTF-8 bytes of 影片. The digit 3 after %87 already belongs to the name
        // and not to the escape.
        QTest::newRow("escaped") << QStringLiteral("file://@/%E5%BD%B1%E7%89%873.avi") << true;
        // Was accepted, and the engine was handed "//localhost/...".
        QTest::newRow("localhost") << QStringLiteral("file://localhost@/影片3.avi") << true;
        // Scheme and host of a URL do not depend on case, so this means the same as the row above.
        QTest::newRow("LOCALHOST") << QStringLiteral("FILE://LOCALHOST@/影片3.avi") << true;
        // The engine must be given the plain path of the third file, so the step into sub and back
        // is resolved beforehand; the test does not create that folder.
        QTest::newRow("dot segments") << QStringLiteral("file://@/sub/../影片3.avi") << true;
        // Were accepted silently, and nothing played.
        QTest::newRow("another host") << QStringLiteral("file://otherhost@/影片3.avi") << false;
        QTest::newRow("no slashes") << QStringLiteral("file:影片3.avi") << false;
        // A single slash after the scheme is refused too: the accepted rows all have the two
        // slashes that introduce a host, even an empty one.
        QTest::newRow("no host part") << QStringLiteral("file:@/影片3.avi") << false;
        QTest::newRow("web") << QStringLiteral("http://example.org/a.avi") << false;
        QTest::newRow("share") << QStringLiteral("smb://server@/影片3.avi") << false;
        QTest::newRow("bare path") << QStringLiteral("@/影片3.avi") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void openUri() {
        QFETCH(QString, uri);
        QFETCH(bool, opened);
        uri.replace(QLatin1Char('@'), h->programDir.path());
        const QDBusMessage r = playerCall(QStringLiteral("OpenUri"), {uri});
        QCOMPARE(r.type(), opened ? QDBusMessage::ReplyMessage : QDBusMessage::ErrorMessage);
        if (!opened)
            QCOMPARE(r.errorName(), QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
        // A refusal must have no side effects: no media path, no entry in the playlist and the
        // status still Stopped.
        QCOMPARE(h->engine->MediaPath(), opened ? m_files[2] : QString());
        QCOMPARE(h->form3().count(), opened ? 1 : 0);
        QCOMPARE(status(), opened ? QStringLiteral("Playing") : QStringLiteral("Stopped"));
    }

    void openUriLoadsALonePlaylist() {
        const QString list = h->programDir.filePath(QStringLiteral("列表.mvk"));
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QStringEncoder gb18030("GB18030"); // the playlist files' encoding
        // The second file is written first, so playing m_files[1] shows that the order of the list
        // decides and not the order of the names.
        f.write(gb18030.encode(m_files[1] + "\r\n" + m_files[0] + "\r\n"));
        f.close();
        const QDBusMessage r =
            playerCall(QStringLiteral("OpenUri"), {QUrl::fromLocalFile(list).toString()});
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        // The list file is replaced by its two entries and does not appear as an entry itself.
        QCOMPARE(h->form3().count(), 2);
        QCOMPARE(h->engine->MediaPath(), m_files[1]);
    }

    // Guards OpenUri answering success for a list or a folder and playing nothing.
    void openUriOfAListOrAFolderPlaysItsFirstClip_data() {
        QTest::addColumn<QString>("opened"); // relative to the program folder
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("a list") << "列表/播放.m3u" << QStringList{"剧/第2集.avi", "a&b.avi"};
        // This list is written with File2 before File1, and the expected order follows the
        // numbers, not the lines.
        QTest::newRow("a list of Windows")
            << "列表/旧.pls" << QStringList{"a&b.avi", "剧/第2集.avi"};
        // Episodes are ordered by the value of their number: 2, 10, 11. Compared letter by letter,
        // 第10集 and 第11集 would come before 第2集.
        QTest::newRow("a folder") << "剧"
                                  << QStringList{"剧/第2集.avi", "剧/第10集.mkv", "剧/第11集.rmvb"};
    }
    void openUriOfAListOrAFolderPlaysItsFirstClip() {
        QFETCH(QString, opened);
        QFETCH(QStringList, entries);
        QStringList expected;
        // Episode 10 is created before episode 2, so the order of creation cannot pass for the
        // sorted one.
        for (const char* f : {"剧/第10集.mkv", "剧/第2集.avi", "剧/第11集.rmvb", "a&b.avi"})
            QVERIFY(!touch(f).isEmpty());
        QVERIFY(!touch("剧/说明.txt").isEmpty()); // no video: a folder leaves it out
        for (const QString& e : entries)
            expected << h->programDir.filePath(e);
        const QString target = h->programDir.filePath(opened);
        if (opened.endsWith(".m3u")) {
            QFile list(touch(opened));
            QVERIFY(list.open(QIODevice::WriteOnly));
            // The first entry is relative and is resolved from the list's own folder, not from the
            // program folder. The second is a percent-encoded file URL. The web address is not
            // among the expected entries, so it has to be left out.
            list.write("#EXTM3U\n#EXTINF:10,二\n../剧/第2集.avi\n" +
                       QUrl::fromLocalFile(expected[1]).toEncoded() + "\nhttp://h/x.avi\n");
        } else if (opened.endsWith(".pls")) {
            QFile list(touch(opened));
            QVERIFY(list.open(QIODevice::WriteOnly));
            // Backslashes have to be read as folder separators and the line ends are CR LF, while
            // the other entry is an absolute path in UTF-8.
            list.write("[playlist]\r\nFile2=..\\剧\\第2集.avi\r\nFile1=" +
                       h->programDir.filePath("a&b.avi").toUtf8() + "\r\nNumberOfEntries=2\r\n");
        }
        // An entry from before the call. It is missing from the expected list, so opening replaces
        // the playlist instead of adding to it.
        h->form3().appendEntry(QStringLiteral("/before.avi"));
        const QDBusMessage r = playerCall(QStringLiteral("OpenUri"), {fileUrlOf(target)});
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(h->form3().model()->entries(), expected);
        QCOMPARE(h->form3().ListIndex(), 0);
        QCOMPARE(h->engine->MediaPath(), expected.front());
        QVERIFY(h->engine->calls().contains("Start"));
        QCOMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        const QVariantMap m =
            qdbus_cast<QVariantMap>(property(kPlayer, QStringLiteral("Metadata")));
        QCOMPARE(m.value(QStringLiteral("xesam:url")).toString(), fileUrlOf(expected.front()));
    }

    // Guards Volume telling the menu's mark (0.316) while the engine plays at full level.
    void volumeIsTheEnginesLevel() {
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
        QVERIFY(h->form1().checked(QStringLiteral("soundmid"))); // the mark shows 中 by design
        QVERIFY(h->engine->calls().filter(QStringLiteral("Volume=")).isEmpty());
        // The engine's level is in hundredths of a decibel and the bus wants a linear gain,
        // 10^(level / 2000): -1000 gives 10^-0.5 = 0.316 and -2000 gives 10^-1 = 0.1.
        const struct {
            const char* item;
            int level;
            double gain;
        } levels[] = {{"soundmid", -1000, 0.31622776601683794},
                      {"soundxiao", -2000, 0.1},
                      {"soundbig", 0, 1.0},
                      {"soundxiao", -2000, 0.1}};
        for (const auto& l : levels) {
            // Emptied for each row, so the comparison sees the one call this row's item makes.
            h->engine->clearCalls();
            h->trigger(QString::fromLatin1(l.item));
            QCOMPARE(h->engine->calls().filter(QStringLiteral("Volume=")),
                     QStringList{QStringLiteral("Volume=%1").arg(l.level)});
            QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), l.gain);
        }
        // Set by the widgets, as the menu command sets it.
        const QDBusMessage r =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.3))});
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        // The written 0.3 is not kept: the answer is the gain of the nearest item, 0.316, which is
        // what the engine plays at.
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.31622776601683794);
    }
    // The three levels of the volume items, as linear gains: 0, -10 and -20 dB.
    void volume_data() {
        QTest::addColumn<double>("written");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("engineLevel");
        // The nearest gain wins, measured linearly and not in decibels. The borders lie halfway:
        // (1 + 0.316) / 2 = 0.658 and (0.316 + 0.1) / 2 = 0.208. So 0.7 is full and 0.6 the
        // middle, though 0.6 is about -4.4 dB and nearer to 0 than to -10.
        QTest::newRow("full") << 1.0 << "soundbig" << 0;
        QTest::newRow("above full") << 1.5 << "soundbig" << 0;
        QTest::newRow("nearer full") << 0.7 << "soundbig" << 0;
        QTest::newRow("nearer the middle") << 0.6 << "soundmid" << -1000;
        QTest::newRow("the middle") << 0.316 << "soundmid" << -1000;
        QTest::newRow("just above the low") << 0.2 << "soundxiao" << -2000;
        QTest::newRow("the low") << 0.1 << "soundxiao" << -2000;
        // Zero and negative values take the lowest item: writing the volume does not mute.
        QTest::newRow("silence") << 0.0 << "soundxiao" << -2000;
        QTest::newRow("negative") << -3.0 << "soundxiao" << -2000;
    }
    void volume() {
        QFETCH(double, written);
        QFETCH(QString, item);
        QFETCH(int, engineLevel);
        // The keys also serve as the list of the three menu items when the check marks are
        // compared below.
        const QMap<QString, double> gain{
            {"soundbig", 1.0}, {"soundmid", 0.31622776601683794}, {"soundxiao", 0.1}};
        // The menu starts with the middle item checked, but the engine has not been told
        // and plays at its full level.
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 1.0);
        QVERIFY(h->engine->calls().filter(QStringLiteral("Volume=")).isEmpty());

        const QDBusMessage r =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                 {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(written))});
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        // Exactly what the menu command does: the engine's level and the check marks.
        QCOMPARE(h->engine->calls().filter(QStringLiteral("Volume=")),
                 QStringList{QStringLiteral("Volume=%1").arg(engineLevel)});
        // The other two items must have lost their marks, or the menu would show two levels at
        // once.
        for (const QString& name : gain.keys())
            QCOMPARE(h->form1().checked(name), name == item);
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), gain[item]);
        // The volume starts at 1.0, so choosing full level changes no value and a signal is not
        // required for it.
        if (item != QLatin1String("soundbig"))
            QCOMPARE(m_log.last(QStringLiteral("Volume")).toDouble(), gain[item]);
    }

    void volumeFromTheMenuReachesTheWidgets() {
        h->trigger(QStringLiteral("soundxiao"));
        // The menu is used without a bus call, so the new value is announced by the tick and has
        // to be waited for.
        QTRY_COMPARE(m_log.last(QStringLiteral("Volume")).toDouble(), 0.1);
        QCOMPARE(property(kPlayer, QStringLiteral("Volume")).toDouble(), 0.1);
        h->trigger(QStringLiteral("soundbig"));
        QTRY_COMPARE(m_log.last(QStringLiteral("Volume")).toDouble(), 1.0);
    }

    // A rate that cannot change is read-only; any range of rates makes Rate writable.
    void rateWritableWhenTheRangeAllowsIt() {
        // Whether a property can be written is not a value one can ask for with Get; it stands in
        // the introspection XML.
        const QDBusMessage r = call(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                    QStringLiteral("Introspect"));
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        QMap<QString, QString> access;
        QXmlStreamReader xml(r.arguments().value(0).toString());
        // Property elements lie inside their interface element, so the last interface seen is the
        // owner of the properties that follow.
        QString in;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            const auto attr = [&](const char* n) {
                return xml.attributes().value(QLatin1String(n)).toString();
            };
            if (xml.name() == QLatin1String("interface")) in = attr("name");
            if (xml.name() == QLatin1String("property") && in == kPlayer)
                access[attr("name")] = attr("access");
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(access.value(QStringLiteral("Volume")), QStringLiteral("readwrite"));
        QVERIFY(access.contains(QStringLiteral("Rate")));
        const double lo = property(kPlayer, QStringLiteral("MinimumRate")).toDouble();
        const double hi = property(kPlayer, QStringLiteral("MaximumRate")).toDouble();
        // The range has to contain the normal rate of 1.0, which is the rate nothingLoaded()
        // finds.
        QVERIFY(lo > 0 && lo <= 1.0 && hi >= 1.0);
        // Equal limits leave nothing to choose, so the access has to be plain read; with a real
        // range, clients must be able to write.
        QCOMPARE(access.value(QStringLiteral("Rate")),
                 lo == hi ? QStringLiteral("read") : QStringLiteral("readwrite"));
    }

    // The widgets and the file manager offer the player the same types.
    void mimeTypesAreTheDesktopEntrys() {
        QFile entry(qEnvironmentVariable("KES_DESKTOP_ENTRY"));
        QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
        QStringList fromEntry, execs;
        // MimeType is a list with semicolons that may end in one, hence the skipped empty part.
        // The lengths cut off are those of "MimeType=" and "Exec=".
        for (const QByteArray& line : entry.readAll().split('\n')) {
            if (line.startsWith("MimeType="))
                fromEntry = QString::fromUtf8(line.mid(9)).split(';', Qt::SkipEmptyParts);
            if (line.startsWith("Exec=")) execs << QString::fromUtf8(line.mid(5));
        }
        const QStringList offered =
            property(kRoot, QStringLiteral("SupportedMimeTypes")).toStringList();
        QVERIFY(offered.contains(QStringLiteral("application/vnd.rn-realmedia-vbr")));
        // Compared as lists, so the order has to agree too and not just the set of types.
        QCOMPARE(offered, fromEntry);
        // Local paths from the desktop (a share's FUSE path), never a URL the player refuses.
        QCOMPARE(execs.size(), 2);
        // In a desktop entry %F stands for a list of local files, where %U would hand over URLs.
        for (const QString& exec : std::as_const(execs))
            QVERIFY2(exec.endsWith(QLatin1String(" %F")), qPrintable(exec));
    }

    // The metadata is built when the item changes; a tick only compares.
    void metadataIsBuiltOncePerItem() {
        h->engine->scriptLength(m_files[0], 30);
        playAll();
        // Read from the object itself and not over the bus, where each answer would be unpacked
        // into new strings and the comparison below would mean nothing.
        const QVariantMap first = h->flow->mediaControls()->metadata();
        const QString url = first.value(QStringLiteral("xesam:url")).toString();
        QVERIFY(!url.isEmpty());
        for (int i = 0; i < 5; ++i)
            h->flow->mediaControls()->refresh();
        QTest::qWait(350); // and the tick's own
        const QVariantMap later = h->flow->mediaControls()->metadata();
        QCOMPARE(later, first);
        // The same text, not a copy made again: nothing was rebuilt.
        QCOMPARE(later.value(QStringLiteral("xesam:url")).toString().constData(), url.constData());
        playerCall(QStringLiteral("Next"));
        const QVariantMap next = h->flow->mediaControls()->metadata();
        // The counterpart of the checks above: keeping the metadata must not hold back a change of
        // item.
        QCOMPARE(next.value(QStringLiteral("xesam:url")).toString(),
                 QUrl::fromLocalFile(m_files[1]).toString(QUrl::FullyEncoded));
    }

    // The desktop's own client, as a user types it.
    void playerctl() {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("playerctl"));
        QVERIFY2(!tool.isEmpty(), "playerctl is installed");
        // Returns the tool's exit code, with -1 for a tool that could not be started or that
        // crashed. The child inherits the environment and with it the address of the private bus.
        const auto run = [&](const QStringList& args, QByteArray* out = nullptr) {
            QProcess p;
            p.start(tool, QStringList{QStringLiteral("--player=kestrunedirodeze")} + args);
            if (!p.waitForStarted()) return -1;
            // The player answers from this thread's event loop.
            QDeadlineTimer limit(10000);
            // Waiting with waitForFinished() would stop the event loop, the player could not
            // answer and the tool would wait in vain. qWait() lets the calls through between looks
            // at the process.
            while (p.state() != QProcess::NotRunning && !limit.hasExpired())
                QTest::qWait(10);
            if (out) *out = p.readAllStandardOutput().trimmed();
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QByteArray out;
        QCOMPARE(run({QStringLiteral("volume")}, &out), 0);
        // The tool prints a rounded decimal number, so the values are compared within a small
        // tolerance.
        QVERIFY2(qAbs(out.toDouble() - 1.0) < 1e-4, out.constData()); // the engine's own level
        QCOMPARE(run({QStringLiteral("volume"), QStringLiteral("0.3")}), 0);
        QVERIFY(h->form1().checked(QStringLiteral("soundmid")));
        QCOMPARE(run({QStringLiteral("volume")}, &out), 0);
        QVERIFY2(qAbs(out.toDouble() - 0.316228) < 1e-4, out.constData()); // as it prints it
        // 0.9 lies above the border of 0.658 between middle and full, so the tool reads back 1.0
        // and not 0.9.
        QCOMPARE(run({QStringLiteral("volume"), QStringLiteral("0.9")}), 0);
        QVERIFY(h->form1().checked(QStringLiteral("soundbig")));
        QCOMPARE(run({QStringLiteral("volume")}, &out), 0);
        QVERIFY2(qAbs(out.toDouble() - 1.0) < 1e-4, out.constData());

        const QString host = QStringLiteral("file://localhost") + m_files[2];
        QCOMPARE(run({QStringLiteral("open"), host}), 0);
        QTRY_COMPARE(h->engine->MediaPath(), m_files[2]);
        QCOMPARE(h->form3().count(), 1);
        // The tool must see the refusal as an error of its own. The checks after it show that the
        // item playing and the list stayed as they were.
        QVERIFY(run({QStringLiteral("open"), QStringLiteral("file://otherhost") + m_files[0]}) !=
                0);
        QCOMPARE(h->engine->MediaPath(), m_files[2]);
        QCOMPARE(h->form3().count(), 1);
    }

    // The URL percent-encodes the name's own bytes both ways: a GBK name opens as the
    // file it names and comes back in the metadata as the same URL.
    void gbkNameThroughUrls() {
        // The folder is taken as bytes because the file name added to it is GBK and has no valid
        // UTF-8 form.
        const QByteArray folder = QFile::encodeName(h->programDir.path());
        QVERIFY(test::writeFileBytes(folder + '/' + test::kGbkClipName, "x"));
        // The slash is excluded from the encoding so that it goes on separating folders. The
        // escapes at the end are the GBK bytes of 测试, not UTF-8.
        const QString url = QStringLiteral("file://") +
                            QString::fromLatin1(folder.toPercentEncoding("/")) +
                            QStringLiteral("/%B2%E2%CA%D4.avi");
        const QDBusMessage r = playerCall(QStringLiteral("OpenUri"), {url});
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        // Inside the player the file goes by a text form of its name, and the engine and the
        // playlist have to hold the same one.
        const QString shown = h->programDir.path() + QLatin1Char('/') + test::kGbkClipText;
        QCOMPARE(h->engine->MediaPath(), shown);
        QCOMPARE(h->form3().model()->entries(), QStringList{shown});
        h->flow->mediaControls()->refresh();
        const QVariantMap m = metadata();
        // The text form has to lead back to the original bytes. Encoding it as UTF-8 would give
        // another URL, naming a file that does not exist.
        QCOMPARE(m.value(QStringLiteral("xesam:url")).toString(), url);
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("测试"));
        // Removed through the system call with the raw bytes, since QFile would encode a text path
        // anew.
        QCOMPARE(::unlink((folder + '/' + test::kGbkClipName).constData()), 0);
    }

    void takenNameGetsASuffix() {
        // A third connection asks the bus which names are registered, so the answer does not come
        // from either player.
        QDBusConnection other = m_bus.connect(QStringLiteral("other"));
        // This test's player holds the name: a second one must take its own.
        Harness second(test::UseEngine::Fake, m_bus.connect(QStringLiteral("second")));
        const QString name = second.flow->mediaControls()->serviceName();
        // The suffix is made of ".instance" and the process id, the form MPRIS suggests for
        // further instances of a player.
        QCOMPARE(name, kName + QStringLiteral(".instance") +
                           QString::number(QCoreApplication::applicationPid()));
        QVERIFY(other.interface()->isServiceRegistered(name).value());
        // The first player must still hold the plain name: the second one may not take it over.
        QVERIFY(other.interface()->isServiceRegistered(kName).value());
    }

    void noBusNoControls() {
        // A Harness made without a connection has no media controls, so the pointer is null and
        // code using it has to allow for that. Playing must work all the same.
        Harness plain;
        QVERIFY(plain.flow->mediaControls() == nullptr);
        plain.form1().player().playFiles({m_files[0]});
        QCOMPARE(plain.engine->MediaPath(), m_files[0]);
    }
};

// Supplies main() and runs the private slots. The moc output is included here because the class
// with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestMpris)
#include "test_mpris.moc"
