#pragma once
// A fresh set of windows over a scripted engine, dialog and message boxes, wired by
// the program's own wiring root.

#include "FakeEngine.h"
#include "ScriptedDialogs.h"
#include "app/Flow.h"
#include "engine/MpvEngine.h"
#include "player/Form1.h"
#include "player/Player.h"
#include "playlist/Form3.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace kes::test {

// Which engine the windows get: the scripted one, libmpv without picture and sound, or
// libmpv with its picture and no sound (tests that use libmpv carry the label `engine`).
enum class UseEngine { Fake, Mpv, MpvPicture };

// libmpv without picture and sound.
inline MpvEngine::Options silentMpv() {
    MpvEngine::Options o;
    o.video = MpvEngine::Options::Video::None;
    o.audio = MpvEngine::Options::Audio::None;
    return o;
}

// libmpv with its picture, without sound, decoding in software: probing the decoder
// drivers is not what the tests of the picture look at.
inline MpvEngine::Options mpvWithPicture() {
    MpvEngine::Options o;
    o.audio = MpvEngine::Options::Audio::None;
    o.hardwareDecoding = false;
    return o;
}

// The playlist's numbering column for entries from..to: "n." and a CR each.
inline QString playlistNumbers(int from, int to) {
    QString s;
    for (int i = from; i <= to; ++i)
        s += QString::number(i) + QLatin1Char('.') + QChar(13);
    return s;
}

// Names `folder` as the desktop's Pictures folder the way the desktop does: in user-dirs.dirs
// of the configuration folder.
inline bool usePicturesFolder(const QString& folder) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir().mkpath(config)) return false;
    QFile f(config + QStringLiteral("/user-dirs.dirs"));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(folder) + "\"\n") > 0;
}

struct Harness {
    std::shared_ptr<ScriptedDialogBackend> dialogs = std::make_shared<ScriptedDialogBackend>();
    std::shared_ptr<ScriptedMessageBox> messages = std::make_shared<ScriptedMessageBox>();
    QTemporaryDir programDir;
    QTemporaryDir userDir;        // the kept choices and positions, and the recently-used list
    FakeEngine* engine = nullptr; // owned by Form1; the last one made
    MpvEngine* mpv = nullptr;     // the same, with UseEngine::Mpv
    bool ended = false;
    std::unique_ptr<Flow> flow;
    Forms* forms = nullptr;

    // With `sessionBus` the windows answer the desktop's media controls on it.
    explicit Harness(UseEngine use = UseEngine::Fake,
                     std::optional<QDBusConnection> sessionBus = std::nullopt)
        : m_sessionBus(std::move(sessionBus)) {
        if (use != UseEngine::Fake)
            start([this, use]() -> std::unique_ptr<MediaEngine> {
                auto e = std::make_unique<MpvEngine>(use == UseEngine::Mpv ? silentMpv()
                                                                           : mpvWithPicture());
                mpv = e.get();
                return e;
            });
        else
            start([this]() -> std::unique_ptr<MediaEngine> {
                auto e = std::make_unique<FakeEngine>();
                engine = e.get();
                return e;
            });
    }
    // The windows over an engine of the test's own making.
    explicit Harness(std::function<std::unique_ptr<MediaEngine>()> makeEngine) {
        start(std::move(makeEngine));
    }
    ~Harness() {
        flow.reset();
        flushDeletes();
    }

    Form1& form1() { return forms->form1(); }
    Form3& form3() { return forms->form3(); }
    void trigger(const QString& item) { form1().item(item)->trigger(); }
    // Entries numbered 1..n, as the commands that clear the playlist leave it.
    void fillPlaylist(const QStringList& entries) {
        int n = 1;
        for (const QString& e : entries) {
            form3().appendEntry(e);
            form3().appendNumberLine(n++);
        }
    }
    static void flushDeletes() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

  private:
    std::optional<QDBusConnection> m_sessionBus;

    void start(std::function<std::unique_ptr<MediaEngine>()> makeEngine) {
        AppContext ctx;
        ctx.makeEngine = std::move(makeEngine);
        ctx.dialogs = dialogs;
        ctx.messages = messages;
        ctx.programFolder = programDir.path();
        ctx.endProgram = [this] { ended = true; };
        ctx.sessionBus = m_sessionBus;
        // Kept choices and recent files stay with this harness, away from the user's.
        ctx.configFolder = userDir.filePath(QStringLiteral("config"));
        ctx.recentFile = userDir.filePath(QStringLiteral("recently-used.xbel"));
        flow = std::make_unique<Flow>(std::move(ctx));
        forms = &flow->forms();
    }
};

} // namespace kes::test
