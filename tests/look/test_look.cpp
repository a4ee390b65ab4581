// What users see and what assistive technology reads: numbers beside their rows, each
// filter shown once, an honest message for a full playlist, windows announced as
// windows, and the keyboard doing what the mouse does.

#include "TestSupport.h"
#include "commands/Form2.h"
#include "commands/HelpViewer.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "playlist/PathRows.h"
#include "playlist/PlaylistModel.h"
#include "search/Drives.h"
#include "search/FakeFolders.h"
#include "search/Form4.h"
#include "shared/CommonDialog.h"
#include "shared/Controls.h"
#include "shared/MessageBox.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <cmath>

using namespace kes;
using kes::test::FakeFolders;
using kes::test::Harness;

namespace {

// Line n of the column stands beside row n for every row both show.
void expectNumbersBesideRows(QListView* list, NumberColumn* column, int rows) {
    // The rows and the column's lines are measured in different widgets, so both are mapped into
    // their common window before they are compared.
    QWidget* window = list->window();
    int compared = 0;
    for (int n = 0; n < rows; ++n) {
        const QRect row = list->visualRect(list->model()->index(n, 0));
        const QRect line = column->lineRect(n);
        // Stops at the first row or line cut off at the bottom, because the middle of a partly
        // hidden one proves nothing to the user.
        if (row.bottom() > list->viewport()->height() || line.bottom() > column->height()) break;
        const int rowMiddle = list->viewport()->mapTo(window, row.center()).y();
        const int lineMiddle = column->mapTo(window, line.center()).y();
        QVERIFY2(qAbs(rowMiddle - lineMiddle) <= 3,
                 qPrintable(QStringLiteral("line %1 at y %2, its row at y %3")
                                .arg(n + 1)
                                .arg(lineMiddle)
                                .arg(rowMiddle)));
        ++compared;
    }
    // Without this floor, a window too small to show rows would end the loop at once and pass with
    // nothing compared.
    QVERIFY2(compared >= 20, qPrintable(QStringLiteral("only %1 rows shown").arg(compared)));
}

// WCAG's contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance, from 0 for black to 1 for white. The channels are made linear first,
    // because sRGB values do not grow in step with light.
    const auto luminance = [](const QColor& c) {
        const auto lin = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on the
    // search window's green (0, 128, 0), whose luminance is about 0.154, gives 1.05 / 0.204, about
    // 5.1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Qt keeps ownership of the interface, so callers must not delete it. The result is null when Qt
// has none for the object.
QAccessibleInterface* accessible(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

// Opens the real file dialog (the open one is our own, the save one Qt's) and reads what
// its type box shows, then cancels it.
QString shownFilter(const QString& filter, DialogRequest::Kind kind) {
    QString shown;
    QTimer poll;
    // The dialog blocks inside run(), so it has to be read and closed from a timer that fires in
    // the dialog's own event loop. Ticks that come before the dialog is up do nothing and the next
    // one tries again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        // Both dialogs are searched for the object name Qt gives its own type box, so our dialog
        // has to use that name too. If it is missing, the result stays empty and the caller's
        // comparison fails.
        if (auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            shown = types->currentText();
        // Stands outside the check for the box, so that the dialog closes and run() returns even
        // when no box was found.
        dlg->reject();
    });
    poll.start(10);
    DialogRequest request;
    request.kind = kind;
    request.filter = filter;
    request.folder = QDir::tempPath();
    QtDialogBackend().run(request);
    return shown;
}

} // namespace

// The slots share one harness pointer, and it is renewed around each test and each data row, so
// windows, playlist entries and recorded engine calls do not carry over. A slot ending in _data
// supplies the rows for the slot of the same name.
class TestLook : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

  private slots:
    void init() { h = std::make_unique<Harness>(); }
    // Qt Test calls this even after a failed check has left the test early, so the windows go away
    // in that case too.
    void cleanup() { h.reset(); }

    // The numbering column's lines were 14 px apart and the rows 18 px, so "5." stood
    // beside the fourth row.
    void playlistNumbersBesideTheirRows() {
        Form3& f3 = h->form3();
        QStringList entries;
        for (int i = 1; i <= 29; ++i)
            entries << QStringLiteral("/视频/第%1集.rmvb").arg(i);
        h->fillPlaylist(entries);
        f3.appendEntry(QStringLiteral("/search/found.avi")); // a played search result
        // This entry's line reads \">.\" instead of a number, and it must still stand beside its
        // row.
        f3.appendResultLine();
        f3.resize(260, 700);
        f3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        expectNumbersBesideRows(f3.List1, f3.Label1, f3.count());
    }

    void searchResultNumbersBesideTheirRows() {
        // The command loads the search window, and the next line dereferences it, so the command
        // must come first.
        h->trigger(QStringLiteral("findfile"));
        Form4& f4 = *h->forms->loadedForm4();
        auto fake = std::make_unique<FakeFolders>();
        QStringList files;
        // Zero padding gives 片01.rm to 片30.rm, so order by name and order by number agree.
        for (int i = 1; i <= 30; ++i)
            files << QStringLiteral("片%1.rm").arg(i, 2, 10, QChar('0'));
        fake->folder(QStringLiteral("/m/"), files);
        f4.setFolderSource(std::move(fake));
        // The one drive offered is the root of the fake tree, so the search finds just the names
        // listed above.
        f4.Drive1->setEntries({driveEntry(QStringLiteral("/m"), {})}, 0);
        f4.CommandButton1_Click();
        // Read straight after the click handler, with no waiting: the search has to be finished
        // when the handler returns.
        QCOMPARE(f4.resultCount(), 30);
        f4.resize(700, 900);
        QVERIFY(QTest::qWaitForWindowExposed(&f4));
        expectNumbersBesideRows(f4.List2, f4.list3, f4.resultCount());
    }

    void longRowShowsItsTextAsTooltip() {
        Form3& f3 = h->form3();
        const QString longName =
            QStringLiteral("/media/电视剧/") + QString(60, QChar(u'长')) + QStringLiteral(".rmvb");
        h->fillPlaylist({QStringLiteral("/a.rm"), longName});
        f3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        // Sends the tooltip event straight to the viewport instead of waiting for a hover, then
        // reports the text shown, or an empty string for none.
        const auto tipAt = [&](int row) {
            const QPoint at = f3.List1->visualRect(f3.model()->index(row, 0)).center();
            QHelpEvent e(QEvent::ToolTip, at, f3.List1->viewport()->mapToGlobal(at));
            QToolTip::hideText();
            // Qt hides a tooltip with a delay, and one left over would be read as this row's. The
            // text returned on failure matches neither expected value, so the comparison fails
            // with a readable reason.
            if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
                return QStringLiteral("(an earlier tooltip stayed)");
            QApplication::sendEvent(f3.List1->viewport(), &e);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The long row comes first, so the short row is also checked just after a tooltip was up.
        QCOMPARE(tipAt(1), longName);
        QCOMPARE(tipAt(0), QString()); // a row that fits needs none
    }

    // At the window's own size every row read "/home/user/videos/.", never the name.
    void playlistRowsEndInTheFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // The expected name keeps its slash, so a row that cuts into the start of the file name
        // fails.
        QTest::newRow("latin") << "/home/user/videos/sea 2004.avi"
                               << "/sea 2004.avi";
        QTest::newRow("chinese") << "/home/用户/视频/电视剧/第一集.rmvb"
                                 << "/第一集.rmvb";
        QTest::newRow("deep") << "/media/user/STICK/a/b/c/d/e/f/g/h/i/j/clip.mpg"
                              << "/clip.mpg";
    }
    void playlistRowsEndInTheFileName() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        Form3& f3 = h->form3();
        h->fillPlaylist({path});
        f3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        // How much of a path fits depends on the width, so the test pins the window's own size
        // first.
        QCOMPARE(f3.size(), QSize(148, 208));
        auto* rows = dynamic_cast<PathRowDelegate*>(f3.List1->itemDelegate());
        QVERIFY(rows);
        const QModelIndex index = f3.model()->index(0, 0);
        // Rebuilds by hand what the view passes to its delegate. The metrics must come from the
        // list's font, because the shortening and the width check below both measure with them.
        QStyleOptionViewItem option;
        option.initFrom(f3.List1->viewport());
        option.widget = f3.List1;
        option.rect = f3.List1->visualRect(index);
        option.font = f3.List1->font();
        option.fontMetrics = QFontMetrics(option.font);
        const QString shown = rows->shownText(option, index);
        QVERIFY2(shown.endsWith(name), qPrintable(shown));
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        // The 2 stands for the ellipsis and one more character. For \"/sea 2004.avi\", 13
        // characters long, the row needs at least 16: \"/…/sea 2004.avi\" has 15 and fails,
        // \"/ho…/sea 2004.avi\" has 17 and passes.
        QVERIFY2(shown.size() > name.size() + 2 &&
                     path.startsWith(shown.left(shown.indexOf(QChar(0x2026)))),
                 qPrintable(shown)); // some of the path's start
        // It fits into what the window shows of the row.
        const int windowRight = f3.List1->viewport()->mapFrom(&f3, QPoint(f3.width(), 0)).x();
        // Measured against the window's edge and not the row's, since a row may reach further
        // right than the window shows.
        QVERIFY(option.rect.left() + option.fontMetrics.horizontalAdvance(shown) < windowRight);
        // Read out and handed on whole.
        QCOMPARE(f3.model()->data(index, Qt::DisplayRole).toString(), path);
        QAccessibleInterface* list = accessible(f3.List1);
        QVERIFY(list && list->childCount() >= 1);
        // Shortening belongs to the painting alone; a screen reader still gets the full path.
        QCOMPARE(list->child(0)->text(QAccessible::Name), path);
    }

    // The tooltip came only while the playlist window was the active one, which it seldom
    // is: the user works in the main window.
    void playlistTooltipWhileAnotherWindowIsActive() {
        Form1& f1 = h->form1();
        Form3& f3 = h->form3();
        const QString path = QStringLiteral("/home/user/videos/holiday at the sea 2004.avi");
        h->fillPlaylist({path});
        f1.show();
        f3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        f1.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f1));
        // The precondition of the whole test: with the playlist window active, the tooltip would
        // prove nothing.
        QVERIFY(!f3.isActiveWindow());
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        const QPoint at = f3.List1->visualRect(f3.model()->index(0, 0)).center();
        // The first move places the pointer 3 px aside, so the second is a real movement on the
        // row. Qt then starts its own hover delay, hence the long wait below.
        QTest::mouseMove(f3.List1->viewport(), at - QPoint(3, 0));
        QTest::mouseMove(f3.List1->viewport(), at);
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        QCOMPARE(QToolTip::text(), path);
    }

    // An option that was not chosen showed a dark green ring on green. Each mark must
    // stand out from the window's green as non-text contrast asks (3:1), and a chosen
    // mark from an unchosen one, while the window keeps its colours.
    void searchOptionMarksStandOut() {
        h->trigger(QStringLiteral("findfile"));
        Form4& f4 = *h->forms->loadedForm4();
        f4.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f4));
        const QColor green(0, 128, 0);
        QCOMPARE(f4.palette().color(QPalette::Window), green);
        const QList<QRadioButton*> options = f4.Frame1->findChildren<QRadioButton*>();
        // A search that found no buttons would skip the loop and pass.
        QCOMPARE(options.size(), 7);
        for (QRadioButton* b : options) {
            QCOMPARE(b->palette().color(QPalette::Window), green);
            QCOMPARE(b->palette().color(QPalette::WindowText), QColor(255, 255, 255));
            QStyleOptionButton o;
            o.initFrom(b);
            // Limits the measurement to the mark itself; the white label beside it would otherwise
            // supply the contrast.
            const QRect mark = b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &o, b);
            const auto strongest = [&](const QImage& img, const QColor& against) {
                // One is the ratio of two equal colours, the lowest possible, so a mark that
                // blends in completely reports 1.
                double best = 1;
                for (int y = mark.top(); y <= mark.bottom(); ++y)
                    for (int x = mark.left(); x <= mark.right(); ++x)
                        best = std::max(best, contrast(img.pixelColor(x, y), against));
                return best;
            };
            b->setChecked(false);
            const QImage off = b->grab().toImage();
            QVERIFY2(strongest(off, green) >= 3, qPrintable(b->objectName()));
            // The chosen mark is compared with this colour from the middle and not with the
            // window's green, because a dot can differ from the green and still vanish in the
            // mark's fill.
            const QColor fill = off.pixelColor(mark.center());
            b->setChecked(true);
            const QImage on = b->grab().toImage();
            QVERIFY2(strongest(on, fill) >= 3, qPrintable(b->objectName()));
        }
    }

    // Qt added the pattern again: "播放清单(*.mvk) (*.mvk)".
    void dialogsShowEachFilterOnce_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        // The kinds travel as int, which Qt Test can store in a column without registering the
        // enum, and the test casts them back.
        const int open = int(DialogRequest::Kind::Open), save = int(DialogRequest::Kind::Save);
        // The part before the bar is what the user reads and the part after it is the pattern. The
        // box should show the first part unchanged, since it already names the pattern.
        QTest::newRow("open files") << "全部文件(*.*)|*.*" << open << "全部文件(*.*)";
        QTest::newRow("open playlist") << "播放清单(*.mvk)|*.mvk" << open << "播放清单(*.mvk)";
        QTest::newRow("save playlist, search save")
            << "播放列表（*.mvk）|*.mvk" << save << "播放列表（*.mvk）";
    }
    void dialogsShowEachFilterOnce() {
        QFETCH(QString, filter);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        QCOMPARE(shownFilter(filter, DialogRequest::Kind(kind)), shown);
    }

    void everyWindowIsAnnouncedWithItsCaption() {
        h->form1().show();
        h->trigger(QStringLiteral("hhelp"));
        h->trigger(QStringLiteral("findfile"));
        // The test owns the viewer, which goes away at the end of this slot, before cleanup()
        // destroys the harness whose message service it was given.
        std::unique_ptr<HelpViewer> help(
            HelpViewer::open(qEnvironmentVariable("KES_PROGRAM_DIR") + "/help.chm", *h->messages));
        QVERIFY(help);
        // Two of these pointers come from windows the commands above had to load, so the loop
        // checks for null before using them.
        const QList<QWidget*> windows = {&h->form1(), h->forms->loadedForm2(), &h->form3(),
                                         h->forms->loadedForm4(), help.get()};
        for (QWidget* w : windows) {
            QVERIFY(w);
            QAccessibleInterface* a = accessible(w);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Window);
            QVERIFY(!w->windowTitle().isEmpty());
            QCOMPARE(a->text(QAccessible::Name), w->windowTitle());
        }
    }

    void controlsReadOutWhatTheyShow() {
        h->fillPlaylist({QStringLiteral("/a.rm"), QStringLiteral("/b.rm")});
        h->form3().appendEntry(QStringLiteral("/c.rm"));
        h->form3().appendResultLine();
        QAccessibleInterface* numbers = accessible(h->form3().Label1);
        QCOMPARE(numbers->role(), QAccessible::StaticText);
        // The two filled entries are numbered and the appended search result is marked \">.\", one
        // line per row.
        QCOMPARE(numbers->text(QAccessible::Name), QStringLiteral("1.\n2.\n>."));

        h->trigger(QStringLiteral("findfile"));
        Form4& f4 = *h->forms->loadedForm4();
        QCOMPARE(accessible(f4.Frame2)->text(QAccessible::Name), QStringLiteral("驱动器选择"));
        QCOMPARE(accessible(f4.Frame1)->text(QAccessible::Name), QStringLiteral("搜索类型"));

        Slider* slider = h->form1().Slider1;
        slider->setMax(100);
        slider->setMin(1);
        // A value away from both ends of the range, so that reading out a limit by mistake would
        // show.
        slider->setValue(42);
        QAccessibleInterface* a = accessible(slider);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("播放位置"));
        QVERIFY(a->valueInterface());
        QCOMPARE(a->valueInterface()->currentValue().toInt(), 42);
    }

    // Only a mouse click ran an option's handler: chosen by keyboard, the option showed
    // selected but the search used the old pattern.
    void patternChosenByKeyboardTakesEffect() {
        h->trigger(QStringLiteral("findfile"));
        Form4& f4 = *h->forms->loadedForm4();
        QVERIFY(QTest::qWaitForWindowExposed(&f4));
        f4.Option1->setFocus();
        // Each Down moves both focus and choice by one, so the key goes to whichever option has
        // the focus now. Four presses lead from Option1 to Option5.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(f4.Option5->isChecked());
        QCOMPARE(f4.File1Pattern(), QStringLiteral("*.wmv"));

        auto fake = std::make_unique<FakeFolders>();
        fake->folder(QStringLiteral("/m/"), {QStringLiteral("a.rm"), QStringLiteral("b.wmv")});
        f4.setFolderSource(std::move(fake));
        f4.Drive1->setEntries({driveEntry(QStringLiteral("/m"), {})}, 0);
        f4.CommandButton1_Click();
        QCOMPARE(f4.resultCount(), 1);
        // The count alone would not do: a pattern for .rm files also finds exactly one file here,
        // a.rm.
        QCOMPARE(f4.result(0), QStringLiteral("/m/b.wmv"));
    }

    void enterPlaysTheChosenEntry_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterPlaysTheChosenEntry() {
        QFETCH(int, key);
        h->form1().show();
        Form3& f3 = h->form3();
        h->fillPlaylist({QStringLiteral("/v/a.rm"), QStringLiteral("/v/b.rm")});
        f3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f3));
        // The keys go to the playlist window, not to the main window's own key table.
        f3.activateWindow();
        // Activation arrives from the window system later, so it is waited for before the list
        // takes the focus.
        QTRY_COMPARE(QApplication::activeWindow(), &f3);
        f3.List1->setFocus();
        // Regression: the main window's ↓ (60 s back) took the key from the list.
        QTest::keyClick(f3.List1, Qt::Key_Down);
        QTest::keyClick(f3.List1, Qt::Key_Down);
        // The first Down lands on row 0 and the second on row 1, which is /v/b.rm.
        QCOMPARE(f3.ListIndex(), 1);
        // Drops what the setup caused, so the list compared below holds the calls made by Enter
        // alone.
        h->engine->clearCalls();
        QTest::keyClick(f3.List1, Qt::Key(key));
        // The order counts as well: the path has to be set before Start.
        QCOMPARE(h->engine->calls(),
                 (QStringList{QStringLiteral("MediaPath=/v/b.rm"), QStringLiteral("ReplaySwitch=0"),
                              QStringLiteral("Start")}));
    }

    // Without a window manager nothing gave the keyboard back after a box closed, and
    // the main window's Ctrl shortcuts did nothing.
    void keyboardReturnsToTheWindowAfterABox() {
        Form1& f1 = h->form1();
        f1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f1));
        // A second visible window gives the focus somewhere wrong to go when the box closes.
        h->form3().show();
        QVERIFY(QTest::qWaitForWindowExposed(&h->form3()));
        f1.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &f1);
        // show() blocks until the box is closed, so the timer that accepts it must be set
        // beforehand.
        QTimer::singleShot(50, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->accept();
        });
        QtMessageBoxService().show(QStringLiteral("正文"), QStringLiteral("标题"), MsgIcon::None);
        QTRY_COMPARE(QApplication::activeWindow(), &f1);
    }
};

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestLook)
#include "test_look.moc"
