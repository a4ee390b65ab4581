// The everyday tools over the real engine: speed, screenshots, the A-B loop, frame steps,
// chapters, loop modes, resuming a renamed file, folders and playlists from the command
// line and the desktop's recently-used list.
#include "Clips.h"
#include "NotingWindows.h"
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "playlist/OpenRequest.h"
#include "session/PlaybackMemory.h"
#include "session/PositionStore.h"
#include "session/Preferences.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace kes;
using kes::test::Harness;
using kes::test::Windows;

namespace {

// Another program's bookmark, as GLib writes them.
const char kGeditXbel[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\" "
    "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
    "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <bookmark href=\"file:///home/u/notes.txt\" added=\"2026-01-02T10:00:00Z\" "
    "modified=\"2026-01-02T10:00:00Z\" visited=\"2026-01-02T10:00:00Z\">\n"
    "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>\n"
    "      <bookmark:applications><bookmark:application name=\"gedit\" exec=\"&apos;gedit "
    "%u&apos;\" modified=\"2026-01-02T10:00:00Z\" count=\"4\"/></bookmark:applications>\n"
    "    </metadata></info>\n"
    "  </bookmark>\n"
    "</xbel>\n";

// A file that cannot be opened reads as empty, so a check that polls for some text just finds no
// match yet and tries again.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The clips are made once and shared; each test builds its own Windows, so no player state carries
// over from one test to the next. Checks on the running engine poll with a time limit, since
// playback, file writing and the memory's worker go on beside the test.
class TestDailyEngine : public QObject {
    Q_OBJECT
    QTemporaryDir media;
    // Paths inside media, which deletes the clips when the test object goes. The numbers are
    // lengths in seconds; the two short ones last one second each.
    QString clip4, clip20, shortA, shortB;

    // Seconds of playback per second of wall time, over `ms`.
    static double clockRate(MpvEngine& e, int ms) {
        // The wait may run longer than asked, so the rate is divided by the time measured and not
        // by ms. Moving 1.6 s in a measured 0.8 s gives 2.0.
        QElapsedTimer t;
        const double from = e.Position();
        t.start();
        QTest::qWait(ms);
        return (e.Position() - from) / (t.elapsed() / 1000.0);
    }
    // The first rate within [low, high] over a few windows, else the last one seen: a
    // busy machine stalls playback now and then (a speed change reopens the sound), which
    // only ever slows the clock, so a window at the wrong speed never lands in range.
    static double steadyRate(MpvEngine& e, double low, double high) {
        double rate = 0;
        // Six windows of 800 ms use about 4.8 s of the clip at normal speed and 9.6 s at double.
        // Both measurements in a row therefore fit in the twenty-second clip, even from half a
        // second in.
        for (int i = 0; i < 6; ++i) {
            rate = clockRate(e, 800);
            if (rate >= low && rate <= high) break;
        }
        // Out of range when no window fitted; the caller checks the range again and prints this
        // value.
        return rate;
    }

  private slots:
    // Qt Test runs this slot once before the tests, and skips them if it fails.
    void initTestCase() {
        clip4 = test::makeClip(media.path(), "avi", 4, "four");
        clip20 = test::makeClip(media.path(), "avi", 20, "twenty");
        shortA = test::makeClip(media.path(), "avi", 1, "short-a");
        shortB = test::makeClip(media.path(), "avi", 1, "short-b");
        // An empty path means the clip was not made.
        QVERIFY(!clip4.isEmpty() && !clip20.isEmpty() && !shortA.isEmpty() && !shortB.isEmpty());
    }

    // The two accepted ranges, 0.8 to 1.2 and 1.7 to 2.3, do not overlap, so a speed change
    // without effect cannot pass for double speed.
    void speedChangesTheClock() {
        Windows w;
        w.player().playFiles({clip20});
        QTRY_VERIFY_WITH_TIMEOUT(w.playingPast(0.5), 10000);
        const double normal = steadyRate(w.mpv(), 0.8, 1.2);
        QVERIFY2(normal >= 0.8 && normal <= 1.2, qPrintable(QString::number(normal)));
        w.player().setSpeed(2.0);
        const double doubled = steadyRate(w.mpv(), 1.7, 2.3);
        QVERIFY2(doubled >= 1.7 && doubled <= 2.3, qPrintable(QString::number(doubled)));
        QCOMPARE(w.engine->texts.last(), QString("播放速度 2.0×"));
        // It holds for the next item.
        const QString other = media.filePath("other.avi");
        // The copy has a path of its own, so MediaPath can tell the new item from the old one.
        // QFile::copy does not overwrite, hence the look for an existing file first.
        QVERIFY(QFile::exists(other) || QFile::copy(clip20, other));
        w.player().playFiles({other});
        QTRY_VERIFY_WITH_TIMEOUT(w.mpv().MediaPath() == other && w.playingPast(0.2), 10000);
        const double next = steadyRate(w.mpv(), 1.7, 2.3);
        QVERIFY2(next >= 1.7 && next <= 2.3, qPrintable(QString::number(next)));
    }

    // The pictures folder is pointed at an empty temporary directory before the windows exist, so
    // the count of files at the end covers this test's shots alone.
    void screenshotIsThePicture() {
        QTemporaryDir pictures;
        QVERIFY(kes::test::usePicturesFolder(pictures.path()));
        Windows w;
        w.player().playFiles({clip4});
        QTRY_VERIFY_WITH_TIMEOUT(w.playingPast(0.5), 10000);
        // Texts shown while the clip was starting would otherwise end the wait below before the
        // screenshot was reported.
        w.engine->texts.clear();
        w.player().takeScreenshot();
        // Said once the engine has written it.
        QTRY_VERIFY_WITH_TIMEOUT(!w.engine->texts.isEmpty(), 10000);
        const QString text = w.engine->texts.last();
        QVERIFY2(text.startsWith("截图已保存：four "), qPrintable(text));
        // The message's prefix is six characters long, colon included, so mid(6) leaves the bare
        // file name.
        const QString shot = pictures.filePath("Kestrunedirodeze/" + text.mid(6));
        // A file that is missing or cannot be decoded gives a null image, whose size does not
        // match.
        QCOMPARE(QImage(shot).size(), QSize(320, 240));
        QCOMPARE(QImageReader(shot).format(), QByteArray("png"));
        // A second one at the same place keeps the first.
        w.player().setPaused(true);
        // Playback must come to rest first, so that both shots below are taken at the same
        // position and compete for one name.
        QTest::qWait(200);
        w.player().takeScreenshot();
        w.player().takeScreenshot();
        // One shot from before the pause and two from after it make three files; had the last
        // overwritten its twin, there would be two.
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(pictures.filePath("Kestrunedirodeze")).entryList(QDir::Files).size(), 3, 10000);
    }

    void abLoopReturnsToA() {
        Windows w;
        w.player().playFiles({clip4});
        QTRY_VERIFY_WITH_TIMEOUT(w.playingPast(0.5), 10000);
        // Each call moves one step on: the first sets A, the second sets B and the third clears
        // the loop.
        w.player().cycleAbLoop();
        const double a = w.mpv().Position();
        // More than a second between A and B makes the jump back far larger than the 0.3 s
        // threshold used to recognise it.
        QTRY_VERIFY_WITH_TIMEOUT(w.mpv().Position() > a + 1.0, 10000);
        const double b = w.mpv().Position(); // B is set where playback is
        w.player().cycleAbLoop();
        // Twice round the loop: back to A each time, never on to the end.
        int returns = 0;
        double last = b;
        QElapsedTimer t;
        t.start();
        // Two rounds of a little over a second fit easily in eight seconds. The limit ends the
        // wait when playback never jumps back, and the count after the loop then fails.
        while (returns < 2 && t.elapsed() < 8000) {
            QTest::qWait(20);
            const double now = w.mpv().Position();
            // Sampling every 20 ms would catch playback running on past B; the 0.3 s allows for
            // the marks and the readings not falling on the same instant.
            QVERIFY2(now < b + 0.3, qPrintable(QString("%1 past B %2").arg(now).arg(b)));
            QCOMPARE(w.mpv().state(), EngineState::Playing);
            // Playback only moves forward, so a drop of more than 0.3 s is a jump. With A at 0.6
            // and B at 1.7, a reading of 1.7 followed by 0.6 counts as one return and must lie
            // within 0.3 s of A.
            if (now < last - 0.3) {
                QVERIFY2(qAbs(now - a) < 0.3, qPrintable(QString("%1 not A %2").arg(now).arg(a)));
                ++returns;
            }
            last = now;
        }
        QCOMPARE(returns, 2);
        // Cleared, it plays on to the end.
        w.player().cycleAbLoop();
        // The clip lasts four seconds, so without the loop its end comes well within the limit.
        QTRY_COMPARE_WITH_TIMEOUT(w.mpv().state(), EngineState::Ended, 10000);
    }

    // One frame of this clip lasts 0.04 s. The 0.005 s tolerance is an eighth of that, so standing
    // still or moving two frames fails.
    void frameStepMovesOneFrame() {
        Windows w;
        w.player().playFiles({clip4});
        QTRY_VERIFY_WITH_TIMEOUT(w.playingPast(1.0), 10000);
        w.player().setPaused(true);
        // The position has to settle after the pause, because it is the reference for all the
        // steps below.
        QTest::qWait(300);
        const double at = w.mpv().Position();
        w.player().stepFrame(true);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(w.mpv().Position() - (at + 0.04)) < 0.005, 5000);
        // Looking again after a rest shows that the step stopped on its frame and did not set
        // playback going.
        QTest::qWait(300);
        QVERIFY2(qAbs(w.mpv().Position() - (at + 0.04)) < 0.005,
                 qPrintable(QString::number(w.mpv().Position() - at)));
        QVERIFY(w.mpv().isPaused());
        // Two steps back: the first undoes the step forward, the second goes one frame before the
        // start. From 1.00 the positions run 1.04, 1.00, 0.96.
        w.player().stepFrame(false);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(w.mpv().Position() - at) < 0.005, 5000);
        QTest::qWait(300);
        w.player().stepFrame(false);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(w.mpv().Position() - (at - 0.04)) < 0.005, 5000);
        QTest::qWait(300);
        QVERIFY2(qAbs(w.mpv().Position() - (at - 0.04)) < 0.005,
                 qPrintable(QString::number(w.mpv().Position() - at)));
        QVERIFY(w.mpv().isPaused());
    }

    void chaptersByTitle() {
        const QString meta = media.filePath("chapters.txt");
        QFile f(meta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // With a time base of 1/1000 the numbers are milliseconds, so START=1500 is the 1.5
        // expected below.
        f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=开始\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=4000\ntitle=第二章\n");
        // Closing flushes the text to disk before ffmpeg reads it.
        f.close();
        const QString mkv = media.filePath("chapters.mkv");
        QProcess ff;
        // Streams come from the first input and chapters from the second; copying the streams
        // avoids encoding them again.
        ff.start("ffmpeg", {"-v", "error", "-y", "-i", clip4, "-i", meta, "-map", "0",
                            "-map_chapters", "1", "-c", "copy", mkv});
        // The wait also fails when ffmpeg could not be started or takes longer than a minute.
        QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);
        Windows w;
        w.player().playFiles({mkv});
        QTRY_COMPARE_WITH_TIMEOUT(w.mpv().chapters().size(), 2, 10000);
        QCOMPARE(w.mpv().chapters(), (QList<Chapter>{{"开始", 0}, {"第二章", 1.5}}));
        w.player().playFiles({clip4});
        QTRY_VERIFY_WITH_TIMEOUT(w.playingPast(0.2), 10000);
        // An item without chapters must not show those of the item before it.
        QVERIFY(w.mpv().chapters().isEmpty());
    }

    // The sequence of starts: a new item, or the same one from its beginning again.
    void loopModesAdvance_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("starts");
        // The letters stand for shortA and shortB. With looping off each plays once, entry mode
        // repeats the first and never reaches the second, and list mode goes round.
        QTest::newRow("off") << int(LoopMode::Off) << QStringList{"a", "b"};
        QTest::newRow("entry") << int(LoopMode::Entry) << QStringList{"a", "a", "a"};
        QTest::newRow("list") << int(LoopMode::List) << QStringList{"a", "b", "a", "b"};
    }
    void loopModesAdvance() {
        QFETCH(int, mode);
        QFETCH(QStringList, starts);
        Windows w;
        // Set before playing, so the first clip's end already follows the mode.
        w.player().setLoopMode(LoopMode(mode));
        w.player().playFiles({shortA, shortB});
        QStringList seen;
        bool wasPlaying = false;
        QElapsedTimer t;
        t.start();
        // One start more than expected is let in, so that with looping off a wrong third start is
        // recorded and fails the exact comparison below.
        while (t.elapsed() < 9000 && seen.size() < starts.size() + 1) {
            // The state between two starts can be brief, so it is sampled often; a missed gap
            // would merge two starts into one.
            QTest::qWait(5);
            // Each start passes through opening, so each is a new stretch of playing.
            const bool playing = w.mpv().state() == EngineState::Playing;
            if (playing && !wasPlaying) seen << (w.mpv().MediaPath() == shortA ? "a" : "b");
            wasPlaying = playing;
            // Off: once the last one has ended nothing more may start.
            if (mode == int(LoopMode::Off) && seen == starts &&
                w.mpv().state() == EngineState::Ended && t.elapsed() > 4000)
                break;
        }
        // The looping modes go on past the expected starts, so only the first ones are compared.
        // Too few starts give a shorter list and fail.
        QCOMPARE(seen.mid(0, starts.size()), starts);
        if (mode == int(LoopMode::Off)) {
            QCOMPARE(seen, starts);
            QCOMPARE(w.mpv().state(), EngineState::Ended);
        }
    }

    void resumesARenamedFile() {
        QTemporaryDir here;
        const QString film = here.filePath("film.avi");
        // A copy, because it is renamed below and the other tests need the shared clip.
        QVERIFY(QFile::copy(clip20, film));
        Windows w;
        // Remembering positions is off by default and has to be on before the film plays.
        w.player().preferences()->setRememberPositions(true);
        w.player().playFiles({film});
        QTRY_VERIFY_WITH_TIMEOUT(w.playingPast(0.2), 10000);
        w.player().setPosition(12.0);
        QTRY_VERIFY_WITH_TIMEOUT(w.playingPast(12.3), 10000);
        QTest::qWait(250); // a tick notes where it is
        w.player().playFiles({clip4});
        // Taken from the content, so it still finds the entry once the file has another name.
        const QString key = contentKey(film);
        const QString file = w.h->userDir.filePath("config/positions.json");
        // Kept on the worker once the tick has seen the new item.
        std::optional<double> at;
        // Each try flushes pending work and then opens a new store, so the value comes from the
        // file on disk; the last part of the comma expression decides.
        QTRY_VERIFY_WITH_TIMEOUT(
            (w.player().memory()->flush(), at = PositionStore(file).position(key), at.has_value()),
            5000);
        const double kept = *at;
        // The tick may have noted a moment slightly before 12.3, hence the lower bound of 12.2.
        QVERIFY2(kept >= 12.2 && kept < 14, qPrintable(QString::number(kept)));

        // Moved and renamed: started by a command of its own, it goes on from there.
        QVERIFY(QDir().mkpath(here.filePath("elsewhere")));
        const QString moved = here.filePath("elsewhere/改名.avi");
        QVERIFY(QFile::rename(film, moved));
        w.player().playFiles({moved});
        // The worker reads the clip's key meanwhile: on a busy machine it may start first.
        const QString told = QString("从 0:%1 继续播放").arg(int(kept));
        QTRY_VERIFY_WITH_TIMEOUT(w.mpv().MediaPath() == moved && !w.engine->texts.isEmpty() &&
                                     w.engine->texts.last() == told,
                                 10000);
        // Played from its beginning, the film would need about twelve seconds to get here, longer
        // than this wait allows, so only a real resume passes.
        QTRY_VERIFY2_WITH_TIMEOUT(w.playingPast(kept - 0.1) && w.mpv().Position() < kept + 1.5,
                                  qPrintable(QString::number(w.mpv().Position())), 10000);

        // Played to its end, it is forgotten.
        w.player().setPosition(19.5);
        QTRY_COMPARE_WITH_TIMEOUT(w.mpv().state(), EngineState::Ended, 10000);
        QTRY_VERIFY_WITH_TIMEOUT((w.player().memory()->flush(), !PositionStore(file).position(key)),
                                 5000);
        // A missing file would also give no position; this shows that the entry alone was dropped.
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(!PositionStore(file).position(key));
    }

    void folderAndGbkListFromTheCommandLine() {
        QTemporaryDir here;
        const QString folder = here.filePath("剧集");
        QVERIFY(QDir().mkpath(folder + "/花絮"));
        for (const char* name : {"第10集.avi", "第2集.avi", "花絮/第0集.avi"})
            QVERIFY(QFile::copy(shortA, folder + "/" + QString::fromUtf8(name)));
        // Opening for writing creates an empty file that is no video and must be left out.
        QFile(folder + "/说明.txt").open(QIODevice::WriteOnly);
        QVERIFY(QDir().mkpath(here.filePath("列表/片")));
        QVERIFY(QFile::copy(shortB, here.filePath("列表/片/第一部.avi")));
        QVERIFY(QFile::copy(shortB, here.filePath("列表/第二部.avi")));
        QStringEncoder gbk("GB18030");
        QFile m3u(here.filePath("列表/影片.m3u"));
        QVERIFY(m3u.open(QIODevice::WriteOnly));
        // The names are relative to the list's own folder, and the web address is the one entry
        // that must be refused.
        m3u.write(gbk(
            QStringLiteral("#EXTM3U\r\n#EXTINF:60,第一部 标题\r\n片/第一部.avi\r\n"
                           "#EXTINF:60,第二部\r\n第二部.avi\r\nhttps://example.com/x.avi\r\n")));
        m3u.close();

        // The first argument is the program's name; the others are relative and resolve against
        // the given working folder.
        const CommandLine cl =
            parseCommandLine({"kestrunedirodeze", "剧集", "列表/影片.m3u"}, here.path());
        QCOMPARE(cl.refused.size(), 1);
        // The arguments keep their order. The folder's clips come in natural order, 2 before 10,
        // without the one in its subfolder, and the list's entries stay as written.
        const QStringList expected = {folder + "/第2集.avi", folder + "/第10集.avi",
                                      here.filePath("列表/片/第一部.avi"),
                                      here.filePath("列表/第二部.avi")};
        QCOMPARE(cl.request.files, expected);

        Windows w;
        w.h->flow->launch(cl.request);
        Form3& f3 = w.h->form3();
        QStringList entries;
        for (int i = 0; i < f3.count(); ++i)
            entries << f3.entry(i);
        QCOMPARE(entries, expected);
        QTRY_VERIFY_WITH_TIMEOUT(w.mpv().MediaPath() == expected[0] && w.playingPast(0.0), 10000);
        // They play in that order.
        QTRY_COMPARE_WITH_TIMEOUT(w.mpv().MediaPath(), expected[1], 10000);
    }

    void recentlyUsedKeepsOtherBookmarks() {
        Windows w;
        // The list lies in the harness's own user folder and already holds a foreign bookmark
        // before anything plays, so there is something to merge with.
        const QString xbel = w.h->userDir.filePath("recently-used.xbel");
        QFile f(xbel);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kGeditXbel);
        f.close();
        w.player().playFiles({clip4});
        const QByteArray href = QUrl::fromLocalFile(clip4).toEncoded();
        QTRY_VERIFY_WITH_TIMEOUT(readAll(xbel).contains("href=\"" + href + "\""), 5000);
        QDomDocument doc;
        // Namespace processing must be on for the elementsByTagNameNS lookup below.
        QVERIFY(doc.setContent(readAll(xbel), true));
        QStringList hrefs;
        const QDomNodeList marks = doc.elementsByTagName("bookmark");
        for (int i = 0; i < marks.size(); ++i)
            hrefs << marks.at(i).toElement().attribute("href");
        // The existing bookmark stays in front and the new one is appended, which the indexes 0
        // and 1 below rely on.
        QCOMPARE(hrefs, (QStringList{"file:///home/u/notes.txt", QString::fromUtf8(href)}));
        const QDomNodeList apps = doc.elementsByTagNameNS(
            "http://www.freedesktop.org/standards/desktop-bookmarks", "application");
        QCOMPARE(apps.size(), 2);
        const QDomElement gedit = apps.at(0).toElement();
        QCOMPARE(gedit.attribute("name"), QString("gedit"));
        // The parser turns the escaped apostrophes back into plain ones.
        QCOMPARE(gedit.attribute("exec"), QString("'gedit %u'"));
        QCOMPARE(gedit.attribute("count"), QString("4"));
        QCOMPARE(apps.at(1).toElement().attribute("name"), QString("Kestrunedirodeze"));
        // Flushed first, so that the play just started is in the list being read. The text file is
        // not in it, since it was opened by another program.
        w.player().memory()->flush();
        QCOMPARE(w.player().memory()->recent().latest(10), QStringList{clip4});
    }
};

QTEST_MAIN(TestDailyEngine)
#include "test_daily_engine.moc"
