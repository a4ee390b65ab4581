/*
 * Checks the about window that the hhelp command opens: its layout, colours and texts, and how it
 * closes, reopens and follows the main window. Before each test a new Harness is built and its
 * main window shown; openAbout then triggers the command and hands back the form that the harness
 * reports as loaded. Closing is judged in two steps: the harness must stop reporting the form at
 * once, and the object itself must be gone once the pending deletions are flushed.
 */
#include "TestSupport.h"
#include "commands/Form2.h"
#include "shared/AlwaysOnTop.h"
#include "shared/Controls.h"
#include "shared/Numeric.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

using namespace kes;
using kes::test::Harness;

namespace {
// Converts each of the four values on its own, at 15 twips to a pixel: twips(120, 0, 4455, 3735)
// gives a rectangle at 8, 0 that is 297 wide and 249 high.
QRect twips(int l, int t, int w, int h) {
    return QRect(twipsToPixels(l), twipsToPixels(t), twipsToPixels(w), twipsToPixels(h));
}
// Asks the widget for its background role first, so the same check works whichever palette entry a
// control paints its background with.
QColor back(QWidget* w) {
    return w->palette().color(w->backgroundRole());
}
} // namespace

class TestForm2 : public QObject {
    Q_OBJECT
    std::unique_ptr<Harness> h;

    // Dereferences the loaded form without a check, so the command must have loaded it by the time
    // trigger returns. The reference is valid only until the form is closed and its deletion runs.
    Form2& openAbout() {
        h->trigger("hhelp");
        return *h->forms->loadedForm2();
    }

  private slots:
    void init() {
        // Qt Test calls init before every test function and again for every data row, so no row
        // sees a form opened by an earlier one.
        h = std::make_unique<Harness>();
        h->form1().show();
    }
    void cleanup() { h.reset(); }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text"); // invalid: not checked
        const QColor green(0, 128, 0);
        // Places are relative to the parent named in the second column, as QWidget::geometry
        // reports them, so a control inside Frame1 is measured from the frame's corner and not
        // from the form's.
        QTest::newRow("Frame1") << "Frame1"
                                << "Form2" << twips(120, 0, 4455, 3735) << green << QColor();
        QTest::newRow("Picture2") << "Picture2"
                                  << "Frame1" << twips(360, 360, 735, 615) << green << QColor();
        QTest::newRow("Label4") << "Label4"
                                << "Frame1" << twips(1080, 360, 2535, 255) << green
                                << QColor(255, 255, 192);
        QTest::newRow("Label5") << "Label5"
                                << "Frame1" << twips(1800, 720, 2415, 255) << green
                                << QColor(255, 255, 255);
        QTest::newRow("Text1") << "Text1"
                               << "Frame1" << twips(240, 1080, 3975, 1575) << QColor(192, 255, 192)
                               << QColor();
        QTest::newRow("Label1") << "Label1"
                                << "Frame1" << twips(240, 2760, 3015, 255) << green
                                << QColor(255, 255, 128);
        QTest::newRow("Text2") << "Text2"
                               << "Frame1" << twips(240, 3000, 3975, 270) << green
                               << QColor(255, 255, 0);
        QTest::newRow("Label2") << "Label2"
                                << "Frame1" << twips(2400, 3360, 1815, 255) << green
                                << QColor(255, 255, 255);
        // An invalid background makes controls skip both the colour and the fill check for this
        // row; only parent and place are compared.
        QTest::newRow("Picture1") << "Picture1"
                                  << "Form2" << twips(1680, 3840, 1268, 430) << QColor()
                                  << QColor();
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        Form2& f2 = openAbout();
        // The search by name goes through all levels of children, so finding the control says
        // nothing about where it hangs; the parent is therefore compared separately.
        auto* w = f2.findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), place);
        if (background.isValid()) {
            QCOMPARE(back(w), background);
            // A child widget does not paint its palette background by itself unless this flag is
            // set, so a matching palette colour alone would not prove that the colour is visible.
            QVERIFY(w->autoFillBackground());
        }
        if (text.isValid()) QCOMPARE(w->palette().color(w->foregroundRole()), text);
    }

    void windowAndTexts() {
        Form2& f2 = openAbout();
        QCOMPARE(f2.windowTitle(), QString("关于..."));
        QCOMPARE(back(&f2), QColor(0, 128, 0));
        QCOMPARE(f2.size(), QSize(twipsToPixels(4695), twipsToPixels(4350)));
        QCOMPARE(f2.pos(), QPoint(140, 140)); // 2100, 2100 twips
        QVERIFY(!f2.windowIcon().isNull());
        const Qt::WindowFlags flags = f2.windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(isAlwaysOnTop(&f2));
        QVERIFY(f2.parentWidget() == nullptr); // no owner window

        QCOMPARE(f2.Label4->text(), QString("dirodeze2004"));
        QCOMPARE(f2.Label4->font().families().value(0), QString("宋体"));
        QCOMPARE(f2.Label4->font().pointSize(), 12);
        QCOMPARE(f2.Label5->text(), QString("-基于MediaPlayer播放技术"));
        QCOMPARE(f2.Picture2->pixmap().size(), QSize(32, 32));
        QCOMPARE(f2.Picture2->frameShape(), QFrame::NoFrame);

        // The welcome text separates its lines with carriage return and newline, while toPlainText
        // returns plain newlines. Splitting here and joining with a newline below brings both to
        // the same form.
        const QStringList lines = Form2::welcomeText().split("\r\n");
        QCOMPARE(lines.first(), QString("欢迎您使用－Kestrunedirodeze"));
        QCOMPARE(lines.last(), QString("2003.12.20"));
        // Matches a newline at the very start or after anything but a carriage return, so a single
        // bare newline in the text fails the test.
        QVERIFY(!Form2::welcomeText().contains(QRegularExpression("(^|[^\\r])\\n")));
        QCOMPARE(f2.Text1->toPlainText(), lines.join('\n'));
        QVERIFY(f2.Text1->isReadOnly());
        // Read-only text must still be selectable with the keyboard, so that it can be copied
        // without a mouse.
        QVERIFY(f2.Text1->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        QCOMPARE(f2.Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

        QVERIFY(f2.Text2->isReadOnly());
        const QString support = f2.Text2->text();
        QVERIFY(support.startsWith("技术支持:"));
        // Cuts off the label by its own length, so that only the address after the colon is parsed
        // as a URL.
        const QUrl page(support.mid(QString("技术支持:").size()));
        QVERIFY(page.isValid());
        QVERIFY(page.scheme() == "https" || page.scheme() == "http");
        QVERIFY(page.host() == "www.example.com" || page.host() == "example.com" ||
                page.host() == "www.example.org" || page.host() == "example.org");
        QVERIFY(!f2.Label1->text().isEmpty());
        QVERIFY(!f2.Label2->text().isEmpty());
        // Short lines must fit their labels: a label cuts what does not fit.
        for (QLabel* l : {f2.Label1, f2.Label2, f2.Label4, f2.Label5})
            QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->width(),
                     qPrintable(l->objectName()));
    }

    void theButton() {
        Form2& f2 = openAbout();
        QPushButton* b = f2.CommandButton1;
        QCOMPARE(b->text(), QString("确定"));
        QCOMPARE(b->parentWidget(), f2.Picture1);
        // The button starts at the top left of the picture's contents rectangle, which lies inside
        // any frame the picture has. Only the size is taken from twips: 1215 by 375 gives 81 by 25
        // pixels.
        QCOMPARE(b->geometry(),
                 QRect(f2.Picture1->contentsRect().topLeft(), twips(0, 0, 1215, 375).size()));
        QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
        QCOMPARE(b->palette().color(QPalette::Button), QColor(0, 128, 0));
        QVERIFY(!b->icon().isNull());
        const QImage picture = okButtonImage();
        QCOMPARE(picture.size(), QSize(32, 32));
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        // An 8-bit indexed image may hold up to 256 colours; this one must keep to a table of 16
        // or fewer.
        QVERIFY(picture.colorCount() <= 16);
    }

    void aboutTwiceGivesOneWindow() {
        Form2& first = openAbout();
        QVERIFY(first.isVisible());
        Form2& second = openAbout();
        QCOMPARE(&second, &first);
        int aboutWindows = 0;
        // The list of top-level widgets includes hidden ones too, so a second form that was
        // created but not shown would also be counted.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<Form2*>(w)) ++aboutWindows;
        QCOMPARE(aboutWindows, 1);
    }

    void buttonClosesAndAboutReopensAtItsPlace() {
        Form2& f2 = openAbout();
        const QRect initial = f2.geometry();
        // Moves and resizes the form before closing it, so that the comparison after reopening can
        // tell a form at its initial place from one that remembered its last place.
        f2.move(300, 260);
        f2.resize(500, 400);
        QTest::mouseClick(f2.CommandButton1, Qt::LeftButton);
        QVERIFY(!h->forms->loadedForm2());
        // Runs the deferred deletions now, so the old form is gone before the next one is opened.
        Harness::flushDeletes();
        Form2& again = openAbout();
        QCOMPARE(again.geometry(), initial);
        QVERIFY(isAlwaysOnTop(&again));
    }

    void closeBoxUnloads() {
        // QPointer turns null when its object is destroyed, which lets the last check tell a
        // deleted form from one that was merely hidden.
        QPointer<Form2> f2 = &openAbout();
        f2->close();
        QVERIFY(!h->forms->loadedForm2());
        Harness::flushDeletes();
        QVERIFY(!f2);
    }

    void resizingMovesNothing() {
        Form2& f2 = openAbout();
        QHash<QWidget*, QRect> before;
        for (QWidget* w : f2.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            before.insert(w, w->geometry());
        // The direct children of the form are its two containers, so the controls inside Frame1
        // have to be recorded separately.
        for (QWidget* w : f2.Frame1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            before.insert(w, w->geometry());
        f2.resize(f2.width() + 200, f2.height() + 150);
        // Lets pending layout and resize events run first; a control that moves in response to
        // them would otherwise be compared too early.
        QCoreApplication::processEvents();
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
        // Far smaller than the contents, since Frame1 alone is 297 pixels wide: controls must be
        // cut off rather than squeezed or shifted.
        f2.resize(100, 80);
        QCoreApplication::processEvents();
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
    }

    void closesWithTheMainWindow() {
        QPointer<Form2> f2 = &openAbout();
        // The about form has no owner window, so Qt's parent and child rules do not close it; the
        // main window's own closing has to unload it.
        h->form1().close();
        QVERIFY(!h->forms->loadedForm2());
        Harness::flushDeletes();
        QVERIFY(!f2);
    }
};

QTEST_MAIN(TestForm2)
#include "test_form2.moc"
