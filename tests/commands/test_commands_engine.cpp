// The sound and replay commands on the real engine: the rendered sound changes by
// the stated decibels, and replay runs the picture steadily backwards.
#include "Clips.h"
#include "Loudness.h"
#include "TestSupport.h"
#include "app/Flow.h"
#include "commands/PlayerCommands.h"
#include "engine/MpvEngine.h"
#include "player/Form1.h"
#include "shared/MessageBox.h"

#include <QAction>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace kes;
using namespace kes::test;

namespace {

constexpr int kOpenTimeout = 10000;
constexpr int kEndTimeout = 20000;
constexpr double kClipSeconds = 30;

// The windows over a real engine; sound goes nowhere or into a WAV file.
struct RealPlayer : Harness {
    explicit RealPlayer(const QString& waveFile = {})
        : Harness([this, waveFile]() -> std::unique_ptr<MediaEngine> {
              MpvEngine::Options o = silentMpv();
              if (!waveFile.isEmpty()) {
                  o.audio = MpvEngine::Options::Audio::WaveFile;
                  o.waveFile = waveFile;
              }
              auto e = std::make_unique<MpvEngine>(std::move(o));
              mpv = e.get();
              return e;
          }) {
        form1();
    }
    bool open(const QString& path) {
        mpv->setMediaPath(path);
        mpv->Start();
        return QTest::qWaitFor(
            [&] { return mpv->state() == EngineState::Playing && mpv->ClipLength() > 1; },
            kOpenTimeout);
    }
};

struct Sample {
    qint64 ms;
    double position;
};

} // namespace

class TestCommandsEngine : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QHash<QString, QString> clips;
    QString stereo;
    Loudness reference;

    // Plays the stereo clip to its end after the given menu commands; the WAV file is
    // complete once the windows and their engine are gone.
    Loudness render(const QList<const char*>& commands, const QString& name) {
        const QString wav = dir.filePath(name + ".wav");
        {
            RealPlayer p(wav);
            for (const char* c : commands)
                p.trigger(c);
            p.mpv->setMediaPath(stereo);
            p.mpv->Start();
            if (!QTest::qWaitFor([&] { return p.mpv->state() == EngineState::Ended; }, kEndTimeout))
                return {};
        }
        return measureWav(wav, 0.3);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        for (const char* kind : {"rm", "avi", "mpg", "wmv", "asf"}) {
            const QString path = makeClip(dir.path(), kind, kClipSeconds, kind);
            QVERIFY2(!path.isEmpty(), kind);
            clips.insert(kind, path);
        }
        stereo = test::makeStereoTone(dir.path());
        QVERIFY(!stereo.isEmpty());
        reference = render({"soundbig", "soundliti"}, "reference");
        QCOMPARE(reference.channels, 2);
        QVERIFY(reference.rms[0] > 0.05 && reference.rms[1] > 0.05);
    }

    void soundCommandsOnRenderedSound_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("leftDb");
        QTest::addColumn<double>("rightDb");
        QTest::newRow("soundxiao") << "soundxiao" << -20.0 << -20.0;
        QTest::newRow("soundleft") << "soundleft" << 0.0 << -94.6;
        QTest::newRow("soundri") << "soundri" << -94.6 << 0.0;
    }
    void soundCommandsOnRenderedSound() {
        QFETCH(QString, command);
        QFETCH(double, leftDb);
        QFETCH(double, rightDb);
        const QByteArray c = command.toLatin1();
        const Loudness l = render({c.constData()}, command);
        compareChannelsDb(l, reference, leftDb, rightDb);
    }

    void replayRunsSteadilyBackwards_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<int>("interval");
        for (const char* kind : {"rm", "avi", "mpg", "wmv", "asf"})
            for (const auto& [speed, interval] :
                 {std::pair{"hf1", 40}, std::pair{"hf2", 200}, std::pair{"hf3", 700}})
                QTest::addRow("%s %s", kind, speed) << kind << speed << interval;
    }
    void replayRunsSteadilyBackwards() {
        QFETCH(QString, kind);
        QFETCH(QString, speed);
        QFETCH(int, interval);
        RealPlayer p;
        QVERIFY(p.open(clips.value(kind)));
        const double start = 25;
        p.mpv->setPosition(start);
        QVERIFY(QTest::qWaitFor([&] { return std::abs(p.mpv->Position() - start) < 1.0; },
                                kOpenTimeout));

        p.trigger("hf");
        p.trigger(speed.toLatin1().constData());
        QCOMPARE(p.form1().Timer2->interval(), interval);
        // Long enough for several ticks, short enough not to reach the start (except
        // at the fastest speed, which must then stay near it).
        const int watchMs = interval == 40 ? 2500 : interval == 200 ? 3000 : 4500;
        QList<Sample> samples;
        QElapsedTimer clock;
        const double from = p.mpv->Position();
        clock.start();
        while (clock.elapsed() < watchMs) {
            QTest::qWait(20);
            samples.append({clock.elapsed(), p.mpv->Position()});
        }
        p.trigger("hf");

        QString trace;
        for (const Sample& s : samples)
            trace += QString(" %1@%2").arg(s.position, 0, 'f', 2).arg(s.ms);
        const QByteArray why = trace.toUtf8();
        for (const Sample& s : samples) {
            // Never faster than one second per tick: no jump to the start.
            const double fastest = from - (double(s.ms) / interval + 2.0);
            QVERIFY2(s.position >= std::max(0.0, fastest) - 0.3, why);
            QVERIFY2(s.position <= from + 1.0, why);
        }
        // Falls over every stretch of a few ticks while far from the start: no sticking.
        const qint64 window = 3 * interval + 400;
        for (qsizetype i = 0; i < samples.size(); ++i) {
            if (samples[i].position < 3.0) break;
            qsizetype j = i;
            while (j < samples.size() && samples[j].ms < samples[i].ms + window)
                ++j;
            if (j == samples.size()) break;
            QVERIFY2(samples[j].position < samples[i].position - 0.1, why);
        }
        const double last = samples.last().position;
        if (interval == 40) {
            QVERIFY2(last < 2.5, why); // all the way back, and held near the start
        } else {
            // Net speed backwards: one second per tick less the playback in between.
            const double ideal = (1.0 - interval / 1000.0) * watchMs / interval;
            QVERIFY2(from - last > 0.4 * ideal, why);
            QVERIFY2(last > 2.0, why);
        }
    }
};

QTEST_MAIN(TestCommandsEngine)
#include "test_commands_engine.moc"
