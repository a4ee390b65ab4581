// bench_oneline FILE [MiB] [rounds]: makes FILE, MiB of bytes with no line end (a large
// file that is not a playlist), then loads it through openlist into the playlist window,
// timing the load and taking the peak resident memory above idle, and runs `wc -l` on
// the same file in the same round, with its time and peak memory.

#include "FakeEngine.h"
#include "ScriptedDialogs.h"
#include "app/Flow.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "shared/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// posix_spawnp takes the environment as an argument, so runWc passes this process's own on to wc.
extern char** environ;

using namespace kes;

namespace {

// Both limits must hold for exit code 0: the median load time may reach GoalRatio times wc's,
// while the median memory growth must stay below GoalMiB.
constexpr double GoalRatio = 2.0;
constexpr double GoalMiB = 100.0;

// Fills one 1 MiB piece with pseudo-random bytes and writes it mib times, so memory use stays at
// one piece however large the file. The fixed seed gives the same bytes on every run. False means
// the file could not be opened or a write came up short.
bool makeFile(const QString& path, int mib) {
    QByteArray piece(1 << 20, Qt::Uninitialized);
    std::uint32_t x = 12345;
    for (char& c : piece) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
        // A single line end in the piece would repeat in every MiB and split the file into many
        // lines, and the check for exactly one entry in main rests on there being none.
        if (c == '\n') c = 'x';
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (int i = 0; i < mib; ++i)
        if (f.write(piece) != piece.size()) return false;
    return true;
}

// A field of /proc/self/status in KiB: VmRSS now, VmHWM the peak since the last reset.
double statusMiB(const char* field) {
    // The kernel reports these fields in kB and the division by 1024 gives MiB, so "VmRSS:   51200
    // kB" comes back as 50. The field must be passed with its colon, since the number is taken
    // from one character past the name. A missing field or unreadable file gives -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').front().toDouble() / 1024;
    return -1;
}

// Sets VmHWM back to the present resident size, so the next reading covers only what ran since. If
// the file cannot be opened, the old peak stays and nothing is reported.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Runs `wc -l path`; its seconds and peak memory in MiB, or a negative time on failure.
std::pair<double, double> runWc(const QString& path) {
    // argv points into this array's buffer, so it has to live until the spawn call is done.
    const QByteArray file = QFile::encodeName(path);
    char wc[] = "wc";
    char lines[] = "-l";
    char* argv[] = {wc, lines, const_cast<char*>(file.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, which keeps its count out of the report.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    // The error comes back as the return value, not through errno.
    const int err = posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return {-1, 0};
    int status = 0;
    rusage use{};
    // wait4 both reaps the child and hands over the resource use of that one process. On Linux
    // ru_maxrss is in KiB, hence the division by 1024 below.
    if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, 0};
    return {double(t.nsecsElapsed()) / 1e9, double(use.ru_maxrss) / 1024};
}

// Needs at least one value. For an even count it takes the upper of the two middle ones: 1, 2, 3,
// 4 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is built, which reads it. A platform chosen by the caller
    // is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_oneline FILE [MiB] [rounds]\n");
        return 1;
    }
    const QString file = QFile::decodeName(argv[1]);
    // Text that is not a number becomes 0 in atoi and is then raised to 1, so there is at least
    // one round and the medians have a value.
    const int mib = argc > 2 ? std::max(1, atoi(argv[2])) : 2048;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    if (!makeFile(file, mib)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }

    // This pointer is kept beside the one in ctx, because each round scripts a new answer after
    // ctx has been moved into flow.
    auto dialogs = std::make_shared<ScriptedDialogBackend>();
    AppContext ctx;
    ctx.makeEngine = [] { return std::make_unique<FakeEngine>(); };
    ctx.dialogs = dialogs;
    ctx.messages = std::make_shared<ScriptedMessageBox>();
    ctx.programFolder = QFileInfo(file).path();
    ctx.endProgram = [] {};
    Flow flow(std::move(ctx));
    Forms& forms = flow.forms();
    forms.form1().show();
    forms.form3().show();
    QCoreApplication::processEvents();

    std::vector<double> load, peak, wcTime, wcPeak;
    double idle = 0;
    for (int r = 0; r < rounds; ++r) {
        // The previous round's entry goes before idle is read, so it is not part of this round's
        // starting point.
        forms.form3().clearPlaylist();
        QCoreApplication::processEvents();
        idle = statusMiB("VmRSS:");
        // The order matters: idle first, then the reset, then the load, so that the peak minus
        // idle is the growth caused by this load alone.
        resetPeak();
        // The answer must be in place before the command is triggered, since the command asks for
        // its file through this dialog.
        dialogs->answer({file});
        QElapsedTimer t;
        t.start();
        forms.form1().item(QStringLiteral("openlist"))->trigger();
        // Inside the timed span, so the window's handling of the new entry counts as load time.
        QCoreApplication::processEvents();
        load.push_back(double(t.nsecsElapsed()) / 1e9);
        peak.push_back(statusMiB("VmHWM:") - idle);
        if (forms.form3().count() != 1) {
            std::fprintf(stderr, "loaded %d entries, expected 1\n", forms.form3().count());
            return 1;
        }
        const auto [seconds, memory] = runWc(file);
        if (seconds < 0) {
            std::fprintf(stderr, "wc -l failed\n");
            return 1;
        }
        wcTime.push_back(seconds);
        wcPeak.push_back(memory);
    }

    std::printf("oneline: %d MiB without a line end, %d rounds, page cache warm\n", mib, rounds);
    std::printf("  openlist (window busy)  median %.3f s  best %.3f s  peak %+.1f MiB above idle "
                "(%.1f MiB)\n",
                median(load), *std::min_element(load.begin(), load.end()), median(peak), idle);
    std::printf("  wc -l                   median %.3f s  best %.3f s  peak %.1f MiB\n",
                median(wcTime), *std::min_element(wcTime.begin(), wcTime.end()), median(wcPeak));
    const double ratio = median(load) / median(wcTime);
    // A median load of 1.5 s against 1.0 s for wc is a ratio of 1.5 and passes if the memory
    // growth is under the limit too.
    const bool ok = ratio <= GoalRatio && median(peak) < GoalMiB;
    std::printf("  ratio %.2f (goal <= %.1f), peak above idle goal < %.0f MiB: %s\n", ratio,
                GoalRatio, GoalMiB, ok ? "met" : "MISSED");
    // Exit code 2 means a goal was missed; 1 is kept for runs that could not be measured.
    return ok ? 0 : 2;
}
