// The gap between clips: three 1 s clips played as a playlist through the player's own
// windows, engine and advance, then by the command-line mpv. A clip is on screen from its
// first frame for its length; the gap is what passes beyond that before the next clip's
// first frame ("first video frame after restart shown"), read from the engine's own log
// in both. Decoder ends are no measure: they come before the buffered sound has played
// out, by however much each tool buffers. Both use the default sound output.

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
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kes;

namespace {

const QString kFirstFrame = QStringLiteral("first video frame after restart shown");
constexpr double kClipMs = 1000; // 25 frames at 25 fps, and as much sound

// The time between two first frames beyond the length of the clip shown between them.
struct Gaps {
    std::optional<double> lastFirstFrame;
    std::vector<double> ms;

    void newPlaylist() { lastFirstFrame.reset(); }
    void line(const QString& text, double atMs) {
        if (!text.contains(kFirstFrame)) return;
        if (lastFirstFrame) ms.push_back(atMs - *lastFirstFrame - kClipMs);
        lastFirstFrame = atMs;
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool playOurs(QApplication& app, const QStringList& clips, Gaps& gaps) {
    QElapsedTimer clock;
    clock.start();
    MpvEngine::Options options;
    options.video = MpvEngine::Options::Video::None;
    options.logSink = [&](const QString& line) {
        if (qEnvironmentVariableIsSet("KES_GAP_LOG"))
            std::fprintf(stderr, "%9.1f %s\n", double(clock.nsecsElapsed()) / 1e6,
                         qPrintable(line));
        gaps.line(line, double(clock.nsecsElapsed()) / 1e6);
    };
    QTemporaryDir programDir;
    auto dialogs = std::make_shared<ScriptedDialogBackend>();
    AppContext ctx;
    ctx.makeEngine = [&] { return std::make_unique<MpvEngine>(options); };
    ctx.dialogs = dialogs;
    ctx.messages = std::make_shared<ScriptedMessageBox>();
    ctx.programFolder = programDir.path();
    ctx.endProgram = [] {};
    Flow flow(std::move(ctx));
    Forms& forms = flow.forms();
    forms.form1().show();
    dialogs->answer(clips);
    forms.form1().item(QStringLiteral("open"))->trigger();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool last = forms.form3().ListIndex() == clips.size() - 1 &&
                          forms.form1().mp1->state() == EngineState::Ended;
        if (last || clock.elapsed() > 30000) app.exit(0); // quit() would close the windows
    });
    poll.start(20);
    app.exec();
    const bool ended = forms.form1().mp1->state() == EngineState::Ended;
    if (!ended)
        std::fprintf(stderr, "entry %d in state %d\n", forms.form3().ListIndex(),
                     int(forms.form1().mp1->state()));
    return ended;
}

bool playMpv(const QStringList& clips, const QString& logFile, Gaps& gaps) {
    QProcess mpv;
    mpv.setStandardErrorFile(QProcess::nullDevice());
    mpv.setStandardOutputFile(QProcess::nullDevice());
    mpv.start(QStringLiteral("mpv"),
              QStringList{"--no-config", "--vo=null", "--log-file=" + logFile, "--"} + clips);
    if (!mpv.waitForFinished(30000)) return false;
    QFile log(logFile);
    if (!log.open(QIODevice::ReadOnly)) return false;
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\s*([0-9.]+)\])"));
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine());
        const auto m = stamp.match(line);
        if (m.hasMatch()) gaps.line(line, m.captured(1).toDouble() * 1000);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // usage: bench_gap [ROUNDS]
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir media;
    QStringList clips;
    for (const char* name : {"1", "2", "3"})
        clips << test::makeClip(media.path(), "avi", 1, name);
    if (clips.contains(QString())) {
        std::fprintf(stderr, "ffmpeg could not make the clips\n");
        return 1;
    }

    Gaps ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        ours.newPlaylist();
        theirs.newPlaylist();
        if (!playOurs(app, clips, ours)) {
            std::fprintf(stderr, "our playlist did not play to its end\n");
            return 1;
        }
        if (!playMpv(clips, media.filePath(QStringLiteral("mpv%1.log").arg(r)), theirs)) {
            std::fprintf(stderr, "mpv did not play the playlist\n");
            return 1;
        }
    }
    const auto worst = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    std::printf("3 x 1 s avi as a playlist, %d rounds, default sound output\n", rounds);
    std::printf("kestrunedirodeze: %zu gaps, median %.0f ms, worst %.0f ms\n", ours.ms.size(),
                median(ours.ms), worst(ours.ms));
    std::printf("mpv --vo=null:    %zu gaps, median %.0f ms, worst %.0f ms\n", theirs.ms.size(),
                median(theirs.ms), worst(theirs.ms));
    if (ours.ms.empty() || theirs.ms.empty() || median(theirs.ms) <= 0) return 1;
    const double ratio = median(ours.ms) / median(theirs.ms);
    std::printf("ratio: %.2f (goal <= 1.0)\n", ratio);
    return ratio <= 1.0 ? 0 : 2;
}
