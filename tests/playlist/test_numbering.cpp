// The numbering column as the commands that fill the playlist leave it, one after another:
// each appender once built its own number lines.
#include "FileBytes.h"
#include "TestSupport.h"
#include "playlist/PlaylistModel.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace kes;
using kes::test::Harness;

// Each data row is a list of steps, and run() turns each step into a command on the same Harness.
// The playlist therefore builds up over a row, and the column is compared after the last step.
class TestNumbering : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;
    std::unique_ptr<QTemporaryDir> tmp;

    // Numbers the names from 1, so named("open", 2) gives /m/open1.rm and /m/open2.rm.
    static QStringList named(const QString& prefix, int count) {
        QStringList paths;
        for (int i = 1; i <= count; ++i)
            paths << QStringLiteral("/m/%1%2.rm").arg(prefix).arg(i);
        return paths;
    }
    // Writes the entries with CR LF after each one, the last included. The counter gives each file
    // a new name, so a second list in the same row cannot overwrite the first.
    QString playlistFile(const QStringList& entries) {
        const QString file = tmp->filePath(QStringLiteral("list%1.mvk").arg(++m_files));
        kes::test::writeBytes(file, (entries.join("\r\n") + "\r\n").toUtf8());
        return file;
    }
    // One step: "open", "drop", "openlist", "enqueuelist" or "enqueue" with a count of
    // files, or "result" for one search result.
    void run(const QString& step) {
        const QStringList parts = step.split(' ');
        const QString what = parts.first();
        // A step without a count, such as "result", falls back to "1" and so gets one path.
        const QStringList paths = named(what, parts.value(1, "1").toInt());
        Player& player = h->form1().player();
        if (what == "open") {
            // The answer must be in place before the command is triggered, as the command asks for
            // the files while it runs.
            h->dialogs->answer(paths);
            h->trigger("open");
        } else if (what == "drop") {
            QMimeData md;
            QList<QUrl> urls;
            for (const QString& p : paths)
                urls << QUrl::fromLocalFile(p);
            md.setUrls(urls);
            h->form1().OLEDragDrop(&md);
        } else if (what == "openlist") {
            h->dialogs->answer({playlistFile(paths)});
            h->trigger("openlist");
        } else if (what == "enqueuelist") {
            // With true the list goes after the entries already there, as the "enqueuelist" rows
            // show.
            player.playPlaylistFile(playlistFile(paths), true);
        } else if (what == "enqueue") {
            player.enqueueFiles(paths);
        } else if (what == "result") {
            player.playSearchResult(paths.first());
        } else {
            QFAIL(qPrintable("unknown step " + step));
        }
    }
    int m_files = 0;

  private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        h = std::make_unique<Harness>();
        // Stopped so that a timeout cannot act on the player between steps.
        h->form1().Timer1->stop();
    }
    void cleanup() {
        // The Harness goes first, so the folder with the list files outlives the forms that read
        // from it.
        h.reset();
        tmp.reset();
    }

    void stepsLeaveTheColumn_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("entries");
        // A search result shows as ">." in place of its number but still takes up a position: in
        // "1. 2. >. 4. 5." the file after it is 4, not 3.
        QTest::newRow("open, then two results")
            << QStringList{"open 2", "result", "result"} << "1.\r2.\r>.\r>.\r" << 4;
        QTest::newRow("drop, then a result")
            << QStringList{"drop 3", "result"} << "1.\r2.\r3.\r>.\r" << 4;
        QTest::newRow("a result, then a list put after it")
            << QStringList{"result", "enqueuelist 2"} << ">.\r2.\r3.\r" << 3;
        QTest::newRow("a loaded list, a result, then files put after them")
            << QStringList{"openlist 2", "result", "enqueue 2"} << "1.\r2.\r>.\r4.\r5.\r" << 5;
        // Here the result is entry 10, so the file put after it is 11 and the list's entry 12.
        QTest::newRow("past nine by each appender")
            << QStringList{"open 9", "result", "enqueue 1", "enqueuelist 1"}
            << "1.\r2.\r3.\r4.\r5.\r6.\r7.\r8.\r9.\r>.\r11.\r12.\r" << 12;
        // The drop replaces the 12 entries before it, so the column starts again at 1 and holds 2
        // lines.
        QTest::newRow("a drop starts the count again")
            << QStringList{"openlist 11", "result", "drop 2"} << "1.\r2.\r" << 2;
    }
    void stepsLeaveTheColumn() {
        QFETCH(QStringList, steps);
        QFETCH(QString, column);
        QFETCH(int, entries);
        for (const QString& step : steps)
            run(step);
        QCOMPARE(h->form3().count(), entries);
        QCOMPARE(h->form3().numbering(), column);
    }
};

QTEST_MAIN(TestNumbering)
#include "test_numbering.moc"
