/*
 * Carries out the main window's menu commands for sound, replay, window placement, playlist, help
 * and quitting. The constructor ties each menu item to its handler by name; tables supply the
 * values for sound and replay speed. The menu marks and one caption are themselves the state:
 * handlers read them to decide and then set them anew. An event filter on the main window answers
 * F1 and closes the help window together with it. The other windows are reached through the needs
 * handed in at construction.
 */
#include "commands/PlayerCommands.h"

#include "commands/Form2.h"
#include "commands/HelpViewer.h"
#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "player/Player.h"
#include "playlist/Form3.h"
#include "shared/AlwaysOnTop.h"
#include "shared/Failure.h"
#include "shared/Guard.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <array>
#include <cstdint>
#include <utility>

namespace kes {

namespace {

// A volume item and a balance item differ only in whom the value is sent to. The marks list a
// whole group of three, so a choice also clears the two others.
struct SoundRow {
    const char* item;
    bool isVolume; // otherwise balance
    std::int32_t value;
    std::array<std::pair<const char*, bool>, 3> marks; // in the order they are set
};

// In each row just one mark is true, that of the row's own item. Volume rows leave the balance
// marks alone, and the other way round.
const SoundRow kSound[] = {
    {"soundbig", true, 0, {{{"soundbig", true}, {"soundmid", false}, {"soundxiao", false}}}},
    {"soundmid", true, -1000, {{{"soundbig", false}, {"soundmid", true}, {"soundxiao", false}}}},
    {"soundxiao", true, -2000, {{{"soundbig", false}, {"soundmid", false}, {"soundxiao", true}}}},
    {"soundliti", false, 0, {{{"soundleft", false}, {"soundri", false}, {"soundliti", true}}}},
    {"soundleft", false, -9460, {{{"soundleft", true}, {"soundri", false}, {"soundliti", false}}}},
    {"soundri", false, 9460, {{{"soundleft", false}, {"soundri", true}, {"soundliti", false}}}},
};

// The interval is the time between two steps back, so a smaller one replays faster: 40 ms gives 25
// steps a second, 200 ms gives 5.
struct SpeedRow {
    const char* item;
    int intervalMs;
};
const SpeedRow kSpeed[] = {{"hf1", 40}, {"hf2", 200}, {"hf3", 700}};

// The caption tells which way the next choice goes. top1_Click() compares the item's text with
// this one, so the menu's first text must match it exactly.
const QString kTopCaption = QStringLiteral("窗口置于最顶层");
const QString kUntopCaption = QStringLiteral("取消窗口置于最顶层");

} // namespace

PlayerCommands::PlayerCommands(Form1& form, Needs needs)
    : QObject(&form), m_form(form), m_needs(std::move(needs)) {
    setObjectName(QStringLiteral("PlayerCommands"));
    m_helpFile = m_needs.helpFile;

    // A checkable QAction flips its own mark before it says it was triggered; the
    // commands decide from the mark as it was when the user chose the item.
    auto on = [this](const char* name, auto handler) {
        QAction* a = m_form.item(QString::fromLatin1(name));
        connectGuarded(a, &QAction::triggered, this, name, [a, handler](bool nowChecked) {
            // Say "hf" is unmarked: Qt marks it and reports true, this line unmarks it again, and
            // hf_Click() sees the old state and starts the replay. setChecked() does not emit
            // triggered, so nothing runs twice.
            if (a->isCheckable()) a->setChecked(!nowChecked);
            handler();
        });
    };
    for (const SoundRow& row : kSound) {
        // The handler keeps its own copy of the name for the later lookup in the table.
        const QString item = QString::fromLatin1(row.item);
        on(row.item, [this, item] { sound_Click(item); });
    }
    on("hf", [this] { hf_Click(); });
    for (const SpeedRow& row : kSpeed) {
        const QString item = QString::fromLatin1(row.item);
        on(row.item, [this, item] { hfSpeed_Click(item); });
    }
    on("top1", [this] { top1_Click(); });
    on("xifu", [this] { xifu_Click(); });
    on("playlist", [this] { playlist_Click(); });
    on("helptxt", [this] { helptxt_Click(); });
    on("hhelp", [this] { hhelp_Click(); });
    on("quit", [this] { quit_Click(); });
    connectGuarded(m_form.Timer2, &QTimer::timeout, this, "Timer2_Timer",
                   [this] { Timer2_Timer(); });
    m_form.installEventFilter(this);
}

PlayerCommands::~PlayerCommands() {
    // The help window has no parent that would delete it. Deleting null does nothing, so this also
    // holds when no help was opened.
    delete m_help.data();
}

// Looks the item up in the table; a name that is not there changes nothing. Volume goes through
// the player, balance straight to the engine.
void PlayerCommands::sound_Click(const QString& item) {
    for (const SoundRow& row : kSound) {
        if (item != QLatin1String(row.item)) continue;
        // An engine that refuses the level leaves the player running; the marks
        // still follow the user's choice.
        skipStep([&] {
            if (row.isVolume)
                m_form.player().setVolume(row.value);
            else
                m_form.mp1->setBalance(row.value);
        });
        for (const auto& [name, mark] : row.marks)
            m_form.setChecked(QString::fromLatin1(name), mark);
        return;
    }
}

// Switches the replay on or off according to the mark on "hf". The speed items can be chosen only
// while it runs.
void PlayerCommands::hf_Click() {
    if (m_form.checked(QStringLiteral("hf"))) {
        m_form.Timer2->stop();
        m_form.setChecked(QStringLiteral("hf"), false);
        for (const SpeedRow& row : kSpeed)
            m_form.item(QString::fromLatin1(row.item))->setEnabled(false);
    } else {
        for (const SpeedRow& row : kSpeed)
            m_form.item(QString::fromLatin1(row.item))->setEnabled(true);
        m_form.Timer2->start(); // keeps the interval last chosen
        m_form.setChecked(QStringLiteral("hf"), true);
    }
}

void PlayerCommands::hfSpeed_Click(const QString& item) {
    for (const SpeedRow& row : kSpeed) {
        if (item != QLatin1String(row.item)) continue;
        // A running timer goes on with the new interval at once; a stopped one stays stopped.
        m_form.Timer2->setInterval(row.intervalMs);
        m_form.setChecked(item, true);
        // Rows are compared by address, which works because both loops walk the same table.
        for (const SpeedRow& other : kSpeed)
            if (&other != &row) m_form.setChecked(QString::fromLatin1(other.item), false);
        return;
    }
}

void PlayerCommands::Timer2_Timer() {
    // The tick has no failure handling of its own; a refused step is skipped so
    // that replay and playback go on.
    MediaEngine& mp1 = *m_form.mp1;
    // The two steps are guarded separately, so a failure of the first does not keep the position
    // from moving.
    skipStep([&] { mp1.setReplaySwitch(1); });
    skipStep([&] {
        // Goes back by 1 as long as the result stays above zero: 1.5 becomes 0.5, and from 1
        // downwards the position is left alone while the timer keeps ticking.
        if (mp1.Position() > 1) mp1.setPosition(mp1.Position() - 1);
    });
}

void PlayerCommands::top1_Click() {
    QAction* top1 = m_form.item(QStringLiteral("top1"));
    if (top1->text() == kTopCaption) {
        setAlwaysOnTop(&m_form, true);
        top1->setText(kUntopCaption);
    } else {
        setAlwaysOnTop(&m_form, false);
        top1->setText(kTopCaption);
    }
}

// Only the mark changes here; no window is moved.
void PlayerCommands::xifu_Click() {
    m_form.setChecked(QStringLiteral("xifu"), !m_form.checked(QStringLiteral("xifu")));
}

// The mark decides, not whether the window is really visible, so other code that shows or hides
// the playlist has to keep the mark in step.
void PlayerCommands::playlist_Click() {
    if (m_form.checked(QStringLiteral("playlist"))) {
        m_needs.playlist().hide();
        m_form.setChecked(QStringLiteral("playlist"), false);
    } else {
        m_form.setChecked(QStringLiteral("playlist"), true);
        m_needs.playlist().show();
    }
}

void PlayerCommands::helptxt_Click() {
    // Goes back to the help file given at construction, so the F1 handler opens that one.
    m_helpFile = m_needs.helpFile;
    // As a keystroke: queued, answered by the main window's F1 handler.
    QCoreApplication::postEvent(&m_form,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QCoreApplication::postEvent(&m_form,
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

void PlayerCommands::F1_Help() {
    // An open window is reused only if it shows the wanted file.
    if (m_help && m_help->fileName() == m_helpFile) {
        m_help->showDefaultTopic();
        return;
    }
    HelpViewer* viewer = HelpViewer::open(m_helpFile, *m_needs.messages);
    if (!viewer) return; // it has told the user why
    // The old window goes only after the new one has opened, so a file that cannot be read leaves
    // the earlier help in place.
    delete m_help.data();
    m_help = viewer;
    viewer->showDefaultTopic();
}

void PlayerCommands::hhelp_Click() {
    Form2& about = m_needs.about();
    about.show();
    about.raise();
    about.activateWindow();
}

void PlayerCommands::quit_Click() {
    // The pointer is tested because there may be no About window to close.
    if (Form2* about = m_needs.about.loaded()) about->close();
    // Ending the program deletes this object with its window: call a copy.
    const std::function<void()> endProgram = m_needs.endProgram;
    // This sends the Close event on which eventFilter() closes the help window, before the program
    // is ended.
    m_form.close();
    endProgram();
}

// F1 is consumed only without modifier keys; with Shift or Ctrl it passes on. The Close event is
// merely observed and still reaches the window.
bool PlayerCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_form) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
                F1_Help();
                return true;
            }
        } else if (event->type() == QEvent::Close && m_help) {
            // The help window belongs to the player: it goes with the main window.
            m_help->close();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Relies on the constructor, which makes this object a direct child of the form under that name.
// The result is null for a form without one.
PlayerCommands* playerCommands(const Form1& form) {
    return form.findChild<PlayerCommands*>(QStringLiteral("PlayerCommands"),
                                           Qt::FindDirectChildrenOnly);
}

} // namespace kes
