// The seek preview measured through the main window's own slider:
//   latency CLIP [POINTS]  hover to the exact picture shown at random points, beside
//                          `ffmpeg -ss T -i CLIP -frames:v 1` for the same points, and
//                          hover to the first picture (a key frame while the exact
//                          one is late);
//   scrub CLIP [SECONDS]   frames the playing item drops and the CPU it takes, playing
//                          alone and then while the pointer scrubs over the slider;
//   memory CLIP [POINTS]   memory the preview's decoder and its kept pictures take.

#include "FakeEngine.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/Flow.h"
#include "engine/FrameGrabber.h"
#include "engine/MpvEngine.h"
#include "player/Form1.h"
#include "player/SeekPreview.h"
#include "shared/Controls.h"
#include "shared/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace kes;

namespace {

// User and system time of the whole process, all its threads together, so a difference over one
// second can exceed one core. In scrub it takes in the player's engine and the preview's decoding
// alike.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in KiB ("RssAnon", "VmHWM").
long statusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // The colon is part of the match, so a field whose name merely begins with the one asked for
    // is passed over. From "VmRSS:", blanks and "1234 kB", the cut after the colon, the trim and
    // the split at the first space leave 1234.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
    // Also -1 when the kernel lists no such field, the same as when the file does not open.
    return -1;
}

// Takes its own copy because it sorts; the caller's order stays, which latency needs to print the
// first point's time with front(). The vector must hold at least one value.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const std::size_t rank = std::size_t(std::ceil(p / 100.0 * double(v.size())));
    // Ranks count from 1, indexes from 0. With 20 values p95 gives rank 19, the second largest,
    // and p50 gives rank 10, the lower of the two middle ones. The clamp keeps p = 0 from reaching
    // below the first value.
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

// Points in whole seconds, as the slider gives them: distinct, away from both ends.
std::vector<int> randomPoints(int length, int count, unsigned seed) {
    // For a length of 60 this holds 1 to 58, so at most 58 points come back however many are asked
    // for.
    std::vector<int> all;
    for (int s = 1; s < length - 1; ++s)
        all.push_back(s);
    // The seed is fixed by the caller, so repeated runs of the same build measure the same points
    // in the same order.
    std::shuffle(all.begin(), all.end(), std::mt19937(seed));
    all.resize(std::min<std::size_t>(all.size(), std::size_t(count)));
    return all;
}

// The player's windows with the engine given by the caller and scripted dialogs in place of real
// ones. The factory keeps a pointer to this object, so it must stay where it was built.
struct Windows {
    std::shared_ptr<ScriptedDialogBackend> dialogs = std::make_shared<ScriptedDialogBackend>();
    std::unique_ptr<Flow> flow;
    // Borrowed: the unique_ptr handed out by the factory owns the engine. It is filled when the
    // factory is called, and latency reads it straight after construction.
    MediaEngine* engine = nullptr;

    explicit Windows(std::function<std::unique_ptr<MediaEngine>()> make) {
        AppContext ctx;
        ctx.makeEngine = [this, make] {
            auto e = make();
            engine = e.get();
            return e;
        };
        ctx.dialogs = dialogs;
        ctx.messages = std::make_shared<ScriptedMessageBox>();
        ctx.programFolder = QDir::tempPath();
        ctx.endProgram = [] {};
        flow = std::make_unique<Flow>(std::move(ctx));
        Form1& f1 = form1();
        // A fixed size gives the slider the same width in each run, and so the same pixels for the
        // same points. Form_Resize is called directly so the layout is done before anyone asks for
        // the slider's width.
        f1.resize(1000, 600);
        f1.show();
        f1.Form_Resize();
    }
    Form1& form1() { return flow->forms().form1(); }
    SeekPreview& preview() { return *form1().findChild<SeekPreview*>("SeekPreview"); }
    Slider& slider() { return *form1().Slider1; }
    // The leftmost pixel that stands for the value, found by asking the slider's own mapping for
    // each x in turn. It is -1 when no pixel gives that value, as can happen when there are more
    // values than pixels.
    int xOf(int value) {
        for (int x = 0; x < slider().width(); ++x)
            if (sliderValueAt(slider(), x) == value) return x;
        return -1;
    }
    // A move with no button held, so it is a hover and not a drag. sendEvent runs the handlers
    // before it returns, so an answer may already have arrived when this is done.
    void moveTo(int x) {
        const QPointF local(x, slider().height() / 2);
        QMouseEvent move(QEvent::MouseMove, local, slider().mapToGlobal(local), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider(), &move);
    }
};

int latency(const QString& clip, int count) {
    const int length = 60; // the run script's clips
    // The fake engine plays nothing, so no playback competes with the preview's decoding for the
    // processor.
    Windows w([] { return std::make_unique<FakeEngine>(); });
    auto* fake = static_cast<FakeEngine*>(w.engine);
    fake->scriptLength(clip, length);
    fake->setMediaPath(clip);
    // The refresh tick is run by hand, after the length and path are set, so the windows take up
    // the new item without waiting for the timer.
    w.form1().Timer1_Timer();
    const std::vector<int> points = randomPoints(length, count, 2004);

    std::vector<double> ours, first;
    for (int t : points) {
        const int x = w.xOf(t);
        if (x < 0) {
            std::fprintf(stderr, "no place on the slider for %d s\n", t);
            return 1;
        }
        QEventLoop loop;
        QElapsedTimer took;
        double ms = -1, firstMs = -1;
        // Keeps the earliest visible picture for this point, from either signal. Comparing with t
        // drops a late picture of an earlier point; whole seconds compare exactly as doubles.
        const auto shownFirst = [&](double seconds) {
            if (firstMs < 0 && seconds == t && w.preview().isVisible())
                firstMs = took.nsecsElapsed() / 1e6;
        };
        const auto c = QObject::connect(&w.preview().grabber(), &FrameGrabber::pictureReady,
                                        [&](double seconds) {
                                            // The preview, connected first, has taken it.
                                            shownFirst(seconds);
                                            if (seconds == t && w.preview().isVisible()) {
                                                ms = took.nsecsElapsed() / 1e6;
                                                loop.quit();
                                            }
                                        });
        const auto k =
            QObject::connect(&w.preview().grabber(), &FrameGrabber::keyFrameReady, shownFirst);
        // The loop is the timer's context, so a timeout left over from a finished point goes away
        // with its loop.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        took.start();
        w.moveTo(x);
        // If the picture came during moveTo, quit() was called on a loop not yet running and has
        // no effect; entering it then would sit until the timeout.
        if (ms < 0) loop.exec();
        // Both handlers refer to locals of this round, while the grabber lives on into the next
        // one.
        QObject::disconnect(c);
        QObject::disconnect(k);
        if (ms < 0) {
            std::fprintf(stderr, "no picture for %d s\n", t);
            return 1;
        }
        ours.push_back(ms);
        first.push_back(firstMs);
    }

    // Each of these times includes starting a new ffmpeg process and opening the clip again.
    std::vector<double> theirs;
    for (int t : points) {
        QElapsedTimer took;
        took.start();
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-ss", QString::number(t), "-i", clip, "-frames:v",
                                "1", "-f", "null", "-"});
        ffmpeg.waitForFinished(60000);
        theirs.push_back(took.nsecsElapsed() / 1e6);
    }
    const double m = percentile(ours, 50), p95 = percentile(ours, 95);
    const double fm = percentile(theirs, 50), fp95 = percentile(theirs, 95);
    std::printf("%s, %d points\n", qPrintable(QFileInfo(clip).fileName()), int(points.size()));
    std::printf("  hover to exact picture: median %7.1f ms  p95 %7.1f ms  (first, opening the "
                "file: %.1f ms)\n",
                m, p95, ours.front());
    std::printf("  hover to first picture: median %7.1f ms  p95 %7.1f ms  (key frame first "
                "when the exact one takes over %d ms)\n",
                percentile(first, 50), percentile(first, 95), FrameGrabber::kExactBudgetMs);
    std::printf("  ffmpeg -ss T -frames:v 1:  median %7.1f ms  p95 %7.1f ms\n", fm, fp95);
    // The ratios divide one percentile by the other; they are not percentiles of the ratios at
    // single points. The goals are only printed and do not change the exit status.
    std::printf("  exact picture beside ffmpeg: median %.2f, p95 %.2f (goal: median <= 1.0); "
                "first picture p95 %.1f ms (goal <= 250 ms)\n",
                m / fm, p95 / fp95, percentile(first, 95));
    return 0;
}

int scrub(const QString& clip, double seconds) {
    MpvEngine::Options o;
    o.audio = MpvEngine::Options::Audio::None;
    MpvEngine* mpv = nullptr;
    Windows w([&mpv, o] {
        auto e = std::make_unique<MpvEngine>(o);
        mpv = e.get();
        return e;
    });
    w.dialogs->answer({clip});
    w.form1().item(QStringLiteral("open"))->trigger();
    // Waits inside an event loop, so timers, the engine's events and the preview keep running
    // meanwhile.
    const auto wait = [](double s) {
        QEventLoop loop;
        QTimer::singleShot(int(s * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait(2); // the item opens and plays
    if (mpv->state() != EngineState::Playing) {
        std::fprintf(stderr, "the clip does not play (state %d)\n", int(mpv->state()));
        return 1;
    }
    struct Phase {
        std::int64_t drops = 0;
        double cpu = 0;
        int pictures = 0;
    };
    // Drops, CPU and pictures are running totals, so each phase is the difference between its end
    // and its start.
    const auto measure = [&](bool hovering) {
        Phase p;
        const std::int64_t drops0 = mpv->droppedFrames();
        const double cpu0 = cpuSeconds();
        const int made0 = w.preview().grabber().picturesMade();
        QTimer sweep;
        int step = 0;
        const int width = w.slider().width();
        // Back and forth across the slider at 50 moves a second, as a hand scrubbing does.
        QObject::connect(&sweep, &QTimer::timeout, [&] {
            // A triangle wave of 200 steps, 4 s there and back at 20 ms a step. On a slider 201
            // pixels wide, step 50 is at x = 100, step 100 at 200 and step 150 at 100 again.
            const int phase = step++ % 200;
            w.moveTo((phase < 100 ? phase : 200 - phase) * (width - 1) / 100);
        });
        if (hovering) sweep.start(20);
        wait(seconds);
        sweep.stop();
        p.drops = mpv->droppedFrames() - drops0;
        p.cpu = cpuSeconds() - cpu0;
        p.pictures = w.preview().grabber().picturesMade() - made0;
        return p;
    };
    const Phase alone = measure(false);
    // Going back to 1 s and letting it play for a second starts the second phase about 2 s into
    // the clip, where the first began, so both cover nearly the same frames.
    mpv->setPosition(1);
    wait(1);
    const Phase scrubbing = measure(true);
    std::printf("%s playing, %.0f s each\n", qPrintable(QFileInfo(clip).fileName()), seconds);
    std::printf("  playing alone:      %4lld frames dropped, CPU %5.1f%% of a core\n",
                qlonglong(alone.drops), 100 * alone.cpu / seconds);
    std::printf("  while scrubbing:    %4lld frames dropped, CPU %5.1f%% of a core, %d pictures "
                "made\n",
                qlonglong(scrubbing.drops), 100 * scrubbing.cpu / seconds, scrubbing.pictures);
    std::printf("  rise: %lld frames, CPU %+.1f%% of a core (goal: no more drops, <= 30%%)\n",
                qlonglong(scrubbing.drops - alone.drops),
                100 * (scrubbing.cpu - alone.cpu) / seconds);
    return 0;
}

int memory(const QString& clip, int count) {
    // Taken before the grabber exists, so the differences below hold what it adds and not what Qt
    // already uses.
    const long anon0 = statusKiB("RssAnon"), rss0 = statusKiB("VmRSS");
    long peakAnon = anon0;
    {
        FrameGrabber grabber;
        grabber.setSource(clip);
        QEventLoop loop;
        QObject::connect(&grabber, &FrameGrabber::pictureReady, &loop, &QEventLoop::quit);
        // A clip without video also ends the wait, which otherwise has no timeout.
        QObject::connect(&grabber, &FrameGrabber::noVideo, &loop, &QEventLoop::quit);
        std::mt19937 random(7);
        // Positions are drawn from the first hour, so the clip should be that long for them to
        // fall inside it.
        std::uniform_real_distribution<double> anywhere(0, 3600);
        for (int i = 0; i < count; ++i) {
            grabber.request(anywhere(random));
            loop.exec();
            // Sampled once after each answer, so a shorter peak during decoding is not seen.
            peakAnon = std::max(peakAnon, statusKiB("RssAnon"));
        }
        std::printf("%s, %d pictures asked for, %d kept (%.2f MiB of pictures)\n",
                    qPrintable(QFileInfo(clip).fileName()), count, grabber.cachedPictures(),
                    grabber.cachedBytes() / 1048576.0);
        // Printed inside the block, while the grabber and its kept pictures are still alive.
        // RssAnon leaves out pages mapped from files, such as the libraries' code, which VmRSS
        // counts.
        std::printf("  decoder and pictures: anonymous memory %+.1f MiB (peak %+.1f MiB), "
                    "resident %+.1f MiB with the libraries' pages (goal <= 40 MiB)\n",
                    (statusKiB("RssAnon") - anon0) / 1024.0, (peakAnon - anon0) / 1024.0,
                    (statusKiB("VmRSS") - rss0) / 1024.0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Must come after QApplication, which sets the locale from the environment; libmpv needs the C
    // locale for numbers.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s latency|scrub|memory CLIP [N]\n", argv[0]);
        return 1;
    }
    const QString mode = args.at(1), clip = QFileInfo(args.at(2)).absoluteFilePath();
    if (mode == "latency") return latency(clip, args.size() > 3 ? args.at(3).toInt() : 20);
    if (mode == "scrub") return scrub(clip, args.size() > 3 ? args.at(3).toDouble() : 20);
    if (mode == "memory") return memory(clip, args.size() > 3 ? args.at(3).toInt() : 150);
    return 1;
}
