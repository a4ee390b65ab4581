/*
 * Builds the About window once, in the constructor: a green form with a frame of texts, and below
 * it a button in a small sunken box. The controls are set up with fixed texts and places, and
 * nothing is refreshed later. Form_Load() is a separate step that puts the window on top; the
 * constructor does not call it. The button and the title bar both end in closeEvent(), which emits
 * unloaded() so that a listener knows the window is gone. okButtonImage() stands apart from the
 * class and uses none of its state.
 */
#include "commands/Form2.h"

#include "shared/AlwaysOnTop.h"
#include "shared/Controls.h"
#include "shared/Guard.h"
#include "shared/Numeric.h"
#include "shared/Pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kes {

namespace {

// The parent owns the label. Each caller passes the text colour as a plain number, which is turned
// into a colour here. A caller that needs another alignment or font changes it afterwards, as
// Label4 does.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, unsigned textBgr) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setColours(l, bgr(0x008000), bgr(textBgr));
    return l;
}

// The standard 16-colour palette the button's picture is drawn in.
QList<QRgb> sixteenColours() {
    // A pixel of the converted picture is an index into this list, so the order counts. Both
    // colours that okButtonImage() paints with are here: (0, 128, 0) at index 2 and (255, 255, 0)
    // at index 11.
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

} // namespace

QImage okButtonImage() {
    // Painted in 32-bit colour first, because QPainter cannot draw on an Indexed8 image.
    QImage art(32, 32, QImage::Format_ARGB32);
    art.fill(qRgb(0, 128, 0));
    QPainter p(&art);
    // Smoothed edges would mix green and yellow into shades the palette lacks. Without them just
    // two colours occur, and both convert exactly.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(255, 255, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPoint tick[3] = {{6, 16}, {13, 24}, {26, 8}};
    p.drawPolyline(tick, 3);
    // Painting has to be finished before the pixels are converted.
    p.end();
    return art.convertToFormat(QImage::Format_Indexed8, sixteenColours(), Qt::ThresholdDither);
}

QString Form2::welcomeText() {
    const QStringList lines = {
        QStringLiteral("欢迎您使用－Kestrunedirodeze"),
        QStringLiteral("本播放器的宗旨：操作简单，界面朴素，占用系统资源少，打开就能看。"),
        QStringLiteral("可以播放的格式：RM、RMVB、AVI、DVD、DAT、MPG、MPEG、WMV、ASF 等。"
                       "解码器已随播放器提供，播放 RM、RMVB 无需另行安装 Real 8.0 解码器。"),
        QStringLiteral("2004 版的新功能："),
        QStringLiteral("1. 全新的界面；"),
        QStringLiteral("2. 本地媒体库：常看的文件存成媒体库，一次打开；"),
        QStringLiteral("3. 可以从文件管理器把文件直接拖到主窗口上；"),
        QStringLiteral("4. 精彩回放：三种速度，让画面连续倒退；"),
        QStringLiteral("5. 附带使用手册，按“帮助文档”即可查看。"),
        QStringLiteral("三个测试版中发现的问题已经修正，其中包括："),
        QStringLiteral("播放列表文件的保存和读取、视频文件搜索、播放列表的连续播放、"
                       "音量和声道的切换、播放列表窗口的吸附。"),
        QStringLiteral("感谢所有试用测试版并提出意见的朋友！"),
        QStringLiteral("2003.12.20"),
    };
    // There is no line break after the last line. Neighbouring literals without a comma between
    // them form one line, such as the two parts of the formats entry.
    return lines.join(QStringLiteral("\r\n"));
}

// The window has no parent, so its creator must see to its deletion; the controls are deleted with
// it. Controls inside Frame1 are placed relative to the frame, not to the window.
Form2::Form2() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("关于..."));
    setWindowIcon(programIcon());
    // Resizable, with neither a minimise nor a maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setColours(this, bgr(0x008000), bgr(0x00C000)); // drawing colour (0, 192, 0)

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken); // etched, without a caption
    setColours(Frame1, bgr(0x008000), bgr(0x00C000));
    // 120 + 4455 leaves 120 of the client width of 4695 free, so the margins left and right are
    // equal.
    placeTwips(Frame1, 120, 0, 4455, 3735);

    Picture2 = new QLabel(Frame1);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setColours(Picture2, bgr(0x008000), Qt::black);
    Picture2->setPixmap(programIcon().pixmap(32, 32));
    placeTwips(Picture2, 360, 360, 735, 615);

    Label4 = makeLabel(Frame1, "Label4", QStringLiteral("dirodeze2004"), 0xC0FFFF);
    // This is a copy of the font; the changes take effect only through setFont() below. The
    // families are tried in order, for systems that lack the first.
    QFont song = Label4->font();
    song.setFamilies(
        {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    song.setPointSize(12);
    Label4->setFont(song);
    // The font's line is taller than the label: centred, its glyphs are not cut.
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    placeTwips(Label4, 1080, 360, 2535, 255);

    Label5 = makeLabel(Frame1, "Label5", QStringLiteral("-基于MediaPlayer播放技术"), 0xFFFFFF);
    placeTwips(Label5, 1800, 720, 2415, 255);

    Text1 = new QPlainTextEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    setColours(Text1, bgr(0xC0FFC0), Qt::black);
    Text1->setReadOnly(true);
    // Must follow setReadOnly(), which sets these flags itself and would drop selection by
    // keyboard.
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text1->setPlainText(
        QString(welcomeText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    placeTwips(Text1, 240, 1080, 3975, 1575);

    Label1 = makeLabel(Frame1, "Label1", QStringLiteral("谨以此软件献给它的每一位用户"), 0x80FFFF);
    placeTwips(Label1, 240, 2760, 3015, 255);

    Text2 = new QLineEdit(Frame1);
    Text2->setObjectName(QStringLiteral("Text2"));
    setColours(Text2, bgr(0x008000), bgr(0x00FFFF));
    Text2->setReadOnly(true);
    Text2->setText(QStringLiteral("技术支持:https://www.example.com/kestrunedirodeze/support/"));
    // setText() leaves the cursor at the end, and a text wider than the field would then show its
    // tail instead of its beginning.
    Text2->setCursorPosition(0);
    placeTwips(Text2, 240, 3000, 3975, 270);

    Label2 = makeLabel(Frame1, "Label2", QStringLiteral("本项目全体开发者"), 0xFFFFFF);
    placeTwips(Label2, 2400, 3360, 1815, 255);

    // A picture box with the toolkit's defaults: button face, sunken border.
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    // Takes the application's palette in place of one inherited from the form, so that the button
    // role below gives the ordinary button face.
    Picture1->setPalette(QApplication::palette());
    Picture1->setBackgroundRole(QPalette::Button);
    Picture1->setAutoFillBackground(true);
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setLineWidth(2);
    placeTwips(Picture1, 1680, 3840, 1268, 430);

    CommandButton1 = new QPushButton(QStringLiteral("确定"), Picture1);
    CommandButton1->setObjectName(QStringLiteral("CommandButton1"));
    setColours(CommandButton1, bgr(0x008000), bgr(0xFFFFFF));
    CommandButton1->setIcon(QIcon(QPixmap::fromImage(okButtonImage())));
    CommandButton1->setIconSize(QSize(20, 20)); // the 32-pixel picture, scaled into the button
    placeTwips(CommandButton1, 0, 0, 1215, 375);
    // Moves the button inside the border: with a line width of 2 the contents begin at (2, 2), not
    // at (0, 0). The line width must therefore be set before this.
    CommandButton1->move(Picture1->contentsRect().topLeft());
    connectGuarded(CommandButton1, &QPushButton::clicked, this, "CommandButton1_Click",
                   [this] { CommandButton1_Click(); });

    // Client area 4695 x 4350 twips at 2100, 2100; resizing moves no control.
    resize(twipsToPixels(4695), twipsToPixels(4350));
    move(twipsToPixels(2100), twipsToPixels(2100));
}

void Form2::Form_Load() {
    setAlwaysOnTop(this, true);
}

// Takes the same way out as the title bar's close button, through closeEvent().
void Form2::CommandButton1_Click() {
    close(); // unloads it
}

// Closing is never refused. The signal is emitted while the close is still under way, before Qt
// hides the window, so a slot must not count on it being hidden already.
void Form2::closeEvent(QCloseEvent* e) {
    e->accept();
    emit unloaded();
}

} // namespace kes
