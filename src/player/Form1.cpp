/*
 * Builds the main window from placed controls and a table of menu rows, then passes its events on
 * to the engine, the playlist window and the player. Construction runs controls, menus, player,
 * because the player is handed the window with both in place and the final size needs the menu
 * bar's height. After that the refresh tick and the engine's end-of-item call both lead to
 * Player::advance, while opening files fills the playlist first and starts playback last. Closing
 * stops both timers before the window reports itself unloaded.
 */
#include "player/Form1.h"

#include "player/Player.h"
#include "player/SeekPreview.h"
#include "player/openfile.h"
#include "playlist/Form3.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/Guard.h"
#include "shared/MessageBox.h"
#include "shared/Numeric.h"
#include "shared/Pictures.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStringBuilder>
#include <QTimer>

namespace kes {

namespace {

// One menu entry. A submenu row must stand before the rows that name it as their parent, since
// buildMenus looks parents up among the menus already made. The checked flag counts only for names
// listed in carriesCheckMark, and enabled is applied to plain items, not to submenus or
// separators.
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
    // To start ticked, an item needs its name here and the checked flag in its row: soundmid has
    // both, while soundbig starts unticked but can be ticked later.
    static const QStringList names = {"hf",        "hf1",      "hf2",       "hf3",
                                      "soundbig",  "soundmid", "soundxiao", "soundliti",
                                      "soundleft", "soundri",  "xifu",      "playlist"};
    return names.contains(name);
}

} // namespace

Form1::Form1(std::unique_ptr<MediaEngine> engine, std::shared_ptr<DialogBackend> dialogs,
             std::shared_ptr<MessageBoxService> messages, WindowRef<Form3> playlist)
    : mp1(std::move(engine)), m_messages(std::move(messages)), m_playlist(std::move(playlist)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Kestrunedirodeze2004版"));
    setWindowIcon(programIcon());
    setAcceptDrops(true);
    Cd1 = std::make_unique<CommonDialog>(std::move(dialogs));
    buildControls();
    buildMenus();
    // Timer1 is already running, but its tick, which uses m_player, can only come from the event
    // loop, after the constructor has returned.
    m_player = std::make_unique<Player>(*this, m_playlist, *m_messages);
    // The tick's advance, run at once when the engine tells of the end.
    mp1->setItemEndedHandler(
        [this] { runGuarded("Timer1_Timer", [this] { m_player->advance(); }); });
    // Client area 5925 x 3690 twips at 2100, 2385; the menu bar comes on top of it.
    resize(twipsToPixels(5925), twipsToPixels(3690) + menuBar()->sizeHint().height());
    move(twipsToPixels(2100), twipsToPixels(2385));
}

// m_player is declared after mp1 and so is destroyed before it. The handler calls m_player, so it
// is taken off first; otherwise an engine reporting an end during its own teardown would reach a
// player that is gone.
Form1::~Form1() {
    if (mp1) mp1->setItemEndedHandler({});
}

void Form1::buildControls() {
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setColours(m_client, bgr(0x008000), Qt::black);
    setCentralWidget(m_client);

    // Created first so that it lies under the logo, the slider and the status line.
    mp1->createSurface(m_client);

    Picture1 = new QLabel(m_client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    setColours(Picture1, bgr(0x000000), Qt::black);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setPixmap(QPixmap::fromImage(logoImage()));
    // Holds only until the tick, which centres the logo across the window and sets it 400 twips
    // above the middle.
    placeTwips(Picture1, 0, -360, 3495, 2655);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(200);

    Slider1 = new Slider(m_client);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setAccessibleName(QStringLiteral("播放位置"));
    // A starting place only: 4080 twips lies below the 3690 twips of client height the constructor
    // asks for, and Form_Resize brings the slider up to the bottom row.
    placeTwips(Slider1, 2640, 4080, 2535, 255);
    Slider1->setToolTipText(QStringLiteral("拖动滑块改变播放位置"));
    connectGuarded(Slider1, &Slider::Scroll, this, "Slider1_Scroll", [this] { Slider1_Scroll(); });
    m_preview = new SeekPreview(Slider1, *mp1, this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connectGuarded(Timer1, &QTimer::timeout, this, "Timer1_Timer", [this] { Timer1_Timer(); });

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
        // Null stands for the menu bar, which only a submenu row can use. Plain items and
        // separators are added through this pointer, so they must name an earlier submenu:
        // playlist2 is stored before playlistmr looks it up.
        QMenu* parent = under.isEmpty() ? nullptr : m_menus.value(under);
        QAction* action = nullptr;
        if (row.submenu) {
            QMenu* m = parent ? parent->addMenu(QString::fromUtf8(row.caption))
                              : menuBar()->addMenu(QString::fromUtf8(row.caption));
            m->setObjectName(name);
            m_menus.insert(name, m);
            // Stored like the other actions, so item() finds a submenu by name too.
            action = m->menuAction();
        } else if (QString::fromUtf8(row.caption) == QLatin1String("-")) {
            action = parent->addSeparator();
        } else {
            action = parent->addAction(QString::fromUtf8(row.caption));
            if (*row.shortcut) {
                action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            // Checkable is set first, as an action shows a check only when it is checkable. Qt
            // then flips the mark itself on each trigger, before the triggered signal goes out.
            action->setCheckable(carriesCheckMark(name));
            action->setChecked(row.checked);
            action->setEnabled(row.enabled);
        }
        action->setObjectName(name);
        m_items.insert(name, action);
    }
    connectGuarded(item(QStringLiteral("open")), &QAction::triggered, this, "open_Click",
                   [this] { open_Click(); });
}

// Null for an unknown name. checked() and setChecked() use the result without a test, so they need
// a name from the menu table.
QAction* Form1::item(const QString& name) const {
    return m_items.value(name);
}
QMenu* Form1::menu(const QString& name) const {
    return m_menus.value(name);
}
bool Form1::checked(const QString& name) const {
    return item(name)->isChecked();
}
// Emits toggled on a change but not triggered, so setting a mark from code does not run the item's
// command.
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
    m_playlist().show();
}

void Form1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

// unloaded goes out last because its listeners forget the window; by then the timers are stopped
// and the event is accepted.
void Form1::closeEvent(QCloseEvent* e) {
    Form_Unload();
    e->accept();
    emit unloaded();
}

void Form1::Form_Unload() {
    emit unloading();
    Timer1->stop();
    Timer2->stop();
}

void Form1::ShowLogo() {
    Picture1->setVisible(true);
}

// The playlist is emptied before the dialog opens, so when a later step fails the old entries are
// already gone and nothing new is played.
void Form1::open_Click() {
    // Steps 1 to 6 in recovery mode: the first failure shows the logo and ends the command.
    try {
        m_playlist().clearPlaylist();
        Cd1->CancelError = true;
        Cd1->MaxFileSize = 32767;
        Cd1->Flags = 1573380;
        Cd1->DialogTitle = QStringLiteral("选择文件");
        Cd1->Filter = QStringLiteral("全部文件(*.*)|*.*");
        Cd1->ShowOpen();
        const FileSelection sel = SplitSelection(Cd1->FileName, Cd1->Folder(), *m_messages);
        Cd1->FileName = QString();
        // Names is read from index 1 to Count, so it must hold Count + 1 entries: two files use
        // entries 1 and 2. Folder and name are joined as they stand, so the folder has to end in
        // its own separator.
        const int count = narrowToInt16(sel.Count);
        QStringList paths;
        paths.reserve(count);
        // Each path in one allocation: QString % QString would copy the folder, then grow.
        for (int i = 1; i <= count; ++i)
            paths << QString(sel.Folder % QStringView(sel.Names.at(i)));
        m_playlist().appendNumbered(paths, 1);
    } catch (const StepFailed& failure) {
        logFailedStep(failure);
        ShowLogo();
        return;
    }
    // Outside the try block, so a failure while starting playback does not bring up the logo here.
    m_player->playOpenedFiles();
}

// The range is refreshed before the seek. The maximum is the length plus 3 because the tick shows
// the position plus 2: a 90 second clip gets 93, and its end, shown as 92, still fits.
void Form1::Slider1_Scroll() {
    // The handler has no failure handling of its own; a refused step is skipped.
    skipStep([&] { Slider1->setMax(roundToInt32(mp1->ClipLength() + 3)); });
    skipStep([&] { Slider1->setMin(1); });
    skipStep([&] { mp1->setPosition(double(Slider1->Value())); });
}

} // namespace kes
