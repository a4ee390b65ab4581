/*
 * Builds the program's windows and joins them to each other, to the engine and to the desktop. The
 * constructor hands m_forms one factory for each window; code here then reaches a window through
 * m_forms, where form1() makes the main window if it has gone and loadedForm1() only looks. Most
 * of the wiring is done in makeForm1(), so it is repeated for each new main window. The first
 * request, a later start's request, a playlist entry and a search result all end in the main
 * window's player.
 */
#include "app/Flow.h"

#include "app/Launch.h"
#include "app/Locations.h"
#include "app/SingleInstance.h"
#include "commands/Form2.h"
#include "commands/PlaybackControls.h"
#include "commands/PlayerCommands.h"
#include "desktop/MediaControls.h"
#include "engine/MediaEngine.h"
#include "player/Form1.h"
#include "player/Player.h"
#include "playlist/Form3.h"
#include "playlist/PlaylistCommands.h"
#include "playlist/PlaylistFile.h"
#include "search/Form4.h"
#include "session/PlaybackMemory.h"
#include "session/Preferences.h"
#include "session/RecentFiles.h"
#include "shared/Accessibility.h"
#include "shared/Guard.h"

#include <QAction>
#include <QDir>
#include <QTimer>

namespace kes {

Flow::Flow(AppContext context)
    : m_context(std::move(context)),
      m_forms({[this] { return makeForm1(); }, [this] { return makeForm2(); },
               [this] { return makeForm3(); }, [this] { return makeForm4(); }},
              m_context.endProgram) {
    installAccessibility();
    // Without a session bus m_mediaControls stays null, which makeForm1() checks before it
    // connects the refresh.
    if (m_context.sessionBus)
        m_mediaControls = std::make_unique<MediaControls>(
            *m_context.sessionBus,
            MediaControls::Hooks{{[this]() -> Form1& { return m_forms.form1(); },
                                  [this] { return m_forms.loadedForm1(); }},
                                 [this] { raiseMainWindow(m_forms.form1()); },
                                 [this] { m_forms.endProgram(); }});
}

Flow::~Flow() = default;

// The kes:: is needed: inside the class a plain libraryPath would name this member, which takes no
// argument.
QString Flow::libraryPath() const {
    return kes::libraryPath(libraryFolderFor(m_context.programFolder));
}

QString Flow::helpFile() const {
    return helpFileFor(m_context.programFolder);
}

void Flow::launch(const OpenRequest& request) {
    m_forms.form1().player().open(request);
}

// The handler holds a bare `this`, so the Flow must outlive any request the instance can still
// emit.
void Flow::serve(SingleInstance& instance) {
    connectGuarded(&instance, &SingleInstance::requested, &instance, "laterStart",
                   [this](const LaunchRequest& request) {
                       launch(request);
                       raiseMainWindow(m_forms.form1());
                   });
}

Form1* Flow::makeForm1() {
    auto* f1 = new Form1(m_context.makeEngine(), m_context.dialogs, m_context.messages,
                         m_forms.playlistWindow());

    // The windows that go with the main one: the About window first, then the playlist.
    QObject::connect(f1, &Form1::unloading, f1, [this] {
        m_forms.unload(m_forms.loadedForm2());
        m_forms.unload(m_forms.loadedForm3());
    });

    new PlayerCommands(*f1,
                       {m_forms.playlistWindow(), m_forms.aboutWindow(), m_context.messages.get(),
                        helpFile(), [this] { m_forms.endProgram(); }});

    // An empty configFolder or recentFile in the context means the user's own place. With
    // configFolder set to /tmp/a, the positions are kept in /tmp/a/positions.json.
    const QString config =
        m_context.configFolder.isEmpty() ? userConfigFolder() : m_context.configFolder;
    // The kept files are read on the worker of PlaybackMemory, never here.
    auto preferences = std::make_shared<Preferences>(config, Preferences::ReadLater);
    auto memory = std::make_shared<PlaybackMemory>(
        preferences, QDir(config).filePath(QStringLiteral("positions.json")),
        m_context.recentFile.isEmpty() ? userRecentFilesPath() : m_context.recentFile);
    memory->setHooks({[f1](double seconds) { f1->player().resumeAt(seconds); },
                      [f1](const QString& text) { f1->player().showText(text); }});
    // The player has to keep the share of `memory` it gets here: the local one ends with this
    // function, and the tick and unloading handlers below hold only a plain pointer.
    f1->player().attachMemory(preferences, memory);
    // Every item started, however: the tick sees each new one.
    connectGuarded(f1->Timer1, &QTimer::timeout, f1, "Timer1_Timer",
                   [f1, m = memory.get()] { m->observe(*f1->mp1); });
    // Handlers of one signal run in the order they were connected, so the About and playlist
    // windows are unloaded before leave() runs.
    QObject::connect(f1, &Form1::unloading, f1, [m = memory.get()] { m->leave(); });

    new PlaybackControls(*f1, m_forms.playlistWindow());

    // The desktop hears of a change within one tick.
    if (m_mediaControls)
        QObject::connect(f1->Timer1, &QTimer::timeout, m_mediaControls.get(),
                         [this] { m_mediaControls->refresh(); });

    const PlaylistFiles files{m_forms.playlistWindow(), m_context.messages.get(), libraryPath()};
    // The handlers copy `files`, which is local, but take `cd` by reference: it names the dialog
    // behind f1->Cd1, so it stays valid after this function for as long as that dialog does.
    CommonDialog& cd = *f1->Cd1;
    connectGuarded(f1->item(QStringLiteral("openlist")), &QAction::triggered, f1, "openlist_Click",
                   [files, &cd] { openlist_Click(files, cd); });
    connectGuarded(f1->item(QStringLiteral("playlistmr")), &QAction::triggered, f1,
                   "playlistmr_Click", [files] { playlistmr_Click(files); });
    connectGuarded(f1->item(QStringLiteral("savelist")), &QAction::triggered, f1, "savelist_Click",
                   [files, &cd] { savelist_Click(files, cd); });

    // Shown modeless and without an owner; an open window is only shown again.
    connectGuarded(f1->item(QStringLiteral("findfile")), &QAction::triggered, f1, "findfile_Click",
                   [this] {
                       // show() does nothing to a window that is already visible, so raise() is
                       // what brings it to the front.
                       Form4& f4 = m_forms.form4();
                       f4.show();
                       f4.raise();
                   });
    return f1;
}

Form2* Flow::makeForm2() {
    return new Form2();
}

Form3* Flow::makeForm3() {
    auto* f3 = new Form3();
    // Referring to the main window creates it if it has gone, as any reference does.
    connectGuarded(f3, &Form3::entryDoubleClicked, f3, "List1_DblClick",
                   [this] { m_forms.form1().player().playPlaylistEntry(); });
    // Asks for loadedForm1(), not form1(): the playlist is also unloaded while the main window
    // closes, and a mere change of a check mark must not make a new main window.
    QObject::connect(f3, &Form3::unloaded, f3, [this] {
        if (Form1* f1 = m_forms.loadedForm1()) f1->setChecked(QStringLiteral("playlist"), false);
    });
    return f3;
}

Form4* Flow::makeForm4() {
    auto* f4 = new Form4(m_context.dialogs, m_context.messages, libraryPath());
    // The search window has no owner and may be open with no main window left; form1() then makes
    // one to play the result.
    connectGuarded(
        f4, &Form4::resultDoubleClicked, f4, "List2_DblClick",
        [this](const QString& path) { m_forms.form1().player().playSearchResult(path); });
    return f4;
}

} // namespace kes
