/*
 * Checks what dragging files over the main form and dropping them there does to the playlist, the
 * slider, the logo and the engine. The helpers build a drag's data and send Qt's drag events
 * straight to Form1, so their effects are there to check when the helper returns. Results are read
 * from Form3's list and from the record of calls in the harness's engine. Each test gets a harness
 * of its own, so no playlist or record carries over.
 */
#include "TestSupport.h"
#include "playlist/PlaylistModel.h"
#include "shared/Controls.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace kes;
using kes::test::Harness;

namespace {
const QChar CR(13);

// The drag events hold only a bare pointer to this data, so the caller keeps the result alive
// through enter(), move() and drop().
std::unique_ptr<QMimeData> files(const QStringList& paths) {
    auto md = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    md->setUrls(urls);
    return md;
}
std::unique_ptr<QMimeData> text(const QString& t) {
    auto md = std::make_unique<QMimeData>();
    md->setText(t);
    return md;
}
} // namespace

class TestDrop : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

    Form1& f1() { return h->form1(); }
    Form3& f3() { return h->form3(); }

    // True only when the form both accepts the drag and settles on copying; an accepted move would
    // count as a refusal.
    bool enter(const QMimeData* md, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        QDragEnterEvent e(QPoint(10, 10), actions, md, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f1(), &e);
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    }
    bool move(const QMimeData* md) {
        QDragMoveEvent e(QPoint(20, 20), Qt::CopyAction, md, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f1(), &e);
        return e.isAccepted();
    }
    void leave() {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(&f1(), &e);
    }
    void drop(const QMimeData* md) {
        QDropEvent e(QPointF(20, 20), Qt::CopyAction, md, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f1(), &e);
    }

  private slots:
    void init() {
        h = std::make_unique<Harness>();
        // Without this the timer could tick during a test and add engine calls of its own; a test
        // that needs a tick calls Timer1_Timer() itself.
        f1().Timer1->stop();
    }
    void cleanup() { h.reset(); }

    void threeFilesReplaceThePlaylistInOrder() {
        f3().appendEntry("/old.rm");
        f3().appendNumberLine(1);
        // The names are out of alphabetical order, so a list that got sorted would fail the
        // comparison below.
        const auto md = files({"/m/c.avi", "/m/a.rm", "/m/b.wmv"});
        QVERIFY(enter(md.get()));
        QVERIFY(move(md.get()));
        drop(md.get());
        QCOMPARE(f3().count(), 3);
        QCOMPARE(f3().model()->entries(), (QStringList{"/m/c.avi", "/m/a.rm", "/m/b.wmv"}));
        QCOMPARE(f3().numbering(), QString("1.") + CR + "2." + CR + "3." + CR);
        QCOMPARE(f3().ListIndex(), -1); // nothing selected, nothing started by the drop
        QVERIFY(!f3().Selected(0));
    }

    void pathsKeepTheirCharacters() {
        // Characters that mean something in a URL: read as URL text, "a#b.mpg" would be cut at the
        // # and "%20" would become a space.
        const QStringList names = {"/媒体/第一集 (1).rmvb", "/m/100% done.avi", "/m/a#b.mpg",
                                   "/m/a b%20c.wmv", "/m/folder"};
        const auto md = files(names);
        enter(md.get());
        drop(md.get());
        QCOMPARE(f3().model()->entries(), names);
    }

    void textIsRefusedAndNothingHappens() {
        f3().appendEntry("/keep.rm");
        const auto md = text("/m/a.rm");
        QVERIFY(!enter(md.get()));
        QVERIFY(!move(md.get()));
        leave();
        QVERIFY(h->engine->calls().isEmpty());
        QVERIFY(!f1().Picture1->isHidden());
        QCOMPARE(f1().OLEDragOver(md.get(), 1), 0);
        // Qt delivers no drop after a refused drag; the handler itself still clears
        // the playlist and adds nothing.
        f1().OLEDragDrop(md.get());
        QCOMPARE(f3().count(), 0);
    }

    void remoteUrlsAreNoFileList() {
        auto md = std::make_unique<QMimeData>();
        md->setUrls({QUrl("http://example.com/a.avi")});
        QVERIFY(!enter(md.get()));
    }

    void dragOverStartsTheLoadedItem() {
        h->engine->setMediaPath("/m/a.rm");
        // Length and position come after setMediaPath(), which resets both, and clearCalls() comes
        // last so that the record holds only what the drag causes.
        h->engine->setLength(100);
        h->engine->setPositionValue(10.5);
        h->engine->clearCalls();
        const auto md = files({"/m/x.avi"});
        QVERIFY(enter(md.get()));
        QCOMPARE(h->engine->calls(), (QStringList{"ReplaySwitch=0", "Start"}));
        QVERIFY(f1().isVisible());
        QVERIFY(f1().Picture1->isHidden());
        QCOMPARE(f1().Slider1->Max(), 100);
        QCOMPARE(f1().Slider1->Min(), 1);
        // The slider runs one ahead of the position: 10.5 + 1 = 11.5.
        QCOMPARE(f1().Slider1->Value(), 12); // 11.5 rounds to the even 12
        // Leaving without a drop runs the same steps once more.
        h->engine->clearCalls();
        leave();
        QCOMPARE(h->engine->calls(), (QStringList{"ReplaySwitch=0", "Start"}));
        QCOMPARE(f3().count(), 0);
    }

    void dragOverWithNothingLoadedSetsTheSlider() {
        const auto md = files({"/m/x.avi"});
        QVERIFY(enter(md.get())); // Start is refused with no item: that step is skipped
        QCOMPARE(f1().Slider1->Max(), 0);
        // Position 0 plus 1, kept although the maximum is 0.
        QCOMPARE(f1().Slider1->Value(), 1);
        QVERIFY(f1().Picture1->isHidden());
        QCOMPARE(h->engine->replaySwitch(), 0);
    }

    void copyOnlyWhenTheSourceAllowsIt() {
        const auto md = files({"/m/x.avi"});
        QVERIFY(!enter(md.get(), Qt::MoveAction));
        // The second argument holds the allowed actions as bits, 1 for copy and 2 for move: 1 | 2
        // contains copy and answers 1, while 2 alone answers 0.
        QCOMPARE(f1().OLEDragOver(md.get(), 1 | 2), 1);
        QCOMPARE(f1().OLEDragOver(md.get(), 2), 0);
    }

    void moreThan32767FilesAddNothingAndShowTheLogo() {
        QStringList many;
        // Counting from 0 to 32767 makes 32768 paths, one more than the limit.
        for (int i = 0; i < 32768; ++i)
            many << "/m/" + QString::number(i);
        const auto md = files(many);
        enter(md.get());
        QVERIFY(f1().Picture1->isHidden());
        drop(md.get());
        QCOMPARE(f3().count(), 0);
        QCOMPARE(f3().numbering(), QString());
        // The drag hid the logo, so seeing it here shows that the drop itself brought it back.
        QVERIFY(!f1().Picture1->isHidden());
    }

    void droppedListThenAdvanceStartsTheFirst() {
        const auto md = files({"/m/a.rm", "/m/b.rm"});
        enter(md.get());
        drop(md.get());
        h->engine->setMediaPath("/m/old.rm");
        // Puts the engine in the ended state, from which the tick below moves on to the list's
        // first entry.
        h->engine->endItem();
        h->engine->clearCalls();
        f1().Timer1_Timer();
        // One tick puts the path twice, and the comparison holds it to exactly that number.
        QCOMPARE(h->engine->callsStartingWith("MediaPath="), QStringList(2, "MediaPath=/m/a.rm"));
        QCOMPARE(f3().ListIndex(), 0);
    }
};

// The forms are widgets and need the QApplication that this main creates.
QTEST_MAIN(TestDrop)
#include "test_drop.moc"
