/*
 * Turns keys, mouse gestures on the picture and a context menu into calls on the Player, the
 * engine and the fullscreen object. The constructor makes the actions from one table, adds the
 * submenus and watches the picture's widgets through an event filter. What depends on the current
 * file or settings is refilled whenever the menu is about to open, so nothing here needs telling
 * when tracks, chapters or recent files change. The handlers read the state they need at the
 * moment they run.
 */
#include "commands/PlaybackControls.h"

#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "player/Player.h"
#include "player/Screenshots.h"
#include "session/PlaybackMemory.h"
#include "session/Preferences.h"
#include "shared/Controls.h"
#include "shared/Guard.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace kes {

namespace {

// One row makes one action, with its object name, caption, shortcuts and command. A row with
// inMenu off still works by its keys, as Esc does for leaving fullscreen.
struct KeyRow {
    const char* name;
    const char* caption;
    const char* keys; // ";" between keys
    bool inMenu;
    // A plain function pointer, so the lambdas in the table cannot capture anything; what they
    // need comes in as the two arguments.
    void (*run)(PlaybackControls&, Player&); // none for a separator
};

// In the context menu's order; the main window's menu keeps every Ctrl key and F1.
const KeyRow kKeys[] = {
    {"pause", "暂停/继续", "Space", true, [](auto&, Player& p) { p.togglePause(); }},
    {"fullscreen", "全屏/退出全屏", "Return;Enter;F11", true,
     [](PlaybackControls& c, Player&) { c.fullScreen().toggle(); }},
    {"leavefullscreen", "退出全屏", "Esc", false,
     [](PlaybackControls& c, Player&) { c.fullScreen().leave(); }},
    {"mute", "静音/取消静音", "M", true, [](auto&, Player& p) { p.toggleMute(); }},
    {"-", "", "", true, nullptr},
    {"forward5", "快进5秒", "Right", true,
     [](auto&, Player& p) { p.seekBy(5, SeekMode::KeyFrame); }},
    {"back5", "快退5秒", "Left", true, [](auto&, Player& p) { p.seekBy(-5, SeekMode::KeyFrame); }},
    {"forward1", "精确快进1秒", "Shift+Right", true,
     [](auto&, Player& p) { p.seekBy(1, SeekMode::Exact); }},
    {"back1", "精确快退1秒", "Shift+Left", true,
     [](auto&, Player& p) { p.seekBy(-1, SeekMode::Exact); }},
    {"forward60", "快进60秒", "Up", true,
     [](auto&, Player& p) { p.seekBy(60, SeekMode::KeyFrame); }},
    {"back60", "快退60秒", "Down", true,
     [](auto&, Player& p) { p.seekBy(-60, SeekMode::KeyFrame); }},
    {"-", "", "", true, nullptr},
    {"nextentry", "下一个", "PgDown", true, [](auto&, Player& p) { p.nextEntry(); }},
    {"preventry", "上一个", "PgUp", true, [](auto&, Player& p) { p.previousEntry(); }},
    {"-", "", "", true, nullptr},
    {"speedup", "加快播放速度", "]", true, [](auto&, Player& p) { p.stepSpeed(true); }},
    {"speeddown", "减慢播放速度", "[", true, [](auto&, Player& p) { p.stepSpeed(false); }},
    {"speednormal", "正常速度", "Backspace", true, [](auto&, Player& p) { p.setSpeed(1.0); }},
    {"-", "", "", true, nullptr},
    {"screenshot", "截图", "S", true, [](auto&, Player& p) { p.takeScreenshot(); }},
    {"abloop", "A-B 循环", "L", true, [](auto&, Player& p) { p.cycleAbLoop(); }},
    {"nextframe", "下一帧", ".", true, [](auto&, Player& p) { p.stepFrame(true); }},
    {"prevframe", "上一帧", ",", true, [](auto&, Player& p) { p.stepFrame(false); }},
    {"subearlier", "字幕提前0.1秒", "Z", true, [](auto&, Player& p) { p.shiftSubtitles(-0.1); }},
    {"sublater", "字幕延后0.1秒", "X", true, [](auto&, Player& p) { p.shiftSubtitles(0.1); }},
};

// The fallback needs a "%1" for the track's number: track 3 without a title but with language "en"
// becomes "字幕 3 [en]".
QString trackCaption(const MediaTrack& t, const QString& fallback) {
    QString text = t.title.isEmpty() ? fallback.arg(t.id) : t.title;
    if (!t.language.isEmpty()) text += QStringLiteral(" [%1]").arg(t.language);
    return text;
}

} // namespace

// The form is the parent, so this object goes when the form does. The menu and the actions belong
// to the form as well.
PlaybackControls::PlaybackControls(Form1& form, WindowRef<Form3> playlist)
    : QObject(&form), m_form(form), m_fullScreen(form, std::move(playlist)) {
    setObjectName(QStringLiteral("PlaybackControls"));
    Player& player = form.player();
    m_menu = new QMenu(&form);
    m_menu->setObjectName(QStringLiteral("videomenu"));
    for (const KeyRow& row : kKeys) {
        // Separators leave before an action is made, so their shared name "-" never becomes an
        // object name.
        if (!row.run) {
            m_menu->addSeparator();
            continue;
        }
        auto* a = new QAction(QString::fromUtf8(row.caption), &form);
        a->setObjectName(QString::fromLatin1(row.name));
        QList<QKeySequence> keys;
        // "Return;Enter;F11" gives three shortcuts for one action. The semicolon is the divider
        // and so cannot itself be a key in the table.
        for (const QString& k : QString::fromLatin1(row.keys).split(QLatin1Char(';')))
            keys << QKeySequence(k);
        a->setShortcuts(keys);
        // The keys work while the main window is active, whichever of its controls has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
        // The form must hold the action itself: that keeps the shortcut alive while the menu is
        // closed, and for rows that are not in the menu at all.
        form.addAction(a);
        if (row.inMenu) m_menu->addAction(a);
        // The function pointer is copied into the handler, while the player is held by reference.
        connectGuarded(a, &QAction::triggered, this, row.name,
                       [this, &player, run = row.run] { run(*this, player); });
    }
    m_menu->addSeparator();
    m_subtitles = m_menu->addMenu(QStringLiteral("字幕"));
    m_subtitles->setObjectName(QStringLiteral("subtitles"));
    m_audio = m_menu->addMenu(QStringLiteral("音轨"));
    m_audio->setObjectName(QStringLiteral("audiotracks"));
    // An action group is exclusive by default, so choosing one track takes the mark off the
    // others.
    m_subtitleGroup = new QActionGroup(m_subtitles);
    m_audioGroup = new QActionGroup(m_audio);
    m_chapters = m_menu->addMenu(QStringLiteral("章节"));
    m_chapters->setObjectName(QStringLiteral("chapters"));
    m_menu->addSeparator();
    m_loop = m_menu->addMenu(QStringLiteral("循环"));
    m_loop->setObjectName(QStringLiteral("loop"));
    auto* loops = new QActionGroup(m_loop);
    const std::pair<const char*, const char*> loopItems[] = {
        {"loopoff", "不循环"}, {"loopentry", "循环当前项"}, {"looplist", "循环整个列表"}};
    // Runs parallel to loopItems: the same index must mean the same mode, as "loopentry" and
    // LoopMode::Entry do at index 1. fillPlayerMenus() finds the items by these names.
    const LoopMode loopModes[] = {LoopMode::Off, LoopMode::Entry, LoopMode::List};
    for (std::size_t i = 0; i < std::size(loopItems); ++i) {
        QAction* a = m_loop->addAction(QString::fromUtf8(loopItems[i].second));
        a->setObjectName(QString::fromLatin1(loopItems[i].first));
        a->setCheckable(true);
        a->setActionGroup(loops);
        connectGuarded(a, &QAction::triggered, this, loopItems[i].first,
                       [&player, mode = loopModes[i]] { player.setLoopMode(mode); });
    }
    m_resume = m_menu->addAction(QStringLiteral("记住播放位置"));
    m_resume->setObjectName(QStringLiteral("resume"));
    m_resume->setCheckable(true);
    // The signal comes from the user's choice only, not from setChecked(), so refreshing the mark
    // in fillPlayerMenus() never writes the setting back. Without preferences the choice has no
    // effect.
    connectGuarded(m_resume, &QAction::triggered, this, "resume_Click", [&player](bool on) {
        if (Preferences* p = player.preferences()) p->setRememberPositions(on);
    });
    m_recent = m_menu->addMenu(QStringLiteral("最近播放"));
    m_recent->setObjectName(QStringLiteral("recent"));
    // The parent menu's signal is used, so the submenus are filled and enabled before the user can
    // reach them.
    connect(m_menu, &QMenu::aboutToShow, this, &PlaybackControls::fillTrackMenus);
    connect(m_menu, &QMenu::aboutToShow, this, &PlaybackControls::fillPlayerMenus);
    // Gives these items a correct state before the menu has ever been opened. The track lists wait
    // for the first opening.
    fillPlayerMenus();

    // The client area and the video surface are separate widgets, and mouse events may reach
    // either. The surface is optional.
    form.client()->installEventFilter(this);
    if (QWidget* s = form.mp1->surface()) s->installEventFilter(this);
}

PlaybackControls::~PlaybackControls() = default;

// Rebuilds both track lists from what the engine reports now. The same steps serve both kinds;
// only subtitles get an entry for switching them off.
void PlaybackControls::fillTrackMenus() {
    MediaEngine& mp1 = *m_form.mp1;
    auto fill = [&](QMenu* menu, QActionGroup* group, TrackKind kind, const QString& fallback,
                    bool withOff) {
        // The cleared actions leave the group as they go; the group stays for the next fill.
        menu->clear();
        const QList<MediaTrack> tracks = mp1.tracks(kind);
        auto add = [&](const QString& caption, std::int64_t id, bool selected) {
            QAction* a = menu->addAction(caption);
            a->setCheckable(true);
            a->setChecked(selected);
            a->setActionGroup(group);
            // The handler outlives this call. Kind and id are therefore copied, and mp1 is a
            // reference to the engine itself, not to a local object.
            connectGuarded(a, &QAction::triggered, menu, "track_Click",
                           [&mp1, kind, id] { mp1.selectTrack(kind, id); });
        };
        if (withOff) {
            // The "off" entry carries the mark exactly when no subtitle track is selected;
            // choosing it selects id 0.
            const bool anySelected =
                std::any_of(tracks.begin(), tracks.end(), [](auto& t) { return t.selected; });
            add(QStringLiteral("关闭字幕"), 0, !anySelected);
        }
        for (const MediaTrack& t : tracks)
            add(trackCaption(t, fallback), t.id, t.selected);
        // Without tracks the submenu is greyed out, even though the subtitle list still holds its
        // "off" entry.
        menu->setEnabled(!tracks.isEmpty());
    };
    fill(m_subtitles, m_subtitleGroup, TrackKind::Subtitle, QStringLiteral("字幕 %1"), true);
    fill(m_audio, m_audioGroup, TrackKind::Audio, QStringLiteral("音轨 %1"), false);
}

// Brings the items in line with the player. It changes marks and lists only, and setting a mark
// does not run the item's command.
void PlaybackControls::fillPlayerMenus() {
    Player& player = m_form.player();
    MediaEngine& mp1 = *m_form.mp1;

    m_chapters->clear();
    const QList<Chapter> chapters = mp1.chapters();
    for (int i = 0; i < chapters.size(); ++i) {
        const Chapter& c = chapters[i];
        const QString title = c.title.isEmpty() ? QStringLiteral("章节 %1").arg(i + 1) : c.title;
        // A menu shows the text after a tab in its shortcut column, so the start times line up.
        // Chapters without a title are numbered from 1.
        QAction* a = m_chapters->addAction(title + QLatin1Char('\t') + clockText(c.start));
        connectGuarded(a, &QAction::triggered, m_chapters, "chapter_Click",
                       [&player, at = c.start] { player.setPosition(at); });
    }
    // A file without chapters hides the whole submenu, while an empty recent list is only greyed
    // out.
    m_chapters->menuAction()->setVisible(!chapters.isEmpty());

    // Any mode other than Entry and List is shown as "loopoff". The strings must equal the object
    // names given in the constructor.
    const char* loopName = player.loopMode() == LoopMode::Entry  ? "loopentry"
                           : player.loopMode() == LoopMode::List ? "looplist"
                                                                 : "loopoff";
    for (QAction* a : m_loop->actions())
        a->setChecked(a->objectName() == QLatin1String(loopName));

    const Preferences* prefs = player.preferences();
    // Preferences may be missing; the item is then greyed out and unmarked.
    m_resume->setEnabled(prefs != nullptr);
    m_resume->setChecked(prefs && prefs->rememberPositions());

    m_recent->clear();
    // Asks for ten files at most, and takes an empty list when the player keeps no memory.
    const QStringList files =
        player.memory() ? player.memory()->recent().latest(10) : QStringList();
    for (const QString& file : files) {
        // Shown as it is: a lone "&" would mark the next character as the access key.
        QAction* a = m_recent->addAction(
            QFileInfo(file).fileName().replace(QLatin1Char('&'), QLatin1String("&&")));
        // Files in different folders can share a name; the full path tells them apart. A menu
        // shows tool tips only after setToolTipsVisible().
        a->setToolTip(QDir::toNativeSeparators(file));
        // The path is copied into the handler, since the list is gone when this function returns.
        connectGuarded(a, &QAction::triggered, m_recent, "recent_Click",
                       [&player, file] { player.openRecent(file); });
    }
    m_recent->setToolTipsVisible(true);
    m_recent->setEnabled(!files.isEmpty());
}

// The position is in the watched widget's own coordinates. On the client area, childAt() gives
// null for bare ground, which differs from both controls and so counts as picture.
bool PlaybackControls::onPicture(const QObject* watched, QPoint pos) const {
    if (watched != m_form.client()) return true; // the picture itself
    // The slider and the status line are controls of their own, not the picture.
    const QWidget* hit = m_form.client()->childAt(pos);
    return hit != m_form.Slider1 && hit != m_form.Label1;
}

// Returning true ends the event here. Whatever is not handled, such as a double-click with another
// button or a wheel turn over the slider, goes on to its usual receiver.
bool PlaybackControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && onPicture(watched, e->position().toPoint())) {
            runGuarded("mp1_DblClick", [this] { m_fullScreen.toggle(); });
            return true;
        }
    } else if (event->type() == QEvent::Wheel) {
        auto* e = static_cast<QWheelEvent*>(event);
        if (onPicture(watched, e->position().toPoint())) {
            // One notch is 120; touchpads send less at a time, so the steps add up.
            m_wheel += e->angleDelta().y();
            Player& player = m_form.player();
            // Each full 120 is one step of 5 seconds and the rest is kept. Three turns of 50 make
            // 150: one step, with 30 left over. A single 240 makes two steps. Turning back first
            // uses up what is left, so 30 followed by -40 gives -10 and no step.
            for (; m_wheel >= 120; m_wheel -= 120)
                runGuarded("mp1_Wheel", [&] { player.seekBy(5, SeekMode::KeyFrame); });
            for (; m_wheel <= -120; m_wheel += 120)
                runGuarded("mp1_Wheel", [&] { player.seekBy(-5, SeekMode::KeyFrame); });
            return true;
        }
    } else if (event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (onPicture(watched, e->pos())) {
            // Not exec(): no event loop of its own inside a handler.
            m_menu->popup(e->globalPos());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kes
