// Opens 32767 names through the open command with a scripted dialog and prints how long
// the command takes, beside Qt's stock QListWidget taking the same names as a reference.
// The two take turns, so a busy machine slows both alike; each is timed until its list
// has been laid out and painted, and the medians are compared.

#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kes;

// Counts the paints of a list's viewport, so each side is timed until its list has
// been laid out and painted with the new rows.
class PaintCount : public QObject {
  public:
    explicit PaintCount(QAbstractItemView* view) : m_view(view) {
        view->viewport()->installEventFilter(this);
    }
    // Runs the event loop until the list has painted since the last call.
    void settle() {
        const int before = m_paints;
        for (int i = 0; i < 100 && m_paints == before; ++i)
            QCoreApplication::processEvents();
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_view->viewport() && e->type() == QEvent::Paint) ++m_paints;
        return false;
    }

  private:
    QAbstractItemView* m_view;
    int m_paints = 0;
};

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
            PaintCount painted(h.form3().List1);
            painted.settle();
            h.dialogs->answer(files);
            QElapsedTimer t;
            t.start();
            h.trigger(QStringLiteral("open"));
            painted.settle();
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
            PaintCount painted(&w);
            painted.settle();
            QElapsedTimer t;
            t.start();
            w.addItems(files);
            painted.settle();
            stock.push_back(t.nsecsElapsed() / 1e9);
        }
    }
    const double ratio = median(ours) / median(stock);
    std::printf("open of 32767 names (median of %d): %.4f s\n", runs, median(ours));
    std::printf("reference, QListWidget::addItems of the same names: %.4f s\n", median(stock));
    std::printf("ratio: %.2f  (goal <= %.1f)\n", ratio, goal);
    return ratio <= goal ? 0 : 2;
}
