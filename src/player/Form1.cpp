#include "player/Form1.h"

#include "commands/Form2.h"
#include "commands/PlayerCommands.h"
#include "player/openfile.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistCommands.h"
#include "search/SearchCommand.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/Forms.h"
#include "shared/Numeric.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>

namespace kes {

namespace {

struct MenuRow {
    const char* name;
    const char* under; // "" for the menu bar
    const char* caption;
    const char* shortcut;
    bool submenu;
    bool checked;
    bool enabled;
};

// The menu tree in display order; "-" is a separator.
const MenuRow kMenuTree[] = {
    {"file1", "", "文件(&F)", "", true, false, true},
    {"open", "file1", "打开视频文件", "Ctrl+O", false, false, true},
    {"playlist2", "file1", "播放列表", "", true, false, true},
    {"playlistmr", "playlist2", "打开本地媒体库", "", false, false, true},
    {"gg", "playlist2", "-", "", false, false, true},
    {"openlist", "playlist2", "打开播放列表", "Ctrl+U", false, false, true},
    {"savelist", "playlist2", "保存播放列表", "Ctrl+S", false, false, true},
    {"b", "file1", "-", "", false, false, true},
    {"quit", "file1", "退出", "Ctrl+Q", false, false, true},
    {"con", "", "控制(&C)", "", true, false, true},
    {"huifang", "con", "精彩回放", "", true, false, true},
    {"hf", "huifang", "开启/关闭回放功能", "", false, false, true},
    {"f", "huifang", "-", "", false, false, true},
    {"hf1", "huifang", "回放速度1", "", false, false, false},
    {"hf2", "huifang", "回放速度2", "", false, true, false},
    {"hf3", "huifang", "回放速度3", "", false, false, false},
    {"sound", "con", "声音", "", true, false, true},
    {"soundbig", "sound", "\u3000高", "Ctrl+X", false, false, true},
    {"soundmid", "sound", "\u3000中", "Ctrl+Y", false, true, true},
    {"soundxiao", "sound", "\u3000低", "Ctrl+Z", false, false, true},
    {"e", "sound", "-", "", false, false, true},
    {"soundliti", "sound", "立体声", "Ctrl+A", false, true, true},
    {"soundleft", "sound", "左声道", "Ctrl+L", false, false, true},
    {"soundri", "sound", "右声道", "Ctrl+R", false, false, true},
    {"findfile", "con", "视频文件搜索", "Ctrl+F", false, false, true},
    {"d", "con", "-", "", false, false, true},
    {"xifu", "con", "打开/关闭窗口吸附", "", false, true, true},
    {"playlist", "con", "显示/隐藏播放列表", "", false, true, true},
    {"top1", "con", "窗口置于最顶层", "Ctrl+T", false, false, true},
    {"help", "", "帮助(&H)", "", true, false, true},
    {"helptxt", "help", "帮助文档", "", false, false, true},
    {"hhelp", "help", "关于本软件...", "", false, false, true},
};

// Items whose check mark is the state they stand for.
bool carriesCheckMark(const QString& name) {
    static const QStringList names = {"hf",        "hf1",      "hf2",       "hf3",
                                      "soundbig",  "soundmid", "soundxiao", "soundliti",
                                      "soundleft", "soundri",  "xifu",      "playlist"};
    return names.contains(name);
}

} // namespace

QImage logoImage() {
    QImage img(227, 170, QImage::Format_RGB888);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 170);
    g.setColorAt(0, QColor(0, 40, 0));
    g.setColorAt(1, QColor(0, 150, 60));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(224, 255, 224));
    const QPointF play[3] = {{88, 45}, {88, 115}, {146, 80}};
    p.drawPolygon(play, 3);
    p.setPen(QColor(255, 255, 192));
    QFont f = p.font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 125, 227, 30), Qt::AlignCenter, QStringLiteral("Kestrunedirodeze"));
    return img;
}

QIcon programIcon() {
    QPixmap pm(32, 32);
    pm.fill(QColor(0, 128, 0));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(224, 255, 224));
    const QPointF play[3] = {{11, 7}, {11, 25}, {26, 16}};
    p.drawPolygon(play, 3);
    return QIcon(pm);
}

Form1::Form1() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrunedirodeze2004版"));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    buildControls();
    buildMenus();
    installPlayerCommands(*this);
    installPlaylistCommands(*this);
    installSearchCommand(*this);
    // Client area 5925 x 3690 twips at 2100, 2385; the menu bar comes on top of it.
    resize(twipsToPixels(5925), twipsToPixels(3690) + menuBar()->sizeHint().height());
    move(twipsToPixels(2100), twipsToPixels(2385));
}

Form1::~Form1() = default;

void Form1::buildControls() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setColours(m_client, bgr(0x008000), Qt::black);
    setCentralWidget(m_client);

    // Created first so that it lies under the logo, the slider and the status line.
    mp1 = Forms::get().context().makeEngine();
    mp1->createSurface(m_client);

    Picture1 = new QLabel(m_client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    setColours(Picture1, bgr(0x000000), Qt::black);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setPixmap(QPixmap::fromImage(logoImage()));
    placeTwips(Picture1, 0, -360, 3495, 2655);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);

    Slider1 = new Slider(m_client);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    placeTwips(Slider1, 2640, 4080, 2535, 255);
    Slider1->setToolTipText(QStringLiteral("拖动滑块改变播放位置"));
    connect(Slider1, &Slider::Scroll, this, [this] { Slider1_Scroll(); });

    Cd1 = std::make_unique<CommonDialog>(Forms::get().context().dialogs);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    Label1 = new QLabel(m_client);
    Label1->setObjectName(QStringLiteral("Label1"));
    setColours(Label1, QColor(212, 208, 200), bgr(0x808080));
    placeTwips(Label1, 0, 4680, 6255, 255);

    Timer1->start();
}

void Form1::buildMenus() {
    for (const MenuRow& row : kMenuTree) {
        const QString name = QString::fromUtf8(row.name);
        const QString under = QString::fromUtf8(row.under);
        QMenu* parent = under.isEmpty() ? nullptr : m_menus.value(under);
        QAction* action = nullptr;
        if (row.submenu) {
            QMenu* m = parent ? parent->addMenu(QString::fromUtf8(row.caption))
                              : menuBar()->addMenu(QString::fromUtf8(row.caption));
            m->setObjectName(name);
            m_menus.insert(name, m);
            action = m->menuAction();
        } else if (QString::fromUtf8(row.caption) == QLatin1String("-")) {
            action = parent->addSeparator();
        } else {
            action = parent->addAction(QString::fromUtf8(row.caption));
            if (*row.shortcut) {
                action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            action->setCheckable(carriesCheckMark(name));
            action->setChecked(row.checked);
            action->setEnabled(row.enabled);
        }
        action->setObjectName(name);
        m_items.insert(name, action);
    }
    connect(item(QStringLiteral("open")), &QAction::triggered, this, [this] { open_Click(); });
}

QAction* Form1::item(const QString& name) const {
    return m_items.value(name);
}
QMenu* Form1::menu(const QString& name) const {
    return m_menus.value(name);
}
bool Form1::checked(const QString& name) const {
    return item(name)->isChecked();
}
void Form1::setChecked(const QString& name, bool on) {
    item(name)->setChecked(on);
}

float Form1::outerWidth() const {
    return float(pixelsToTwips(frameGeometry().width()));
}
float Form1::outerHeight() const {
    return float(pixelsToTwips(frameGeometry().height()));
}
float Form1::outerLeft() const {
    return float(pixelsToTwips(frameGeometry().x()));
}
float Form1::outerTop() const {
    return float(pixelsToTwips(frameGeometry().y()));
}

void Form1::Form_Load() {
    Forms::get().form3().show();
}

void Form1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

void Form1::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
    Forms::get().release(this);
}

void Form1::Form_Unload() {
    Forms& forms = Forms::get();
    if (forms.loadedForm2()) forms.unload(forms.loadedForm2());
    if (forms.loadedForm3()) forms.unload(forms.loadedForm3());
    Timer1->stop();
    Timer2->stop();
}

void Form1::ShowLogo() {
    Picture1->setVisible(true);
}

void Form1::open_Click() {
    Forms& forms = Forms::get();
    // Steps 1 to 6 in recovery mode: the first failure shows the logo and ends the command.
    try {
        forms.form3().clearPlaylist();
        Cd1->CancelError = true;
        Cd1->MaxFileSize = 32767;
        Cd1->Flags = 1573380;
        Cd1->DialogTitle = QStringLiteral("选择文件");
        Cd1->Filter = QStringLiteral("全部文件(*.*)|*.*");
        Cd1->ShowOpen();
        const FileSelection sel = SplitSelection(Cd1->FileName);
        Cd1->FileName = QString();
        const int count = narrowToInt16(sel.Count);
        Form3& f3 = forms.form3();
        for (int i = 1; i <= count; ++i) {
            f3.appendNumberLine(QString::number(i) + QStringLiteral(".") + QChar(13));
            f3.appendEntry(sel.Folder + sel.Names.at(i));
        }
    } catch (const StepFailed&) {
        ShowLogo();
        return;
    }
    startEntry(0);
}

void Form1::startEntry(int index) {
    Forms& forms = Forms::get();
    // Every failing step is skipped.
    skipStep([&] { forms.form3().setSelected(index, true); });
    skipStep([&] { mp1->setMediaPath(forms.form3().currentEntry()); });
    skipStep([&] { mp1->setReplaySwitch(0); });
    skipStep([&] { mp1->Start(); });
    skipStep([&] { Picture1->setVisible(false); });
    skipStep(
        [&] { Label1->setText(QStringLiteral("节目:...") + rightChars(mp1->MediaPath(), 15)); });
    skipStep([&] { PlaySelected(); });
    skipStep([&] { Slider1->setMax(roundToInt32(mp1->ClipLength())); });
    skipStep([&] { Slider1->setMin(1); });
    skipStep([&] { Slider1->setValue(1); });
}

void Form1::Slider1_Scroll() {
    // The handler has no failure handling of its own; a refused step is skipped.
    skipStep([&] { Slider1->setMax(roundToInt32(mp1->ClipLength() + 3)); });
    skipStep([&] { Slider1->setMin(1); });
    skipStep([&] { mp1->setPosition(double(Slider1->Value())); });
}

} // namespace kes
