// A long playlist left to play by itself, the way a user leaves a folder of episodes:
// loaded from a playlist file, the first entry double-clicked, the program's own tick
// doing the rest, over the real engine with the sound output the program uses. Guards
// against the advance stalling on a clip that loads paused (about one advance in nine).

#include "Clips.h"
#include "ForwardingEngine.h"
#include "TestSupport.h"
#include "playlist/PlaylistFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>

using namespace kes;

namespace {

// The real engine as the program makes it, except that there is no window to draw in;
// notes every path put, in order.
class WatchedEngine final : public test::ForwardingEngine {
  public:
    WatchedEngine() : ForwardingEngine(programMpv()) {}
    QStringList puts;
    std::function<void()> beforeNextItem; // a last look at the item being replaced

    static MpvEngine::Options programMpv() {
        MpvEngine::Options o;
        o.video = MpvEngine::Options::Video::None;
        return o; // sound as the program has it: the machine's device, if any
    }
    void setMediaPath(const QString& path) override {
        if (puts.isEmpty() || puts.last() != path) {
            if (beforeNextItem) beforeNextItem();
            puts << path;
        }
        inner.setMediaPath(path);
    }
};

struct Clip {
    QString path;
    bool playable = true;
    qint64 loadedAt = -1; // ms since the double-click
    qint64 endedAt = -1;
    EngineState last = EngineState::Empty;
    bool finished = false; // reached its end: ended, or its position at its length
};

qint64 residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

double median(std::vector<qint64> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? double(v[v.size() / 2]) : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT
  private slots:
    void longPlaylistPlaysThroughInOrder() {
        const int n = qEnvironmentVariableIntValue("KES_SOAK_CLIPS") > 0
                          ? qEnvironmentVariableIntValue("KES_SOAK_CLIPS")
                          : 66;
        QTemporaryDir media;
        const QStringList kinds = {"avi", "mpg", "wmv", "asf", "mkv", "rm", "audio"};
        std::vector<Clip> clips;
        for (int i = 0; i < n; ++i) {
            const QString stem = QString::number(i + 1);
            Clip c;
            if (i % 10 == 9) {
                c.playable = false;
                c.path = test::makeClip(media.path(), i % 20 == 9 ? "text" : "empty", 1, stem);
            } else {
                // Lengths from a single frame up to a second; some clips without sound.
                const double seconds = i == 3 ? 0.04 : 0.2 + 0.1 * (i % 9);
                c.path = test::makeClip(media.path(), kinds[i % kinds.size()], seconds, stem,
                                        i % 3 != 1);
            }
            QVERIFY2(!c.path.isEmpty(), qPrintable("ffmpeg failed on clip " + stem));
            clips.push_back(c);
        }
        const QString list = media.filePath("soak.mvk");
        QStringList entries;
        for (const Clip& c : clips)
            entries << c.path;
        writePlaylistFile(list, entries);

        WatchedEngine* engine = nullptr;
        test::Harness h([&engine] {
            auto e = std::make_unique<WatchedEngine>();
            engine = e.get();
            return e;
        });
        h.form1().show();
        h.dialogs->answer({list});
        h.trigger(QStringLiteral("openlist"));
        QCOMPARE(h.form3().count(), n);

        // Follow the engine closely, to see each clip load and end.
        QElapsedTimer clock;
        qint64 rssAt20 = -1;
        const auto look = [&] {
            const int at = int(engine->puts.size()) - 1;
            if (at < 0 || at >= n) return;
            Clip& c = clips[at];
            if (engine->MediaPath() != c.path) return;
            const EngineState s = engine->state();
            const double length = engine->ClipLength();
            const qint64 now = clock.elapsed();
            // A clip of one frame can load and end between two looks.
            if ((s == EngineState::Playing || s == EngineState::Ended) && c.loadedAt < 0)
                c.loadedAt = now;
            if (s == EngineState::Ended ||
                (s == EngineState::Playing && length > 0 && engine->Position() >= length))
                c.finished = true;
            if ((c.finished || s == EngineState::Failed) && c.endedAt < 0) c.endedAt = now;
            c.last = s;
            if (at == 20 && rssAt20 < 0) rssAt20 = residentKiB();
        };
        engine->beforeNextItem = look;
        QTimer watch;
        watch.setInterval(2);
        QObject::connect(&watch, &QTimer::timeout, look);
        watch.start();

        clock.start();
        h.form3().setSelected(0, true);
        h.form3().List1_DblClick();

        const auto lastDone = [&] {
            return h.form3().ListIndex() == n - 1 && engine->MediaPath() == clips.back().path &&
                   (engine->state() == EngineState::Ended ||
                    engine->state() == EngineState::Failed);
        };
        // Each entry gets its own time to be reached, so a stall fails at once and names
        // the entry it stalled on.
        for (int reached = 1; !lastDone();) {
            QTRY_VERIFY2_WITH_TIMEOUT(
                lastDone() || int(engine->puts.size()) > reached,
                qPrintable(QStringLiteral("stalled at entry %1 (%2), engine state %3")
                               .arg(h.form3().ListIndex() + 1)
                               .arg(engine->MediaPath())
                               .arg(int(engine->state()))),
                15000);
            reached = int(engine->puts.size());
        }

        // Nothing follows the last entry, however many ticks pass.
        QSignalSpy ticks(h.form1().Timer1, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 10000);
        watch.stop();

        // Every entry was put once, in order; the playable ones played to their end and
        // the broken ones were passed over.
        QCOMPARE(engine->puts, entries);
        std::vector<qint64> gaps;
        for (int i = 0; i < n; ++i) {
            const Clip& c = clips[i];
            const QString which = QStringLiteral("entry %1 (%2, last state %3)")
                                      .arg(i + 1)
                                      .arg(QFileInfo(c.path).fileName())
                                      .arg(int(c.last));
            if (c.playable) {
                QVERIFY2(c.loadedAt >= 0, qPrintable(which + " never played"));
                QVERIFY2(c.finished, qPrintable(which + " did not play to its end"));
                if (i > 0 && clips[i - 1].playable)
                    gaps.push_back(c.loadedAt - clips[i - 1].endedAt);
            } else {
                QVERIFY2(c.last == EngineState::Failed, qPrintable(which + " did not fail"));
            }
        }
        QCOMPARE(h.form3().ListIndex(), n - 1);
        QVERIFY(h.messages->shown().empty());
        qInfo("%d clips; gap from one clip's end to the next one playing: median %.0f ms, "
              "worst %lld ms; resident memory at clip 21 %lld KiB, at the end %lld KiB",
              n, median(gaps), gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()),
              rssAt20, residentKiB());
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
