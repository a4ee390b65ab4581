#pragma once
// The wiring root: the one place that knows every window. It makes each window with
// what it needs, installs every folder's commands on the main window's menu and
// connects the windows' signals to the player.

#include "app/Forms.h"

#include <QDBusConnection>

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kes {

class DialogBackend;
class MediaControls;
class MediaEngine;
class MessageBoxService;
class SingleInstance;
struct OpenRequest;

// What the windows need from outside: the engine, the dialogs, the message boxes,
// the program's folder (the library and the help file are found from it) and the way
// to end the program. Tests hand in their own.
struct AppContext {
    std::function<std::unique_ptr<MediaEngine>()> makeEngine;
    std::shared_ptr<DialogBackend> dialogs;
    std::shared_ptr<MessageBoxService> messages;
    QString programFolder;
    std::function<void()> endProgram; // QCoreApplication::exit(0) when not set
    // The desktop's session bus for the media keys and the screen saver; none without one.
    std::optional<QDBusConnection> sessionBus;
    // Where the kept choices and positions go, and the desktop's recently-used list; the
    // user's own when empty.
    QString configFolder;
    QString recentFile;
};

class Flow {
  public:
    explicit Flow(AppContext context);
    ~Flow();
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;

    Forms& forms() { return m_forms; }
    const AppContext& context() const { return m_context; }

    // What a start was asked to do, acted on through the main window's Player.
    void launch(const OpenRequest& request);
    // The media keys and the screen saver; nullptr without a session bus.
    MediaControls* mediaControls() const { return m_mediaControls.get(); }

    // Later starts hand their requests over through `instance`: each is acted on and
    // the main window brought to the front.
    void serve(SingleInstance& instance);

  private:
    Form1* makeForm1();
    Form2* makeForm2();
    Form3* makeForm3();
    Form4* makeForm4();
    QString libraryPath() const;
    QString helpFile() const;

    AppContext m_context;
    Forms m_forms; // after the context: the windows go before what they were given
    // Last: it lets the screen saver go and leaves the bus before the windows go.
    std::unique_ptr<MediaControls> m_mediaControls;
};

} // namespace kes
