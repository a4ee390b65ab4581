/*
 * Checks the help feature from the archive up to the window: ChmArchive reads the built help file,
 * parseSitemap turns contents markup into entries with depths, and HelpViewer shows pages, links
 * and history. The window tests first copy the built file into the harness's program folder, then
 * open the viewer through the menu command or F1. Without a readable file there, the command must
 * end in a message box and no viewer.
 */
#include "TestSupport.h"
#include "commands/ChmArchive.h"
#include "commands/HelpViewer.h"
#include "commands/PlayerCommands.h"
#include "shared/Controls.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

using namespace kes;
using kes::test::Harness;

namespace {

// The help file this build compiled into the program's folder.
QString builtHelpFile() {
    // The folder comes from the environment, so KES_PROGRAM_DIR must be set when the test runs;
    // unset, it reads as empty and the path becomes /help.chm.
    return qEnvironmentVariable("KES_PROGRAM_DIR") + "/help.chm";
}

// Where the browser shows the link to href, in viewport coordinates.
QPoint linkPoint(QTextBrowser* b, const QString& href) {
    // Walks the text fragments of each block, since a link is not an object of its own but a run
    // of characters whose format carries the href.
    for (QTextBlock block = b->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().anchorHref() == href) {
                QTextCursor c(b->document());
                // One character into the link, so the cursor rectangle lies between its first two
                // letters and a click there hits the link and not the text before it.
                c.setPosition(f.position() + 1);
                return b->cursorRect(c).center();
            }
        }
    // No link has this href; callers test for a negative x before clicking.
    return {-1, -1};
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

    // Must run before the help is opened. QFile::copy does not overwrite, so it also needs a
    // program folder that has no help.chm yet, as a new harness gives.
    void installHelpFile() {
        QVERIFY(QFile::copy(builtHelpFile(), h->programDir.filePath("help.chm")));
    }
    HelpViewer* openByMenu() {
        h->trigger("helptxt");
        // The menu command only posts the keystroke. Sending the events posted to the main window
        // handles it at once, so the viewer can be read on the next line; it is null when no help
        // could be opened.
        QCoreApplication::sendPostedEvents(&h->form1(), 0); // the queued F1 keystroke
        return playerCommands(h->form1())->helpViewer();
    }

  private slots:
    void init() {
        h = std::make_unique<Harness>();
        h->form1().show();
    }
    void cleanup() { h.reset(); }

    void theBuildsHelpFile() {
        auto chm = ChmArchive::open(builtHelpFile());
        QVERIFY2(chm, qPrintable(builtHelpFile()));
        QCOMPARE(chm->title(), QString("Kestrunedirodeze 使用手册"));
        QCOMPARE(chm->defaultTopic(), QString("/index.html"));
        const QList<ContentsEntry> toc = chm->contents();
        QVERIFY(toc.size() >= 8);
        QCOMPARE(toc.first().local, QString("index.html"));
        // Looks for a second-level entry that keeps its anchor, which shows that both nesting and
        // the part after the # survive reading.
        QVERIFY(std::any_of(toc.begin(), toc.end(), [](const ContentsEntry& e) {
            return e.depth == 1 && e.local == "sound.html#balance";
        }));
        // Every page, picture and link target the pages name is in the file.
        const QRegularExpression ref(R"re((?:href|src)="([^"#:]+)(#[^"]*)?")re");
        int pages = 0, images = 0;
        for (const QString& f : chm->files()) {
            if (!f.endsWith(".html")) continue;
            ++pages;
            const QString html = QString::fromUtf8(*chm->read(f));
            QVERIFY2(html.contains("<title>"), qPrintable(f));
            // The first group stops at a # and refuses a colon: sound.html#balance yields
            // sound.html, while a link with a scheme or a bare #anchor does not match and is
            // skipped.
            for (auto it = ref.globalMatch(html); it.hasNext();) {
                const QString target = it.next().captured(1);
                // The comparison adds 1 for a picture and 0 for anything else.
                images += target.endsWith(".png");
                QVERIFY2(chm->contains(target), qPrintable(f + " -> " + target));
            }
        }
        QVERIFY(pages >= 8);
        QVERIFY(images >= 1);
        // Asking for a page that is absent gives an empty result rather than an empty page.
        QVERIFY(!chm->read("/no-such-page.html"));
    }

    void notAHelpFile() {
        const QString fake = h->programDir.filePath("fake.chm");
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The name ends in .chm but the content does not, so opening has to judge the file by its
        // data.
        f.write("<html>not compiled</html>");
        f.close();
        QVERIFY(!ChmArchive::open(fake));
        QVERIFY(!ChmArchive::open(h->programDir.filePath("missing.chm")));
        QVERIFY(!ChmArchive::open(h->programDir.path())); // a folder
    }

    void sitemap() {
        // Mixes the spellings the parser must accept: upper and lower case tags, single, double
        // and missing quotes, Local before Name, an escaped ampersand and non-Latin text.
        const QByteArray hhc = R"(<UL>
<LI><OBJECT type="text/sitemap"><param name="Name" value="A &amp; B"><param name="Local" value="a.html"></OBJECT>
<UL><LI><object TYPE='text/sitemap'><PARAM NAME=Local VALUE=b.html><param name="Name" value="B"></object></UL>
<LI><OBJECT type="text/sitemap"><param name="Name" value="标题"></OBJECT>
</UL>)";
        const QList<ContentsEntry> toc = parseSitemap(hhc);
        QCOMPARE(toc.size(), 3);
        QCOMPARE(toc[0].name, QString("A & B"));
        QCOMPARE(toc[0].local, QString("a.html"));
        QCOMPARE(toc[0].depth, 0);
        QCOMPARE(toc[1].name, QString("B"));
        QCOMPARE(toc[1].local, QString("b.html"));
        // Depth counts the lists around an entry, less one: the outer list gives 0 and the list
        // nested in it gives 1.
        QCOMPARE(toc[1].depth, 1);
        QCOMPARE(toc[2].name, QString("标题"));
        // An entry without a Local parameter is kept as a heading with an empty target.
        QCOMPARE(toc[2].local, QString());
        // Back to 0, because the nested list was closed before this entry.
        QCOMPARE(toc[2].depth, 0);
    }

    void helpCommandShowsTheFirstPage() {
        installHelpFile();
        HelpViewer* viewer = openByMenu();
        QCOMPARE(playerCommands(h->form1())->HelpFile(), h->programDir.path() + "/help.chm");
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->windowTitle(), QString("Kestrunedirodeze 使用手册"));
        HelpBrowser* b = viewer->browser();
        QCOMPARE(b->source(), QUrl("chm:/index.html"));
        QCOMPARE(b->documentTitle(), QString("Kestrunedirodeze 使用手册"));
        QVERIFY(b->toPlainText().contains("欢迎使用 Kestrunedirodeze"));
        // The picture comes out of the help file.
        const QVariant logo =
            b->document()->resource(QTextDocument::ImageResource, QUrl("images/logo.png"));
        QCOMPARE(logo.value<QImage>().size(), QSize(240, 90));
        QVERIFY(viewer->contentsTree()->topLevelItemCount() >= 7);
        // With this attribute off, an open help window does not keep the application running after
        // the last main window closes.
        QVERIFY(!viewer->testAttribute(Qt::WA_QuitOnClose));
    }

    void linksContentsAndHistory() {
        installHelpFile();
        HelpViewer* viewer = openByMenu();
        QVERIFY(viewer);
        HelpBrowser* b = viewer->browser();
        // The link point is in viewport coordinates, so the browser is made tall enough to show
        // the link without scrolling.
        b->resize(600, 800);
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        const QPoint at = linkPoint(b, "replay.html");
        QVERIFY(at.x() >= 0);
        // A real click on the viewport goes through the browser's own link handling, unlike the
        // signals emitted directly in other tests.
        QTest::mouseClick(b->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(b->source(), QUrl("chm:/replay.html"));
        QVERIFY(b->toPlainText().contains("回放速度"));
        QCOMPARE(b->document()
                     ->resource(QTextDocument::ImageResource, QUrl("images/replay.png"))
                     .value<QImage>()
                     .size(),
                 QSize(300, 80));
        QVERIFY(b->isBackwardAvailable());
        b->backward();
        QCOMPARE(b->source(), QUrl("chm:/index.html"));

        // A contents entry with an anchor opens its page there.
        QTreeWidget* tree = viewer->contentsTree();
        QList<QTreeWidgetItem*> hits =
            tree->findItems("声道", Qt::MatchExactly | Qt::MatchRecursive);
        // Exactly one match in the whole tree, so taking the first below is unambiguous.
        QCOMPARE(hits.size(), 1);
        // Emits the signal instead of clicking, so the entry need not be expanded or scrolled into
        // view.
        emit tree->itemClicked(hits.first(), 0);
        QCOMPARE(b->source(), QUrl("chm:/sound.html#balance"));
    }

    void nothingOutsideTheHelpFileIsOpened() {
        installHelpFile();
        HelpViewer* viewer = openByMenu();
        QVERIFY(viewer);
        HelpBrowser* b = viewer->browser();
        // Emitting the signal runs the viewer's link handling directly; the source must still be
        // the first page after both links.
        emit b->anchorClicked(QUrl("https://www.example.com/"));
        emit b->anchorClicked(QUrl("file:///etc/passwd"));
        QCOMPARE(b->source(), QUrl("chm:/index.html"));
        // Pages can also name pictures and other resources, which load without a click, so the
        // loader is asked directly and must return nothing.
        QVERIFY(b->loadResource(QTextDocument::ImageResource, QUrl("file:///etc/passwd")).isNull());
        QVERIFY(
            b->loadResource(QTextDocument::HtmlResource, QUrl("chm:/../../etc/passwd")).isNull());
    }

    void helpTwiceGivesOneWindow() {
        installHelpFile();
        HelpViewer* first = openByMenu();
        QVERIFY(first);
        // Leaves the first page, so that the check after the second command can tell whether the
        // viewer really went back.
        first->browser()->setSource(QUrl("chm:/sound.html"));
        HelpViewer* second = openByMenu();
        QCOMPARE(second, first);
        QCOMPARE(second->browser()->source(), QUrl("chm:/index.html")); // back at its first page
        int viewers = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<HelpViewer*>(w) && w->isVisible()) ++viewers;
        QCOMPARE(viewers, 1);
    }

    void f1OnTheMainWindowOpensHelp() {
        installHelpFile();
        // The slider does not use F1, so Qt passes the key on to its parents until the main window
        // handles it. The key is delivered directly, so no posted events need sending here.
        QTest::keyClick(h->form1().Slider1, Qt::Key_F1); // from a control, up to its window
        HelpViewer* viewer = playerCommands(h->form1())->helpViewer();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
    }

    void missingHelpFileIsToldNotCrashed() {
        // No help file was installed for this test, so the command finds none in the program
        // folder.
        QVERIFY(!openByMenu());
        QCOMPARE(h->messages->shown().size(), size_t(1));
        const auto& box = h->messages->shown().front();
        QVERIFY(box.text.contains("help.chm"));
        QCOMPARE(box.title, QString("帮助"));
        QCOMPARE(box.icon, MsgIcon::Critical);
        // A damaged file is reported the same way.
        QFile f(h->programDir.filePath("help.chm"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Has the right name and some size but no valid archive structure.
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY(!openByMenu());
        // The list keeps the earlier message, so the second failure brings the count to two.
        QCOMPARE(h->messages->shown().size(), size_t(2));
    }

    void helpWindowGoesWithTheMainWindow() {
        installHelpFile();
        QPointer<HelpViewer> viewer = openByMenu();
        QVERIFY(viewer);
        h->form1().close();
        // After closing, the viewer may be deleted already or only hidden; both are accepted here,
        // and the check after the flush demands that it is gone.
        QVERIFY(!viewer || !viewer->isVisible());
        Harness::flushDeletes();
        QVERIFY(!viewer);
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
