// Subtitle files beside a clip: which ones are taken, and that Chinese text in the
// usual encodings reaches the screen as written.
#include "Clips.h"
#include "NameBytes.h"
#include "TestSupport.h"
#include "engine/MpvEngine.h"
#include "engine/SubtitleFiles.h"
#include "shared/FileNames.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace kes;

namespace {

// True only when the file opened and all the bytes were accepted: a short write makes the count
// differ from bytes.size(), so it fails like a failed open.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Three cues, the first on screen from the start.
QString srtText(const QString& first) {
    // The later cues start at 3 s, so a clip held near its start shows only %1. Their fixed
    // characters must exist in each encoding that encodings_data lists, Big5 included, or the
    // encoder reports an error before the engine is even started.
    return QStringLiteral("1\r\n00:00:00,000 --> 00:00:02,900\r\n%1\r\n\r\n"
                          "2\r\n00:00:03,000 --> 00:00:04,000\r\n大家好。\r\n\r\n"
                          "3\r\n00:00:04,000 --> 00:00:05,000\r\n中文。\r\n\r\n")
        .arg(first);
}

} // namespace

// The filesBeside tests check the lookup alone, on tiny files in folders of their own. The
// encodings test plays a real clip in the real engine, with a subtitle file beside it in the
// shared folder.
class TestSubtitles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString clip;

  private slots:
    // A failure here makes Qt Test skip the tests, so clip is never empty in them.
    void initTestCase() {
        clip = test::makeClip(dir.path(), "avi", 3, "film", false);
        QVERIFY(!clip.isEmpty());
    }

    void filesBeside_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("taken");
        QTest::newRow("plain name first")
            << QStringList{"film.zh.srt", "film.srt"} << QStringList{"film.srt", "film.zh.srt"};
        QTest::newRow("every text format")
            << QStringList{"film.ass", "film.ssa", "film.vtt", "film.SRT"}
            << QStringList{"film.SRT", "film.ass", "film.ssa", "film.vtt"};
        QTest::newRow("language tags") << QStringList{"film.chs.srt", "film.cht.ass"}
                                       << QStringList{"film.chs.srt", "film.cht.ass"};
        // The part before the first dot must match whole and in the same case: Film.srt is refused
        // here, while the extension's case is free, as film.SRT in the row above shows.
        QTest::newRow("other names and kinds")
            << QStringList{"films.srt",    "other.srt", "film.txt",
                           "film.srt.bak", "Film.srt",  "xfilm.srt"}
            << QStringList{};
    }
    void filesBeside() {
        QFETCH(QStringList, present);
        QFETCH(QStringList, taken);
        // A new folder for each row, so files from an earlier row cannot turn up in the result.
        QTemporaryDir here;
        const QString movie = here.filePath("film.avi");
        QVERIFY(writeFile(movie, "x"));
        for (const QString& name : present)
            QVERIFY(writeFile(here.filePath(name), "1\r\n"));
        // A folder with a subtitle's name is no file.
        QVERIFY(QDir(here.path()).mkdir("film.d.srt"));
        QStringList expected;
        for (const QString& name : taken)
            expected << here.filePath(name);
        QCOMPARE(subtitleFilesBeside(movie), expected);
    }

    // A clip named in GBK finds its subtitles whether they are named in GBK or UTF-8;
    // each opens under its own bytes.
    void filesBesideGbkClip() {
        test::ScratchFolder here;
        const QByteArray folder = here.bytes();
        QVERIFY(test::writeFileBytes(folder + '/' + test::kGbkClipName, "x"));
        const QByteArray gbkSub = folder + "/\xb2\xe2\xca\xd4.srt";
        QVERIFY(test::writeFileBytes(gbkSub, "1\r\n"));
        QVERIFY(test::writeFileBytes(folder + "/" + QStringLiteral("测试.chs.ass").toUtf8(), "1"));
        QVERIFY(test::writeFileBytes(folder + "/\xb2\xe2\xff.srt", "1")); // another name
        const QString shownFolder = nameText(folder);
        const QStringList found = subtitleFilesBeside(shownFolder + QStringLiteral("/测试.avi"));
        // The plain name leads although .chs.ass would sort before .srt, so a purely alphabetical
        // list fails here.
        QCOMPARE(found, (QStringList{shownFolder + QStringLiteral("/测试.srt"),
                                     shownFolder + QStringLiteral("/测试.chs.ass")}));
        // The shown name has lost which bytes are on disk. Encoding it as UTF-8 would give a path
        // that does not exist, so localPath must lead back to the GBK bytes.
        QCOMPARE(localPath(found.first()), gbkSub);
    }

    void encodings_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("text");
        QTest::newRow("GB18030") << QByteArray("GB18030")
                                 << QStringLiteral("这是中文字幕，欢迎观看。");
        QTest::newRow("Big5") << QByteArray("Big5") << QStringLiteral("這是中文字幕，歡迎觀看。");
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << QStringLiteral("这是中文字幕，欢迎观看。");
    }
    void encodings() {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, text);
        // Qt itself converts only the Unicode encodings, Latin-1 and the system's; GB18030 and
        // Big5 need a Qt built with ICU, and without it those rows stop at isValid().
        QStringEncoder enc(encoding.constData());
        QVERIFY(enc.isValid());
        const QByteArray bytes = enc.encode(srtText(text));
        QVERIFY(!enc.hasError());
        const QString srt = QDir(dir.path()).filePath("film.srt");
        // Must be there before the clip is opened: nothing below hands the file to the engine,
        // which has to find it by its name.
        QVERIFY(writeFile(srt, bytes));
        MpvEngine engine(test::silentMpv());
        engine.setMediaPath(clip);
        engine.Start();
        // Holds playback inside the first cue, which ends at 2.9 s, since the waits below may take
        // up to 10 s each.
        engine.setPaused(true);
        QTRY_COMPARE_WITH_TIMEOUT(engine.tracks(TrackKind::Subtitle).size(), 1, 10000);
        const MediaTrack t = engine.tracks(TrackKind::Subtitle).first();
        QVERIFY(t.external);
        QTRY_VERIFY_WITH_TIMEOUT(engine.tracks(TrackKind::Subtitle).first().selected, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(engine.shownSubtitle(), text, 10000);
        // Off and on again through the track menu's way.
        engine.selectTrack(TrackKind::Subtitle, 0);
        // Track 0 stands for no subtitle, so the shown text must become empty before the same
        // track is chosen again by its id.
        QTRY_COMPARE_WITH_TIMEOUT(engine.shownSubtitle(), QString(), 10000);
        engine.selectTrack(TrackKind::Subtitle, t.id);
        QTRY_COMPARE_WITH_TIMEOUT(engine.shownSubtitle(), text, 10000);
        QFile::remove(srt);
    }
};

QTEST_MAIN(TestSubtitles)
#include "test_subtitles.moc"
