// The libmpv engine on real clips: opening, the end, broken and refused inputs, odd
// names, seeks, and volume and balance measured on the rendered sound.
#include "Clips.h"
#include "Loudness.h"
#include "TestSupport.h"
#include "engine/MpvCore.h"
#include "engine/MpvEngine.h"
#include "engine/MpvNames.h"
#include "shared/Failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

using namespace kes;

namespace {

constexpr int kOpenTimeout = 10000;
constexpr int kEndTimeout = 20000;

using test::compareChannelsDb;
using test::Loudness;
using test::measureWav;

bool looksEnded(const MediaEngine& e) {
    const EngineState s = e.state();
    if (s == EngineState::Ended || s == EngineState::Failed) return true;
    return s == EngineState::Playing && e.ClipLength() > 0 && e.Position() >= e.ClipLength();
}

} // namespace

class TestMpvEngine : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QHash<QString, QString> clips;
    QString stereo;
    QStringList log;
    std::unique_ptr<MpvEngine> engine;
    Loudness reference;

    std::unique_ptr<MpvEngine> headless() {
        MpvEngine::Options o = test::silentMpv();
        o.logSink = [this](const QString& line) { log << line; };
        return std::make_unique<MpvEngine>(std::move(o));
    }

    int logLines(const QString& part) const {
        int n = 0;
        for (const QString& l : log)
            n += l.contains(part) ? 1 : 0;
        return n;
    }

    // Plays the stereo clip into a WAV file at the given volume and balance.
    Loudness render(std::int32_t volume, std::int32_t balance, const QString& name) {
        const QString wav = dir.filePath(name + ".wav");
        {
            MpvEngine::Options o = test::silentMpv();
            o.audio = MpvEngine::Options::Audio::WaveFile;
            o.waveFile = wav;
            MpvEngine e(std::move(o));
            e.setVolume(volume);
            e.setBalance(balance);
            e.setMediaPath(stereo);
            e.Start();
            if (!QTest::qWaitFor([&] { return e.state() == EngineState::Ended; }, kEndTimeout))
                return {};
        } // the file is complete once the engine is gone
        return measureWav(wav, 0.3);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        for (const char* kind : {"rm", "avi", "mpg", "wmv", "asf", "audio", "empty", "text"}) {
            const QString path = test::makeClip(dir.path(), kind, 2, kind);
            QVERIFY2(!path.isEmpty(), kind);
            clips.insert(kind, path);
        }
        stereo = test::makeStereoTone(dir.path());
        QVERIFY(!stereo.isEmpty());
        reference = render(0, 0, "reference");
        QCOMPARE(reference.channels, 2);
        QVERIFY(reference.rms[0] > 0.05 && reference.rms[1] > 0.05);
    }
    void init() {
        log.clear();
        engine = headless();
    }
    void cleanup() { engine.reset(); }

    void emptyEngine() {
        QCOMPARE(engine->state(), EngineState::Empty);
        QCOMPARE(engine->MediaPath(), QString());
        QCOMPARE(engine->ClipLength(), 0.0);
        QCOMPARE(engine->Position(), 0.0);
        QVERIFY_THROWS_EXCEPTION(StepFailed, engine->Start());
        engine->setPosition(5); // nothing to seek in: ignored
        QCOMPARE(engine->Position(), 0.0);
    }

    // SDL only adds OSS and sndio to the servers tried before it; elsewhere its refusal on
    // a machine without sound would hold up the first picture.
    void soundOutputsTrySdlOnlyWhereItReachesMore_data() {
        QTest::addColumn<QString>("place"); // made, under a fresh folder
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<bool>("sdl");
        QTest::newRow("no device of its own") << QString() << QByteArray() << false;
        QTest::newRow("OSS device") << "dsp" << QByteArray() << true;
        QTest::newRow("sndio server") << "sndio/" << QByteArray() << true;
        QTest::newRow("sndio device named") << QString() << QByteArray("AUDIODEVICE") << true;
        QTest::newRow("SDL asked for") << QString() << QByteArray("SDL_AUDIODRIVER") << true;
    }

    void soundOutputsTrySdlOnlyWhereItReachesMore() {
        QFETCH(QString, place);
        QFETCH(QByteArray, variable);
        QFETCH(bool, sdl);
        QTemporaryDir root;
        SdlOnlyDevices where{root.filePath("dsp"), root.filePath("sndio")};
        if (place.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(root.path()).mkdir(place.chopped(1)));
        else if (!place.isEmpty())
            QVERIFY(QFile(root.filePath(place)).open(QIODevice::WriteOnly));
        const QByteArray kept[] = {"AUDIODEVICE", "SDL_AUDIODRIVER"};
        QHash<QByteArray, QByteArray> before;
        for (const QByteArray& name : kept) {
            if (qEnvironmentVariableIsSet(name.constData()))
                before[name] = qgetenv(name.constData());
            qunsetenv(name.constData());
        }
        if (!variable.isEmpty()) qputenv(variable.constData(), "x");
        const QByteArray outputs = deviceOutputs(where);
        for (const QByteArray& name : kept) {
            qunsetenv(name.constData());
            if (before.contains(name)) qputenv(name.constData(), before[name]);
        }
        QCOMPARE(outputs.split(',').contains("sdl"), sdl);
        // Silence stays the last resort either way.
        QVERIFY(outputs.startsWith("pipewire,pulse,alsa,jack,"));
        QVERIFY(outputs.endsWith(",null"));
    }

    // Probing every decoder API where there is no decoding device holds the first picture
    // back, for the software decoding it ends in anyway.
    void hardwareDecodingProbedOnlyWhereADeviceIs_data() {
        QTest::addColumn<QString>("place"); // made under a fresh folder holding dri/ and dev/
        QTest::addColumn<QByteArray>("hwdec");
        QTest::newRow("no device") << QString() << QByteArray("no");
        QTest::newRow("render node") << "dri/renderD128" << QByteArray("auto-safe");
        QTest::newRow("card node") << "dri/card0" << QByteArray("auto-safe");
        QTest::newRow("NVIDIA device node") << "dev/nvidia0" << QByteArray("auto-safe");
        QTest::newRow("NVIDIA control node") << "dev/nvidiactl" << QByteArray("auto-safe");
        QTest::newRow("only the folders of links") << "dri/by-path/" << QByteArray("no");
        QTest::newRow("other devices") << "dev/null" << QByteArray("no");
        QTest::newRow("no dri folder") << "-dri" << QByteArray("no");
    }

    void hardwareDecodingProbedOnlyWhereADeviceIs() {
        QFETCH(QString, place);
        QFETCH(QByteArray, hwdec);
        QTemporaryDir root;
        QDir top(root.path());
        QVERIFY(top.mkdir(QStringLiteral("dri")) && top.mkdir(QStringLiteral("dev")));
        const DecodingDevices where{root.filePath(QStringLiteral("dri")),
                                    root.filePath(QStringLiteral("dev"))};
        if (place.startsWith(QLatin1Char('-'))) {
            QVERIFY(top.rmdir(place.mid(1)));
        } else if (place.endsWith(QLatin1Char('/'))) {
            QVERIFY(top.mkpath(place));
        } else if (!place.isEmpty()) {
            QVERIFY(QFile(root.filePath(place)).open(QIODevice::WriteOnly));
        }
        QCOMPARE(QByteArray(hardwareDecoder(where)), hwdec);
    }

    // The core is given what the devices allow, and nothing when hardware decoding is off.
    void coreGivenTheHardwareDecoding_data() {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QByteArray>("hwdec");
        QTest::newRow("wanted, device there") << true << true << QByteArray("auto-safe");
        QTest::newRow("wanted, no device") << true << false << QByteArray("no");
        QTest::newRow("off, device there") << false << true << QByteArray("no");
    }

    void coreGivenTheHardwareDecoding() {
        QFETCH(bool, wanted);
        QFETCH(bool, device);
        QFETCH(QByteArray, hwdec);
        QTemporaryDir root;
        const DecodingDevices where{root.path(), root.path()};
        if (device)
            QVERIFY(QFile(root.filePath(QStringLiteral("renderD128"))).open(QIODevice::WriteOnly));
        CoreSettings settings;
        settings.hardwareDecoding = wanted;
        QByteArrayList given;
        for (const CoreOption& o : coreOptions(settings, where))
            if (qstrcmp(o.name, mpvname::Hwdec) == 0) given << o.value;
        QCOMPARE(given, QByteArrayList{hwdec});
    }

    void opensEveryContainer_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stream");
        for (const char* k : {"rm", "avi", "mpg", "wmv", "asf"})
            QTest::newRow(k) << k << "--vid=";
        QTest::newRow("audio only") << "audio"
                                    << "--aid=";
    }
    void opensEveryContainer() {
        QFETCH(QString, kind);
        QFETCH(QString, stream);
        const QString path = clips[kind];
        engine->setMediaPath(path);
        QCOMPARE(engine->MediaPath(), path);
        // Nothing is known while it opens, and nothing looks ended.
        QCOMPARE(engine->state(), EngineState::Opening);
        QCOMPARE(engine->ClipLength(), 0.0);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(engine->ClipLength() > 1.9 && engine->ClipLength() < 2.3,
                                 kOpenTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() > 0.2, kOpenTimeout);
        QVERIFY(engine->Position() < engine->ClipLength());
        QCOMPARE(logLines("Opening done: " + path), 1);
        QVERIFY(logLines(stream) >= 1); // the positive control for the refused inputs below
    }

    void playsToTheEnd_data() {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"rm", "avi", "mpg", "wmv", "asf", "audio"})
            QTest::newRow(k) << k;
    }
    void playsToTheEnd() {
        QFETCH(QString, kind);
        engine->setMediaPath(clips[kind]);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Ended, kEndTimeout);
        const double length = engine->ClipLength();
        QVERIFY(length > 1.9);
        QVERIFY(engine->Position() >= length);
        // It stays at its end, Start included, until another item is put.
        engine->Start();
        QTest::qWait(300);
        QCOMPARE(engine->state(), EngineState::Ended);
        QVERIFY(engine->Position() >= engine->ClipLength());
        QCOMPARE(engine->ClipLength(), length);
    }

    // Regression: right after a switch mpv still reports the previous file's eof-reached
    // and position, and its end-file can come after the new start-file; read naively,
    // the new item looked ended and the playlist skipped it.
    void switchingNeverMakesTheNewItemLookEnded() {
        engine->setMediaPath(clips["avi"]);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Ended, kEndTimeout);
        const QStringList order = {"mpg", "wmv", "rm", "avi", "asf", "audio", "mpg", "avi"};
        for (int round = 0; round < order.size(); ++round) {
            const QString next = clips[order[round]];
            // As the tick does it: put, put the same again, start.
            engine->setMediaPath(next);
            engine->setMediaPath(next);
            engine->Start();
            QElapsedTimer t;
            t.start();
            // Early rounds switch as soon as the item plays; later ones let it play a while.
            const int watch = round < 4 ? 0 : 400;
            bool playing = false;
            while (t.elapsed() < kOpenTimeout) {
                QVERIFY2(!looksEnded(*engine), qPrintable(order[round]));
                playing = engine->state() == EngineState::Playing && engine->ClipLength() > 0;
                if (playing && t.elapsed() >= watch) break;
                QTest::qWait(1);
            }
            QVERIFY(playing);
            QCOMPARE(engine->MediaPath(), next);
        }
        // Switching while still opening: every put replaces the one before.
        for (int i = 0; i < 6; ++i) {
            engine->setMediaPath(clips[i % 2 ? "wmv" : "rm"]);
            QTest::qWait(i * 3);
            QVERIFY(!looksEnded(*engine));
        }
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        QCOMPARE(engine->MediaPath(), clips["wmv"]);
        QTRY_VERIFY_WITH_TIMEOUT(engine->ClipLength() > 1.9, kOpenTimeout);
        QVERIFY(!looksEnded(*engine));
    }

    void samePathWhileOpeningIsNotReloaded() {
        const QString path = clips["mpg"];
        engine->setMediaPath(path);
        engine->Start();
        engine->setMediaPath(path);
        engine->Start();
        QCOMPARE(engine->state(), EngineState::Opening);
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() > 0.3, kOpenTimeout);
        QCOMPARE(logLines("Opening done: " + path), 1);
        // Once it plays, putting it again starts it over.
        engine->setMediaPath(path);
        QCOMPARE(engine->state(), EngineState::Opening);
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        QVERIFY(engine->Position() < 0.3);
        QCOMPARE(logLines("Opening done: " + path), 2);
    }

    void brokenAndRefusedInputsFail_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused"); // never handed to mpv
        const QString missing = dir.filePath("missing.avi");
        QTest::newRow("0-byte file") << clips["empty"] << false;
        QTest::newRow("text renamed .avi") << clips["text"] << false;
        QTest::newRow("playlist renamed .avi") << dir.filePath("list.avi") << false;
        QTest::newRow("missing file") << missing << true;
        QTest::newRow("folder") << dir.path() << true;
        QTest::newRow("http URL") << "http://127.0.0.1:9/clip.avi" << true;
        QTest::newRow("file URL") << "file://" + clips["avi"] << true;
        QTest::newRow("av://") << "av://lavfi:sine=frequency=440" << true;
        QTest::newRow("avdevice://") << "avdevice://lavfi:sine" << true;
        QTest::newRow("stdin") << "-" << true;
        QTest::newRow("relative path") << "avi.avi" << true;
        QTest::newRow("NUL in the name") << clips["avi"] + QChar(0) + "x" << true;
        QTest::newRow("Qt resource") << ":/qt-project.org/qmessagebox/images/qtlogo-64.png" << true;
    }
    void brokenAndRefusedInputsFail() {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        // A local playlist in disguise: it names a real clip, which must not be opened.
        QFile list(dir.filePath("list.avi"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n#EXTINF:2,clip\n" + QFile::encodeName(clips["wmv"]) +
                   "\n#EXTINF:2,stdin\n-\n");
        list.close();
        QDir::setCurrent(dir.path()); // the relative name exists relative to here

        engine->setMediaPath(clips["avi"]);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        log.clear();

        engine->setMediaPath(path);
        QCOMPARE(engine->MediaPath(), path);
        if (refused)
            QCOMPARE(engine->state(), EngineState::Failed);
        else
            QCOMPARE(engine->state(), EngineState::Opening);
        engine->Start(); // no error, no box: the item simply counts as ended
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Failed, 5000);
        QCOMPARE(engine->ClipLength(), 0.0);
        QVERIFY(engine->Position() >= engine->ClipLength());
        QTest::qWait(300);
        QCOMPARE(engine->state(), EngineState::Failed);
        if (refused) QCOMPARE(logLines("Opening"), 0);
        QCOMPARE(logLines("--vid="), 0);
        QCOMPARE(logLines("--aid="), 0);
        QCOMPARE(logLines("Opening " + clips["wmv"]), 0);
    }

    void oddNamesPlay_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("leading dashes") << "--foo.avi";
        QTest::newRow("shell characters") << "a;b \"c\" $(x) `y` 'z'.avi";
        QTest::newRow("newline") << "new\nline.avi";
        QTest::newRow("chinese and spaces") << "中文 电影 第一集.avi";
        QTest::newRow("a protocol inside the path") << "av:";
    }
    void oddNamesPlay() {
        QFETCH(QString, name);
        QString target = dir.filePath(name);
        if (name == "av:") {
            // A folder named "av:" makes the path read ".../av://…" in the middle.
            QVERIFY(QDir(dir.path()).mkpath("av:/"));
            target = dir.path() + "/av://clip.avi";
        }
        QFile::remove(target);
        QVERIFY(QFile::copy(clips["avi"], target));
        engine->setMediaPath(target);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(engine->ClipLength() > 1.9, kOpenTimeout);
        QCOMPARE(engine->MediaPath(), target);
    }

    void seekWhileOpeningIsApplied_data() {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"rm", "avi", "mpg", "wmv", "audio"})
            QTest::newRow(k) << k;
    }
    void seekWhileOpeningIsApplied() {
        QFETCH(QString, kind);
        engine->setMediaPath(clips[kind]);
        engine->setPosition(1.2);
        QCOMPARE(engine->Position(), 1.2); // kept at once
        QVERIFY(!looksEnded(*engine));
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        QElapsedTimer playing;
        playing.start();
        // Until mpv reports where it landed, the kept 1.2 is all there is.
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() != 1.2, kOpenTimeout);
        const double landed = engine->Position();
        const double played = playing.elapsed() / 1000.0;
        QVERIFY2(landed >= 1.15 && landed < 1.9 + played,
                 qPrintable(QString("at %1 after %2 s").arg(landed).arg(played)));
    }

    void hrSeekLandsWithinOneFrame_data() {
        QTest::addColumn<QString>("kind");
        for (const char* k : {"rm", "avi", "mpg", "wmv", "asf"})
            QTest::newRow(k) << k;
    }
    void hrSeekLandsWithinOneFrame() {
        QFETCH(QString, kind);
        const double frame = 1.0 / 25;
        const double target = 1.3;
        engine->setMediaPath(clips[kind]);
        engine->Start();
        QTRY_VERIFY_WITH_TIMEOUT(
            engine->state() == EngineState::Playing && engine->Position() > 0.1, kOpenTimeout);
        engine->setPosition(target);
        QCOMPARE(engine->Position(), target); // a seek updates the position at once
        QElapsedTimer t;
        t.start();
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() != target, kOpenTimeout);
        const double landed = engine->Position();
        const double played = t.elapsed() / 1000.0; // playback goes on after landing
        // Landing on the first frame at or after the target, mpv may show the next one
        // within milliseconds (the sound starts a little before it): allow that frame.
        QVERIFY2(landed >= target - frame && landed <= target + 2 * frame + played,
                 qPrintable(QString("landed at %1 after %2 s").arg(landed).arg(played)));
    }

    void seekAfterTheEndPlaysOn() {
        engine->setReplaySwitch(1);
        QCOMPARE(engine->replaySwitch(), 1);
        engine->setMediaPath(clips["avi"]);
        engine->Start();
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Ended, kEndTimeout);
        // The replay tick's step back from the end.
        const double back = engine->Position() - 1;
        engine->setPosition(back);
        QCOMPARE(engine->state(), EngineState::Playing);
        QCOMPARE(engine->Position(), back);
        QVERIFY(!looksEnded(*engine));
        QTRY_VERIFY_WITH_TIMEOUT(engine->Position() > back + 0.2, kOpenTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Ended, kEndTimeout);
        QVERIFY(engine->Position() >= engine->ClipLength());
        // A seek past the end ends the item again.
        engine->setPosition(engine->ClipLength() - 1);
        QCOMPARE(engine->state(), EngineState::Playing);
        engine->setPosition(engine->ClipLength() + 2);
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Ended, kEndTimeout);
        QVERIFY(engine->Position() >= engine->ClipLength());
    }

    void emptyPathStopsTheItem() {
        engine->setMediaPath(clips["avi"]);
        QTRY_COMPARE_WITH_TIMEOUT(engine->state(), EngineState::Playing, kOpenTimeout);
        engine->setMediaPath(QString());
        QCOMPARE(engine->state(), EngineState::Empty);
        QCOMPARE(engine->ClipLength(), 0.0);
        QCOMPARE(engine->Position(), 0.0);
        QVERIFY_THROWS_EXCEPTION(StepFailed, engine->Start());
    }

    void volumeAndBalanceOnRenderedSound_data() {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("balance");
        QTest::addColumn<double>("leftDb");
        QTest::addColumn<double>("rightDb");
        QTest::newRow("volume 0") << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("volume -1000") << -1000 << 0 << -10.0 << -10.0;
        QTest::newRow("volume -2000") << -2000 << 0 << -20.0 << -20.0;
        QTest::newRow("balance -9460 keeps left") << 0 << -9460 << 0.0 << -94.6;
        QTest::newRow("balance 9460 keeps right") << 0 << 9460 << -94.6 << 0.0;
        QTest::newRow("both") << -2000 << 9460 << -114.6 << -20.0;
    }
    void volumeAndBalanceOnRenderedSound() {
        QFETCH(int, volume);
        QFETCH(int, balance);
        QFETCH(double, leftDb);
        QFETCH(double, rightDb);
        const Loudness l = render(volume, balance, QTest::currentDataTag());
        compareChannelsDb(l, reference, leftDb, rightDb);
    }
};

QTEST_MAIN(TestMpvEngine)
#include "test_mpvengine.moc"
