// bench_playlist_load [runs]: times loading a 32767-entry playlist file (paths of
// about 60 characters, Chinese included) through openlist into the playlist and its
// numbering column, and `iconv -f GB18030 -t UTF-8 file > /dev/null` on the same file.

#include "FakeEngine.h"
#include "ScriptedDialogs.h"
#include "app/Flow.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistFile.h"
#include "playlist/PlaylistModel.h"
#include "shared/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kes;

namespace {

// Compared with the median time until the window is painted, not with the shorter load time.
constexpr double GoalSeconds = 0.3;

// Builds MaxListEntries distinct paths; the index in each file name keeps them apart. Index 100
// gives folder 3 (100 % 97), then "trailer 1" (stem 4, 100 / 97), then the name "trailer
// 第100集.rmvb".
QStringList makeEntries() {
    static const char16_t* const stems[] = {u"电影", u"第二集 家庭录像", u"clip 01",
                                            u"片段", u"trailer",         u"纪录片 长城"};
    QStringList out;
    out.reserve(MaxListEntries);
    for (int i = 0; i < MaxListEntries; ++i) {
        QString p = QStringLiteral("/home/用户/视频/%1/%2 %3/")
                        .arg(i % 97)
                        .arg(QString::fromUtf16(stems[i % 6]))
                        .arg(i / 97);
        // This stem changes once every six entries while the folder's stem changes with each one,
        // so 36 entries in a row run through all pairs.
        p += QStringLiteral("%1 第%2集.rmvb").arg(QString::fromUtf16(stems[(i / 6) % 6])).arg(i);
        // Pads the front of the file name, just after the last slash, until the path has 60
        // characters. The path for index 100 has 42 before this and gets 18 of them.
        while (p.size() < 60)
            p.insert(p.lastIndexOf(QLatin1Char('/')) + 1, QLatin1Char('x'));
        out << p;
    }
    return out;
}

// Needs at least one value; an even count gives the upper of the two middle ones.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // At least one run, whatever the argument, because the medians and minimums below need a
    // value.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.mvk"));
    const QStringList entries = makeEntries();
    writePlaylistFile(file, entries);
    qsizetype chars = 0;
    for (const QString& e : entries)
        chars += e.size();

    // Held here as well as in ctx, so that each run can script the next answer after ctx has moved
    // into flow.
    auto dialogs = std::make_shared<ScriptedDialogBackend>();
    AppContext ctx;
    ctx.makeEngine = [] { return std::make_unique<FakeEngine>(); };
    ctx.dialogs = dialogs;
    ctx.messages = std::make_shared<ScriptedMessageBox>();
    ctx.programFolder = dir.path();
    ctx.endProgram = [] {};
    Flow flow(std::move(ctx));
    Forms& forms = flow.forms();
    forms.form1().show();

    // Four samples per run: reading alone, the openlist command, the command plus painting, and
    // iconv. Taking them in turn within a run lets a busy spell on the machine touch all four.
    std::vector<double> decode, load, shown, floor;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        int n = 0;
        // The callback only counts, so this time holds the reading and decoding without any cost
        // of the playlist window.
        readPlaylistFile(file, [&](const QString&) { ++n; });
        decode.push_back(double(t.nsecsElapsed()) / 1e9);
        // A short count would mean the timings cover less work than the report claims, so the run
        // stops.
        if (n != MaxListEntries) {
            std::fprintf(stderr, "decoded %d entries, expected %d\n", n, MaxListEntries);
            return 1;
        }

        // Emptying the list and handling the events that follow happen before the timer starts, so
        // their cost is not charged to the load.
        forms.form3().clearPlaylist();
        QCoreApplication::processEvents();
        dialogs->answer({file});
        // Starting the timer again sets it back to zero; the decode time above is not included.
        t.start();
        forms.form1().item(QStringLiteral("openlist"))->trigger();
        load.push_back(double(t.nsecsElapsed()) / 1e9);
        // Until the window has laid out and painted what was loaded.
        QCoreApplication::processEvents();
        // The timer was not restarted, so this includes the load: 0.10 s loaded and 0.14 s shown
        // means 0.04 s went on layout and painting.
        shown.push_back(double(t.nsecsElapsed()) / 1e9);
        if (forms.form3().count() != MaxListEntries) {
            std::fprintf(stderr, "loaded %d entries, expected %d\n", forms.form3().count(),
                         MaxListEntries);
            return 1;
        }

        QProcess iconv;
        // iconv's converted text is discarded, so no time goes on reading it back through a pipe.
        iconv.setStandardOutputFile(QProcess::nullDevice());
        t.start();
        iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("GB18030"),
                                              QStringLiteral("-t"), QStringLiteral("UTF-8"), file});
        // The wait also fails when iconv could not be started, so a missing tool ends the run
        // here. The time taken includes starting the process.
        if (!iconv.waitForFinished(60000) || iconv.exitCode() != 0) {
            std::fprintf(stderr, "iconv failed\n");
            return 1;
        }
        floor.push_back(double(t.nsecsElapsed()) / 1e9);
    }

    std::printf("playlist_load: %d entries, %.1f characters on average, %lld bytes, %d runs\n",
                MaxListEntries, double(chars) / MaxListEntries,
                static_cast<long long>(QFile(file).size()), runs);
    std::printf("  read and decode only       median %.3f s  best %.3f s\n", median(decode),
                *std::min_element(decode.begin(), decode.end()));
    std::printf("  openlist into Form3        median %.3f s  best %.3f s\n", median(load),
                *std::min_element(load.begin(), load.end()));
    std::printf("  ... and the window painted median %.3f s  best %.3f s\n", median(shown),
                *std::min_element(shown.begin(), shown.end()));
    std::printf("  iconv -f GB18030 -t UTF-8  median %.3f s  best %.3f s  (floor)\n", median(floor),
                *std::min_element(floor.begin(), floor.end()));
    // Only the painted time decides; the iconv figure is printed for comparison and has no part in
    // the exit code.
    const bool ok = median(shown) < GoalSeconds;
    std::printf("  goal < %.1f s: %s\n", GoalSeconds, ok ? "met" : "MISSED");
    // 2 stands for a missed goal, while 1 is returned above when a count is wrong or iconv fails.
    return ok ? 0 : 2;
}
