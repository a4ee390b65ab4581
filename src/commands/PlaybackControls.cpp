#include "commands/PlaybackControls.h"

#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "player/Player.h"
#include "shared/Controls.h"
#include "shared/Guard.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <functional>

namespace kes {

namespace {

struct KeyRow {
    const char* name;
    const char* caption;
    const char* keys; // ";" between keys
    bool inMenu;
};

// In the context menu's order; the main window's menu keeps every Ctrl key and F1.
const KeyRow kKeys[] = {
    {"pause", "暂停/继续", "Space", true},
    {"fullscreen", "全屏/退出全屏", "Return;Enter;F11", true},
    {"leavefullscreen", "退出全屏", "Esc", false},
    {"mute", "静音/取消静音", "M", true},
    {"-", "", "", true},
    {"forward5", "快进5秒", "Right", true},
    {"back5", "快退5秒", "Left", true},
    {"forward1", "精确快进1秒", "Shift+Right", true},
    {"back1", "精确快退1秒", "Shift+Left", true},
    {"forward60", "快进60秒", "Up", true},
    {"back60", "快退60秒", "Down", true},
    {"-", "", "", true},
    {"nextentry", "下一个", "PgDown", true},
    {"preventry", "上一个", "PgUp", true},
};

QString trackCaption(const MediaTrack& t, const QString& fallback) {
    QString text = t.title.isEmpty() ? fallback.arg(t.id) : t.title;
    if (!t.language.isEmpty()) text += QStringLiteral(" [%1]").arg(t.language);
    return text;
}

} // namespace

PlaybackControls::PlaybackControls(Form1& form, WindowRef<Form3> playlist)
    : QObject(&form), m_form(form), m_fullScreen(form, std::move(playlist)) {
    setObjectName(QStringLiteral("PlaybackControls"));
    Player& player = form.player();
    const std::function<void()> handlers[] = {
        [&player] { player.togglePause(); },
        [this] { m_fullScreen.toggle(); },
        [this] { m_fullScreen.leave(); },
        [&player] { player.toggleMute(); },
        {},
        [&player] { player.seekBy(5, SeekMode::KeyFrame); },
        [&player] { player.seekBy(-5, SeekMode::KeyFrame); },
        [&player] { player.seekBy(1, SeekMode::Exact); },
        [&player] { player.seekBy(-1, SeekMode::Exact); },
        [&player] { player.seekBy(60, SeekMode::KeyFrame); },
        [&player] { player.seekBy(-60, SeekMode::KeyFrame); },
        {},
        [&player] { player.nextEntry(); },
        [&player] { player.previousEntry(); },
    };
    static_assert(std::size(kKeys) == std::size(handlers));

    m_menu = new QMenu(&form);
    m_menu->setObjectName(QStringLiteral("videomenu"));
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const KeyRow& row = kKeys[i];
        if (qstrcmp(row.name, "-") == 0) {
            m_menu->addSeparator();
            continue;
        }
        auto* a = new QAction(QString::fromUtf8(row.caption), &form);
        a->setObjectName(QString::fromLatin1(row.name));
        QList<QKeySequence> keys;
        for (const QString& k : QString::fromLatin1(row.keys).split(QLatin1Char(';')))
            keys << QKeySequence(k);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        form.addAction(a);
        if (row.inMenu) m_menu->addAction(a);
        connectGuarded(a, &QAction::triggered, this, row.name, handlers[i]);
    }
    m_menu->addSeparator();
    m_subtitles = m_menu->addMenu(QStringLiteral("字幕"));
    m_subtitles->setObjectName(QStringLiteral("subtitles"));
    m_audio = m_menu->addMenu(QStringLiteral("音轨"));
    m_audio->setObjectName(QStringLiteral("audiotracks"));
    connect(m_menu, &QMenu::aboutToShow, this, &PlaybackControls::fillTrackMenus);

    form.client()->installEventFilter(this);
    if (QWidget* s = form.mp1->surface()) s->installEventFilter(this);
}

PlaybackControls::~PlaybackControls() = default;

void PlaybackControls::fillTrackMenus() {
    MediaEngine& mp1 = *m_form.mp1;
    auto fill = [&](QMenu* menu, TrackKind kind, const QString& fallback, bool withOff) {
        menu->clear();
        auto* group = new QActionGroup(menu);
        const QList<MediaTrack> tracks = mp1.tracks(kind);
        auto add = [&](const QString& caption, std::int64_t id, bool selected) {
            QAction* a = menu->addAction(caption);
            a->setCheckable(true);
            a->setChecked(selected);
            a->setActionGroup(group);
            connectGuarded(a, &QAction::triggered, menu, "track_Click",
                           [&mp1, kind, id] { mp1.selectTrack(kind, id); });
        };
        if (withOff) {
            const bool anySelected =
                std::any_of(tracks.begin(), tracks.end(), [](auto& t) { return t.selected; });
            add(QStringLiteral("关闭字幕"), 0, !anySelected);
        }
        for (const MediaTrack& t : tracks)
            add(trackCaption(t, fallback), t.id, t.selected);
        menu->setEnabled(!tracks.isEmpty());
    };
    fill(m_subtitles, TrackKind::Subtitle, QStringLiteral("字幕 %1"), true);
    fill(m_audio, TrackKind::Audio, QStringLiteral("音轨 %1"), false);
}

bool PlaybackControls::onPicture(const QObject* watched, QPoint pos) const {
    if (watched != m_form.client()) return true; // the picture itself
    // The slider and the status line are controls of their own, not the picture.
    const QWidget* hit = m_form.client()->childAt(pos);
    return hit != m_form.Slider1 && hit != m_form.Label1;
}

bool PlaybackControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && onPicture(watched, e->position().toPoint())) {
            runGuarded("mp1_DblClick", [this] { m_fullScreen.toggle(); });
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
