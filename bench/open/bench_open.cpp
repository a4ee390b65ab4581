// Opens 32767 names through the open command with a scripted dialog and prints how long
// the command takes, beside Qt's stock QListWidget taking the same names as a reference.
// The two take turns, so a busy machine slows both alike; the medians are compared.

#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kes;

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const double goal = 2.0;
    QTemporaryDir media;
    QStringList files;
    for (int i = 0; i < 32767; ++i)
        files << media.filePath(
            QStringLiteral("第%1集 清晨的电影片段.rmvb").arg(i, 5, 10, QChar('0')));

    std::vector<double> ours, stock;
    for (int r = 0; r < runs; ++r) {
        {
            test::Harness h;
            h.form1().show();
            QCoreApplication::processEvents();
            h.dialogs->answer(files);
            QElapsedTimer t;
            t.start();
            h.trigger(QStringLiteral("open"));
            QCoreApplication::processEvents(); // layout and paint of both windows
            ours.push_back(t.nsecsElapsed() / 1e9);
            if (h.form3().count() != files.size() || h.form3().entry(32766) != files.last()) {
                std::fprintf(stderr, "open took %d entries, expected %lld\n", h.form3().count(),
                             static_cast<long long>(files.size()));
                return 1;
            }
        }
        {
            QListWidget w;
            w.setUniformItemSizes(true);
            w.show();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            w.addItems(files);
            QCoreApplication::processEvents();
            stock.push_back(t.nsecsElapsed() / 1e9);
        }
    }
    const double ratio = median(ours) / median(stock);
    std::printf("open of 32767 names (median of %d): %.4f s\n", runs, median(ours));
    std::printf("reference, QListWidget::addItems of the same names: %.4f s\n", median(stock));
    std::printf("ratio: %.2f  (goal <= %.1f)\n", ratio, goal);
    return ratio <= goal ? 0 : 2;
}
