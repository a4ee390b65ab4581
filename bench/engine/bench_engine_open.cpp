// Time from MediaPath put to a known ClipLength for each container, median of several
// runs, beside the mpv player opening the same file in the same run.
//   bench_engine_open [runs]
#include "Clips.h"
#include "TestSupport.h"
#include "engine/MpvEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kes;

namespace {

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Milliseconds from the put until the engine knows the length; -1 when it never does.
double timeToLength(MpvEngine& engine, const QString& path) {
    QElapsedTimer t;
    t.start();
    engine.setMediaPath(path);
    engine.Start();
    while (engine.ClipLength() <= 0) {
        if (engine.state() == EngineState::Failed || t.elapsed() > 10000) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return t.nsecsElapsed() / 1e6;
}

// The mpv player: start, open the file, print its length, play 0.1 s, quit.
double mpvPlayer(const QString& path) {
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("mpv",
            {"--no-config", "--load-scripts=no", "--ytdl=no", "--osc=no", "--vo=null", "--ao=null",
             "--end=0.1", "--term-playing-msg=length=${=duration}", "--", path});
    if (!p.waitForFinished(20000) || !p.readAllStandardOutput().contains("length=")) return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir dir;
    const QStringList kinds = {"rm", "avi", "mpg", "wmv", "asf", "audio"};
    QStringList clips;
    for (const QString& k : kinds) {
        clips << test::makeClip(dir.path(), k, 30, k);
        if (clips.last().isEmpty()) {
            std::fprintf(stderr, "ffmpeg could not make the %s clip\n", qPrintable(k));
            return 1;
        }
    }

    std::printf("MediaPath put -> ClipLength known, milliseconds, median of %d runs\n", runs);
    std::printf("%-8s %14s %14s %18s\n", "clip", "switch (ms)", "new engine", "mpv player (ms)");
    MpvEngine warm(test::silentMpv());
    for (int i = 0; i < kinds.size(); ++i) {
        QList<double> sw, cold, cli;
        for (int r = 0; r < runs; ++r) {
            // Switching: the engine was playing another clip.
            timeToLength(warm, clips[(i + 1) % clips.size()]);
            sw << timeToLength(warm, clips[i]);
            {
                QElapsedTimer t;
                t.start();
                MpvEngine fresh(test::silentMpv());
                if (timeToLength(fresh, clips[i]) >= 0) cold << t.nsecsElapsed() / 1e6;
            }
            // The player runs alone: nothing of ours plays meanwhile.
            warm.setMediaPath(QString());
            cli << mpvPlayer(clips[i]);
        }
        std::printf("%-8s %14.1f %14.1f %18.1f\n", qPrintable(kinds[i]), median(sw), median(cold),
                    median(cli));
    }
    std::printf(
        "switch: an engine already playing another clip; new engine: creating it\n"
        "included; mpv player: the whole process (start, open, print length, play 0.1 s, quit).\n");
    return 0;
}
