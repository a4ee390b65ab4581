#include "TestSupport.h"
#include "search/Form4.h"
#include "search/ResultList.h"

#include <QMimeData>
#include <QUrl>
#include <QtTest>

using namespace kes;
using namespace kes::test;

// Every way playback starts, as the user starts it, and what the engine is told. The
// repeats are the player's own behaviour and must survive any tidying.
class TestPlayer : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

    void start(const QString& way) {
        Form1& f1 = h->form1();
        if (way == "open") {
            h->dialogs->answer({"/m/a.rm", "/m/b.rm"});
            h->trigger("open");
        } else if (way == "playlist") {
            h->form3().setSelected(1, true);
            h->form3().List1_DblClick();
        } else if (way == "search") {
            Form4& f4 = h->forms->form4();
            f4.results()->addSorted({"/m/r.avi"});
            f4.setList2ListIndex(0);
            f4.List2_DblClick();
        } else if (way == "advance") {
            h->engine->endItem();
            f1.Timer1_Timer();
        } else if (way == "drag") {
            QMimeData files;
            files.setUrls({QUrl::fromLocalFile("/m/c.rm")});
            QCOMPARE(f1.OLEDragOver(&files, 1), 1);
        }
    }

  private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->form1();
        h->fillPlaylist({"/m/a.rm", "/m/b.rm"});
        h->form3().setSelected(0, true);
        h->engine->setMediaPath("/m/a.rm");
        h->engine->clearCalls();
    }
    void cleanup() { h.reset(); }

    void eachWayTellsTheEngine_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<bool>("shown"); // the main window brought up
        // PlaySelected puts and starts the first entry once more.
        QTest::newRow("open command") << "open"
                                      << QStringList{"MediaPath=/m/a.rm", "ReplaySwitch=0", "Start",
                                                     "MediaPath=/m/a.rm", "Start"}
                                      << "/m/a.rm" << true;
        QTest::newRow("playlist double-click")
            << "playlist" << QStringList{"MediaPath=/m/b.rm", "ReplaySwitch=0", "Start"}
            << "/m/b.rm" << true;
        QTest::newRow("search result double-click")
            << "search" << QStringList{"MediaPath=/m/r.avi", "ReplaySwitch=0", "Start"}
            << "/m/r.avi" << true;
        // The next entry is put twice and started without ReplaySwitch.
        QTest::newRow("advance") << "advance"
                                 << QStringList{"MediaPath=/m/b.rm", "MediaPath=/m/b.rm", "Start"}
                                 << "/m/b.rm" << false;
        // A drag starts what the engine holds; the dragged files are not played.
        QTest::newRow("drag over")
            << "drag" << QStringList{"ReplaySwitch=0", "Start"} << "/m/a.rm" << true;
    }
    void eachWayTellsTheEngine() {
        QFETCH(QString, way);
        QFETCH(QStringList, calls);
        QFETCH(QString, playing);
        QFETCH(bool, shown);
        start(way);
        QCOMPARE(h->engine->calls(), calls);
        QCOMPARE(h->form1().player().currentPath(), playing);
        QCOMPARE(h->form1().isVisible(), shown);
    }

    void aSearchResultBringsBackAClosedMainWindow() {
        Form4& f4 = h->forms->form4();
        f4.show();
        f4.results()->addSorted({"/m/r.avi"});
        f4.setList2ListIndex(0);
        h->forms->unload(h->forms->loadedForm1());
        Harness::flushDeletes();
        QVERIFY(!h->forms->loadedForm1());
        QVERIFY(!h->forms->loadedForm3());

        f4.List2_DblClick();
        QVERIFY(h->forms->loadedForm1());
        QVERIFY(h->form1().isVisible());
        QCOMPARE(h->form1().player().currentPath(), QString("/m/r.avi"));
        // The playlist came back empty and holds the result alone.
        QCOMPARE(h->form3().count(), 1);
        QCOMPARE(h->form3().entry(0), QString("/m/r.avi"));
    }
};

QTEST_MAIN(TestPlayer)
#include "test_player.moc"
