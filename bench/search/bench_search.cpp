// Times a search through the real search window (offscreen) over a folder tree and, in
// the same run, the tools users compare it with over the same tree: GNU find with a
// warm cache, and find and fd (all its threads) each after the page cache was dropped.
//
// usage: bench_search TREE [PATTERN] [WARM_ROUNDS] [COLD_ROUNDS]

#include "FakeEngine.h"
#include "ScriptedDialogs.h"
#include "app/Flow.h"
#include "search/Drives.h"
#include "search/Form4.h"
#include "search/ResultList.h"
#include "shared/Limits.h"
#include "shared/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace kes;

namespace {

// One command to compare with. The label is only printed; program and arguments go straight to
// QProcess with no shell between, so a pattern such as *.asf reaches the tool unexpanded.
struct Tool {
    const char* label;
    QString program;
    QStringList arguments;
};

// -xdev keeps find on one volume and -iname ignores case. Its count becomes the expected number of
// hits for the other searches, so a change here changes what they are held to.
Tool findTool(const QString& tree, const QString& pattern) {
    return {"find -xdev -type f -iname",
            QStringLiteral("find"),
            {tree, QStringLiteral("-xdev"), QStringLiteral("-type"), QStringLiteral("f"),
             QStringLiteral("-iname"), pattern}};
}

// The same work as find: every name, hidden and ignored ones too, regular files only,
// the pattern on the name in either case, one volume.
std::optional<Tool> fdTool(const QString& tree, const QString& pattern) {
    // Looks for the name Debian gives the program. Without it the caller gets no tool and leaves
    // out the fd comparison.
    const QString fd = QStandardPaths::findExecutable(QStringLiteral("fdfind"));
    if (fd.isEmpty()) return std::nullopt;
    return Tool{"fdfind -u -t f -g -i --one-file-system",
                fd,
                {QStringLiteral("-u"), QStringLiteral("-t"), QStringLiteral("f"),
                 QStringLiteral("-g"), QStringLiteral("-i"), QStringLiteral("--one-file-system"),
                 pattern, tree}};
}

// Measures from before the start of the process to its end, in ms, with no time limit. Output is
// thrown away, so a long list of hits costs no pipe reading.
double timeTool(const Tool& tool) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(tool.program, tool.arguments);
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the tool untimed and counts line ends, one for each path printed. A tool that fails to
// start yields 0.
qsizetype countTool(const Tool& tool) {
    QProcess p;
    p.start(tool.program, tool.arguments);
    p.waitForFinished(-1);
    return p.readAllStandardOutput().count('\n');
}

// Asks for write permission without writing, so main can skip the cold rounds instead of ending in
// dropCaches.
bool canDropCaches() {
    return ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

// The kernel drops only clean pages, so sync writes the dirty ones out first. The value 3 covers
// cached directory entries and inodes besides file pages, and a search by name leans on those.
// Call it directly before each cold run, because the run itself fills the cache again.
void dropCaches() {
    ::sync();
    QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!f.open(QIODevice::WriteOnly) || f.write("3\n") != 2) {
        std::fprintf(stderr, "cannot drop the page cache\n");
        std::exit(2);
    }
}

// Processor time, user and system, of this process (its helper threads included) or of
// its finished children, in ms.
double processorTime(int who) {
    // The figures are totals since the start, so callers subtract an earlier reading. A child
    // counts only once it has been waited for. Seconds and microseconds are joined in ms: 1 s and
    // 250000 µs give 1250.
    rusage r{};
    ::getrusage(who, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Needs at least one value; of an even count it returns the upper middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char* label, const std::vector<double>& v) {
    std::printf("  %-42s median %8.1f ms  (min %.1f)\n", label, median(v),
                *std::min_element(v.begin(), v.end()));
}

// Prints the line and tells whether the goal was met: 40 ms against 100 ms is 0.40, which meets a
// goal of 0.50. Equal to the goal still counts as met.
bool ratio(const char* what, double ours, double theirs, double goal) {
    const double r = ours / theirs;
    std::printf("  ratio %-28s %.2f  (goal <= %.2f: %s)\n", what, r, goal,
                r <= goal ? "met" : "missed");
    return r <= goal;
}

// Keeps one Flow for the whole benchmark, while search shows and unloads the search window each
// time. Setting the window up and taking it down stay outside the measured time.
class Window {
  public:
    Window(const QString& tree, const QString& pattern) : m_tree(tree), m_pattern(pattern) {
        AppContext ctx;
        ctx.makeEngine = [] { return std::make_unique<FakeEngine>(); };
        ctx.dialogs = std::make_shared<ScriptedDialogBackend>();
        ctx.messages = std::make_shared<ScriptedMessageBox>();
        ctx.programFolder = m_programDir.path();
        ctx.endProgram = [] {};
        m_flow.emplace(std::move(ctx));
    }

    // One search in a fresh window, so the results do not pile up; returns its time.
    double search(int* hits) {
        // The steps depend on their order: show the window, give it the tree, choose the pattern,
        // time the command, read the count, and only then unload.
        Forms& forms = m_flow->forms();
        Form4& f4 = forms.form4();
        f4.show();
        // The tree is the only entry in the drive list, so it is the place that gets searched.
        f4.Drive1->setEntries({driveEntry(m_tree, {})}, 0);
        // The pattern is set by clicking the option buttons in turn until the window reports the
        // wanted one. Only a pattern that one of the seven buttons sets can therefore be measured;
        // another ends the program with 2.
        for (QRadioButton* o :
             {f4.Option1, f4.Option2, f4.Option3, f4.Option4, f4.Option5, f4.Option6, f4.Option7}) {
            o->click();
            if (f4.File1Pattern() == m_pattern) break;
        }
        if (f4.File1Pattern() != m_pattern) {
            std::fprintf(stderr, "no option button sets the pattern %s\n", qPrintable(m_pattern));
            std::exit(2);
        }
        QElapsedTimer t;
        t.start();
        // The time and the hit count are taken as soon as this returns, so the measurement relies
        // on the search being finished by then.
        f4.CommandButton1_Click();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        *hits = f4.resultCount();
        forms.unload(&f4);
        // No event loop runs between rounds, so objects waiting for deferred deletion are deleted
        // here; otherwise they would linger into the next search. f4 must not be used after this
        // point.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ms;
    }

  private:
    QString m_tree;
    QString m_pattern;
    // Declared before m_flow so that it exists when the constructor asks for its path and is
    // removed only after the flow is gone.
    QTemporaryDir m_programDir;
    std::optional<Flow> m_flow;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes about window hints would bury the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Lower levels are dropped, warnings included, so a Qt warning will not show up while this
        // runs.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search TREE [PATTERN] [WARM_ROUNDS] [COLD_ROUNDS]\n");
        return 2;
    }
    const QString tree = QString::fromLocal8Bit(argv[1]);
    const QString pattern = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("*.asf");
    const int warmRounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
    // Unlike the warm rounds this may be 0, which leaves the cold part out.
    const int coldRounds = argc > 4 ? std::max(0, atoi(argv[4])) : 3;

    const Tool find = findTool(tree, pattern);
    const std::optional<Tool> fd = fdTool(tree, pattern);
    Window window(tree, pattern);

    // Also warms the cache.
    const qsizetype expected = countTool(find);
    std::printf("tree %s, pattern %s: find lists %lld files\n", qPrintable(tree),
                qPrintable(pattern), static_cast<long long>(expected));
    // A count equal to the limit is refused too, since a full list could not be told from one that
    // was cut short.
    if (expected >= MaxListEntries) {
        std::fprintf(stderr,
                     "the result list stops at %d entries, so the window would stop early: "
                     "choose a pattern with fewer matches\n",
                     MaxListEntries);
        return 2;
    }
    bool same = true;
    // Compares a hit count with find's. A difference does not stop the run, but it clears same,
    // which decides the last line and the exit code.
    auto check = [&](const char* who, qsizetype hits) {
        if (hits == expected) return;
        std::printf("  %s found %lld, find %lld: not the same work\n", who,
                    static_cast<long long>(hits), static_cast<long long>(expected));
        same = false;
    };
    // fd is counted once here, outside the timing; the window's hits are checked after each of its
    // searches.
    if (fd) check("fd", countTool(*fd));

    bool met = true;
    int hits = 0;
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (int r = 0; r < warmRounds; ++r) {
        // Read before and after, so only the find of this round is counted; timeTool has waited
        // for it by the second reading.
        double before = processorTime(RUSAGE_CHILDREN);
        theirs.push_back(timeTool(find));
        theirsCpu.push_back(processorTime(RUSAGE_CHILDREN) - before);
        // For the window the work happens in this process, so its own processor time is read
        // instead, helper threads included.
        before = processorTime(RUSAGE_SELF);
        ours.push_back(window.search(&hits));
        oursCpu.push_back(processorTime(RUSAGE_SELF) - before);
        check("the search window", hits);
    }
    std::printf("warm cache, %d rounds:\n", warmRounds);
    report("search window", ours);
    report(find.label, theirs);
    // ratio stands before && met so that it is called, and its line printed, even after an earlier
    // goal was missed.
    met = ratio("search window / find", median(ours), median(theirs), 0.5) && met;
    // On a machine busy with other work the times follow the processor time each got.
    std::printf("  processor time: search window %.0f ms, find %.0f ms (medians, ratio %.2f)\n",
                median(oursCpu), median(theirsCpu), median(oursCpu) / median(theirsCpu));

    if (coldRounds > 0 && !canDropCaches()) {
        std::printf("cold cache: skipped, dropping the page cache needs root\n");
    } else if (coldRounds > 0) {
        std::vector<double> coldOurs, coldFind, coldFd;
        for (int r = 0; r < coldRounds; ++r) {
            // Each timed run gets its own drop; without it the second tool would find the names
            // cached by the first.
            dropCaches();
            coldFind.push_back(timeTool(find));
            if (fd) {
                dropCaches();
                coldFd.push_back(timeTool(*fd));
            }
            dropCaches();
            coldOurs.push_back(window.search(&hits));
            check("the search window", hits);
        }
        std::printf("cold cache (page cache dropped before each run), %d rounds:\n", coldRounds);
        report("search window", coldOurs);
        report(find.label, coldFind);
        if (fd) report(fd->label, coldFd);
        // The cold goals are looser than the warm one: 0.6 against find here, and 0.8 against fd
        // when it is installed.
        met = ratio("search window / find", median(coldOurs), median(coldFind), 0.6) && met;
        if (fd)
            met = ratio("search window / fd", median(coldOurs), median(coldFd), 0.8) && met;
        else
            std::printf("  fd: skipped, fdfind is not installed (Debian package fd-find)\n");
    }
    // Differing hit counts override the goals, because times for unequal work cannot be compared.
    std::printf("%s\n", !same ? "NOT THE SAME WORK" : met ? "all goals met" : "goals missed");
    // The exit code reflects only whether the hits agreed; missed goals are printed but still give
    // 0.
    return same ? 0 : 1;
}
