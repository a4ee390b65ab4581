// What the kept state costs the window: the same playlist played through the player's own
// windows and engine from an empty home and from one where the desktop's recent list is
// 5 MB (5,000 bookmarks of other programs) and 1,000 positions are remembered (with
// remembering on). Figures: the longest the window's thread was away from its event loop
// around each new item (how long events posted to it every millisecond waited), launch to the
// first frame, and the gap between clips (first frame to first frame, beyond the clip's
// length, from the engine's own log). A late tick is split by the kernel's account of the
// thread: the time it waited for a free core (the machine: mpv's decoders, other programs)
// and the rest, when it was running or blocked (our own: work or a lock on the window's
// thread); the goal is on the second.

#include "Clips.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/Flow.h"
#include "engine/MpvEngine.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "shared/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#undef signals
#include <glib.h>

using namespace kes;

namespace {

const QString kFirstFrame = QStringLiteral("first video frame after restart shown");
constexpr double kClipMs = 1000;
constexpr int kAroundItemMs = 1500; // how long after a new item the stalls count

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
double worst(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

struct Home {
    QString name;
    QTemporaryDir dir;
    // Stalls around the items after the first; the first one's come with the windows' start.
    std::vector<double> launch, gaps, stalls, ownStalls, firstStalls, firstOwnStalls;
    QString config() const { return dir.filePath(QStringLiteral("config")); }
    QString xbel() const { return dir.filePath(QStringLiteral("recently-used.xbel")); }
};

// 5,000 bookmarks of other programs, about 5 MB as GLib writes them.
bool fillHome(Home& home) {
    QDir().mkpath(home.config());
    GBookmarkFile* b = g_bookmark_file_new();
    const QString padding(560, QLatin1Char('x'));
    for (int i = 0; i < 5000; ++i) {
        const QByteArray uri = QStringLiteral("file:///home/u/documents/%1/%2.odt")
                                   .arg(padding.left(400 + i % 100))
                                   .arg(i)
                                   .toUtf8();
        g_bookmark_file_add_application(b, uri.constData(), "LibreOffice", "soffice %u");
        g_bookmark_file_set_mime_type(b, uri.constData(),
                                      "application/vnd.oasis.opendocument.text");
        g_bookmark_file_set_title(b, uri.constData(), "A report of some length");
    }
    const bool ok = g_bookmark_file_to_file(b, QFile::encodeName(home.xbel()).constData(), nullptr);
    g_bookmark_file_free(b);
    QJsonArray positions;
    for (int i = 0; i < 1000; ++i)
        positions.append(QJsonObject{
            {"key", QStringLiteral("%1-%2").arg(100000 + i).arg(QString(64, QLatin1Char('a')))},
            {"position", 30.5 + i}});
    QFile p(QDir(home.config()).filePath(QStringLiteral("positions.json")));
    QFile s(QDir(home.config()).filePath(QStringLiteral("settings.json")));
    return ok && p.open(QIODevice::WriteOnly) &&
           p.write(QJsonDocument(positions).toJson(QJsonDocument::Compact)) > 0 &&
           s.open(QIODevice::WriteOnly) &&
           s.write("{\"loop\": \"off\", \"rememberPositions\": true}\n") > 0;
}

// The calling thread's time waiting on a run queue, in ms; -1 where the kernel keeps none.
double runQueueWaitMs() {
    static thread_local QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return -1;
    char buffer[128] = {};
    if (!file.seek(0) || file.read(buffer, sizeof buffer - 1) <= 0) return -1;
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(buffer, "%llu %llu", &running, &waiting) != 2) return -1;
    return double(waiting) / 1e6;
}

struct Late {
    double sent, by, own;
};

bool play(QApplication& app, Home& home, const QStringList& clips) {
    QElapsedTimer clock;
    clock.start();
    std::optional<double> firstFrame, lastFrame;
    MpvEngine::Options options;
    options.video = MpvEngine::Options::Video::None;
    std::vector<double> itemStarts;
    options.logSink = [&](const QString& line) {
        if (!line.contains(kFirstFrame)) return;
        const double at = double(clock.nsecsElapsed()) / 1e6;
        if (!firstFrame) firstFrame = at;
        if (lastFrame) home.gaps.push_back(at - *lastFrame - kClipMs);
        lastFrame = at;
    };
    QTemporaryDir programDir;
    auto dialogs = std::make_shared<ScriptedDialogBackend>();
    AppContext ctx;
    ctx.makeEngine = [&] { return std::make_unique<MpvEngine>(options); };
    ctx.dialogs = dialogs;
    ctx.messages = std::make_shared<ScriptedMessageBox>();
    ctx.programFolder = programDir.path();
    ctx.endProgram = [] {};
    ctx.configFolder = home.config();
    ctx.recentFile = home.xbel();
    // The window's thread: an event posted to it every millisecond from another thread, and
    // how long each waited to be handled. (A timer would also count its own lateness while
    // the loop sleeps in poll.)
    double lastWait = runQueueWaitMs();
    std::vector<Late> late;
    auto receiver = std::make_unique<QObject>();
    std::atomic_bool probing{true};
    std::thread prober([&] {
        while (probing) {
            const double sent = double(clock.nsecsElapsed()) / 1e6;
            QMetaObject::invokeMethod(
                receiver.get(),
                [&, sent] {
                    const double now = double(clock.nsecsElapsed()) / 1e6;
                    const double wait = runQueueWaitMs();
                    const double by = now - sent;
                    late.push_back(
                        {sent, by, wait < 0 ? by : std::max(0.0, by - (wait - lastWait))});
                    lastWait = wait;
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    {
        Flow flow(std::move(ctx));
        Forms& forms = flow.forms();
        forms.form1().show();
        dialogs->answer(clips);
        forms.form1().item(QStringLiteral("open"))->trigger();
        std::uint64_t item = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            MediaEngine& mp1 = *forms.form1().mp1;
            if (mp1.itemNumber() != item) {
                item = mp1.itemNumber();
                itemStarts.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
            const bool last =
                forms.form3().ListIndex() == clips.size() - 1 && mp1.state() == EngineState::Ended;
            if (last || clock.elapsed() > 60000) {
                // What follows (the engine's end, the windows' teardown) is no item's.
                probing = false;
                app.exit(0);
            }
        });
        poll.start(20);
        app.exec();
        prober.join();
        receiver.reset(); // with the probes posted after the last item
        if (forms.form1().mp1->state() != EngineState::Ended) return false;
    }
    if (firstFrame) home.launch.push_back(*firstFrame);
    for (std::size_t i = 0; i < itemStarts.size(); ++i) {
        // The first item's time starts at the launch: the windows are made and shown then.
        const double from = i == 0 ? 0 : itemStarts[i];
        double most = 0, mostOwn = 0;
        for (const Late& l : late) {
            if (l.sent < from || l.sent >= itemStarts[i] + kAroundItemMs) continue;
            most = std::max(most, l.by);
            mostOwn = std::max(mostOwn, l.own);
        }
        (i == 0 ? home.firstStalls : home.stalls).push_back(most);
        (i == 0 ? home.firstOwnStalls : home.ownStalls).push_back(mostOwn);
    }
    return firstFrame.has_value();
}

} // namespace

int main(int argc, char** argv) {
    // usage: bench_state [ROUNDS]
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir media;
    QStringList clips;
    for (const char* name : {"1", "2", "3", "4"})
        clips << test::makeClip(media.path(), "avi", 1, name);
    if (clips.contains(QString())) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }
    Home empty, full;
    empty.name = QStringLiteral("empty home");
    full.name = QStringLiteral("5 MB xbel, 1,000 positions");
    if (!fillHome(full)) {
        std::fprintf(stderr, "could not fill the home\n");
        return 1;
    }
    const qint64 xbelBytes = QFileInfo(full.xbel()).size();
    // A first run loads libmpv and the sound output for both.
    Home warm;
    play(app, warm, clips);
    for (int r = 0; r < rounds; ++r) {
        // Alternating which goes first, so neither always follows the other.
        Home& a = r % 2 ? full : empty;
        Home& b = r % 2 ? empty : full;
        if (!play(app, a, clips) || !play(app, b, clips)) {
            std::fprintf(stderr, "a playlist did not play to its end\n");
            return 1;
        }
    }
    std::printf("4 x 1 s avi as a playlist, %d rounds each; xbel %.1f MB\n", rounds,
                double(xbelBytes) / 1e6);
    for (const Home* h : {&empty, &full})
        std::printf("%s\n"
                    "  stall per new item after the first: median %.1f ms, worst %.1f ms; not "
                    "waiting for a core: median %.1f ms, worst %.1f ms\n"
                    "  the first item, from the launch: worst %.1f ms; not waiting for a core: "
                    "worst %.1f ms\n"
                    "  launch to first frame: median %.0f ms; gap: median %.0f ms, worst %.0f "
                    "ms\n",
                    qPrintable(h->name), median(h->stalls), worst(h->stalls), median(h->ownStalls),
                    worst(h->ownStalls), worst(h->firstStalls), worst(h->firstOwnStalls),
                    median(h->launch), median(h->gaps), worst(h->gaps));
    const double launchRatio = median(full.launch) / std::max(1.0, median(empty.launch));
    const double gapRatio = median(full.gaps) / std::max(1.0, median(empty.gaps));
    std::printf("worst stall per new item with the full home, not waiting for a core: %.1f ms "
                "(goal <= 5 ms; with the waits %.1f ms; the empty home's %.1f and %.1f ms)\n",
                worst(full.ownStalls), worst(full.stalls), worst(empty.ownStalls),
                worst(empty.stalls));
    std::printf("launch to first frame ratio: %.3f (goal <= 1.05)\n", launchRatio);
    std::printf("clip-to-clip gap ratio: %.3f (goal <= 1.05)\n", gapRatio);
    return worst(full.ownStalls) <= 5 && launchRatio <= 1.05 && gapRatio <= 1.05 ? 0 : 2;
}
