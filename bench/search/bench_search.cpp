// Times a search through the real search window (offscreen) over a folder tree and,
// in the same run, GNU find over the same tree as the reference.
//
// usage: bench_search TREE [PATTERN] [ROUNDS]

#include "ScriptedDialogs.h"
#include "FakeEngine.h"
#include "search/Drives.h"
#include "search/Form4.h"
#include "search/ResultList.h"
#include "app/Flow.h"
#include "shared/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kes;

namespace {

QStringList findArguments(const QString& tree, const QString& pattern) {
    return {tree,
            QStringLiteral("-xdev"),
            QStringLiteral("-type"),
            QStringLiteral("f"),
            QStringLiteral("-iname"),
            pattern};
}

double timeFind(const QString& tree, const QString& pattern) {
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    find.start(QStringLiteral("find"), findArguments(tree, pattern));
    find.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

qsizetype countFind(const QString& tree, const QString& pattern) {
    QProcess find;
    find.start(QStringLiteral("find"), findArguments(tree, pattern));
    find.waitForFinished(-1);
    return find.readAllStandardOutput().count('\n');
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search TREE [PATTERN] [ROUNDS]\n");
        return 2;
    }
    const QString tree = QString::fromLocal8Bit(argv[1]);
    const QString pattern = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("*.wmv");
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;

    QTemporaryDir programDir;
    auto messages = std::make_shared<ScriptedMessageBox>();
    AppContext ctx;
    ctx.makeEngine = [] { return std::make_unique<FakeEngine>(); };
    ctx.dialogs = std::make_shared<ScriptedDialogBackend>();
    ctx.messages = messages;
    ctx.programFolder = programDir.path();
    ctx.endProgram = [] {};
    Flow flow(std::move(ctx));
    Forms& forms = flow.forms();

    const qsizetype expected = countFind(tree, pattern); // also warms the cache
    std::vector<double> ours, theirs;
    int hits = 0;
    for (int r = 0; r < rounds; ++r) {
        theirs.push_back(timeFind(tree, pattern));
        // A fresh window each round, so the results do not pile up.
        Form4& f4 = forms.form4();
        f4.show();
        f4.Drive1->setEntries({driveEntry(tree, {})}, 0);
        for (QRadioButton* o :
             {f4.Option1, f4.Option2, f4.Option3, f4.Option4, f4.Option5, f4.Option6, f4.Option7}) {
            o->click();
            if (f4.File1Pattern() == pattern) break;
        }
        if (f4.File1Pattern() != pattern) {
            std::fprintf(stderr, "no option button sets the pattern %s\n", qPrintable(pattern));
            return 2;
        }
        QElapsedTimer t;
        t.start();
        f4.CommandButton1_Click();
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        hits = f4.resultCount();
        forms.unload(&f4);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double a = median(ours), b = median(theirs);
    std::printf("tree %s pattern %s rounds %d\n", qPrintable(tree), qPrintable(pattern), rounds);
    std::printf("search window: %d hits, median %.1f ms (min %.1f)\n", hits, a,
                *std::min_element(ours.begin(), ours.end()));
    std::printf("find -xdev -type f -iname: %lld hits, median %.1f ms (min %.1f)\n",
                static_cast<long long>(expected), b,
                *std::min_element(theirs.begin(), theirs.end()));
    std::printf("ratio %.2f (goal <= 1.20)\n", a / b);
    return hits == expected ? 0 : 1;
}
