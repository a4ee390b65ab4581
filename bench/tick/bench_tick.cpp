// Plays a 60 s clip through the player's own windows, engine and refresh tick, then the
// same clip through the command-line mpv, and prints both processes' CPU seconds.

#include "Clips.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/Flow.h"
#include "engine/MpvEngine.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "shared/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <sys/resource.h>

using namespace kes;

namespace {

// With RUSAGE_CHILDREN the kernel counts only children that have ended and been waited for, so a
// child's time appears all at once when it is reaped.
double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

// Exits with 0 when the goal is met, 2 when it is missed and 1 when the clip could not be made or
// played to its end.
int main(int argc, char** argv) {
    // Read when QApplication is built, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    // KES_BENCH_HWDEC=no measures the engine with software decoding only.
    const bool hwdec = qgetenv("KES_BENCH_HWDEC") != "no";

    QTemporaryDir media;
    const QString clip = test::makeClip(media.path(), "avi", seconds, "bench");
    if (clip.isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }

    // Ours: the whole program minus the real dialog, from the windows' creation to the end.
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    {
        // The scope ends before the CPU is read again, so the teardown of the windows and engine
        // counts as ours.
        auto dialogs = std::make_shared<ScriptedDialogBackend>();
        AppContext ctx;
        ctx.makeEngine = [hwdec] {
            MpvEngine::Options o = test::silentMpv();
            o.hardwareDecoding = hwdec;
            return std::make_unique<MpvEngine>(o);
        };
        ctx.dialogs = dialogs;
        ctx.messages = std::make_shared<ScriptedMessageBox>();
        ctx.programFolder = media.path();
        ctx.endProgram = [] {};
        Flow flow(std::move(ctx));
        Forms& forms = flow.forms();
        forms.form1().show();
        // The answer is put in place before the action that opens the dialog asks for it.
        dialogs->answer({clip});
        forms.form1().item(QStringLiteral("open"))->trigger();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Checked every 250 ms, so up to that much idle time can follow the clip's end. The
            // limit is three times the clip's length, 180 s for 60 s, so a stalled engine cannot
            // hold the run forever.
            if (forms.form1().mp1->state() == EngineState::Ended ||
                forms.form1().mp1->state() == EngineState::Failed ||
                wall.elapsed() > 3 * seconds * 1000)
                app.exit(0); // quit() would close the windows first
        });
        poll.start(250);
        app.exec();
        // All three ways out of the loop arrive here; only a clip played to its end gives a figure
        // worth comparing.
        if (forms.form1().mp1->state() != EngineState::Ended) {
            std::fprintf(stderr, "the clip did not play to its end (state %d after %.1f s)\n",
                         int(forms.form1().mp1->state()), wall.elapsed() / 1000.0);
            return 1;
        }
    }
    const double ours = cpuSeconds(RUSAGE_SELF) - cpu0;
    const double oursWall = wall.elapsed() / 1000.0;

    // Taken just before mpv starts, so children reaped earlier are not charged to it.
    const double child0 = cpuSeconds(RUSAGE_CHILDREN);
    wall.restart();
    QProcess mpv;
    mpv.setStandardErrorFile(QProcess::nullDevice()); // its status line, not ours to print
    mpv.setStandardOutputFile(QProcess::nullDevice());
    mpv.start(QStringLiteral("mpv"), {"--no-config", "--vo=null", "--ao=null", "--", clip});
    // The wait also reaps the process, without which its time would be missing from the next
    // reading.
    mpv.waitForFinished(int(3 * seconds * 1000));
    const double theirs = cpuSeconds(RUSAGE_CHILDREN) - child0;
    const double theirsWall = wall.elapsed() / 1000.0;

    std::printf("clip: %.0f s avi (mpeg4 + mp3, 320x240)\n", seconds);
    std::printf("hwdec: %s\n", hwdec ? "auto-safe" : "no");
    std::printf("kestrunedirodeze (windows, engine, tick): %.2f s CPU in %.1f s\n", ours, oursWall);
    std::printf("mpv --vo=null --ao=null:                 %.2f s CPU in %.1f s\n", theirs,
                theirsWall);
    std::printf("ratio: %.3f (goal <= 1.05)\n", ours / theirs);
    // For example, 3.0 s beside mpv's 2.9 s is 1.034 and passes, while 3.1 s is 1.069 and returns
    // 2.
    return ours / theirs <= 1.05 ? 0 : 2;
}
