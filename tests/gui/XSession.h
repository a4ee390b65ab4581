#pragma once
// A private X server (Xvfb) with openbox managing its windows, for tests that drive the
// real program the way a user does on a desktop that frames, places and stacks windows:
// xdotool for the mouse and keyboard, ImageMagick's import for screenshots.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <functional>
#include <memory>

namespace kes::test {

// The program under test, built into the program folder, and its main window's caption.
inline const QString kMainTitle = QStringLiteral("Kestrunedirodeze2004版");

inline QString programPath() {
    return qEnvironmentVariable("KES_PROGRAM_DIR") + QStringLiteral("/kestrunedirodeze");
}

class XSession {
  public:
    XSession() {
        // Xvfb picks a free display itself and tells it on -displayfd: choosing one here
        // raced with tests starting side by side, two of which could end up on one server.
        auto x = std::make_unique<QProcess>();
        x->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        x->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1024x24",
                                          "-nolisten", "tcp", "-noreset"});
        if (!x->waitForStarted(5000)) return;
        QByteArray told;
        waitUntil(
            [&] {
                x->waitForReadyRead(50);
                told += x->readAllStandardOutput();
                return told.endsWith('\n') || x->state() != QProcess::Running;
            },
            10000);
        bool number = false;
        const int n = told.trimmed().toInt(&number);
        const QString d = QStringLiteral(":%1").arg(n);
        if (number && x->state() == QProcess::Running && serverAnswers(d)) {
            m_server = std::move(x);
            if (startWindowManager(d)) m_display = d;
        } else {
            x->kill();
            x->waitForFinished();
        }
    }
    ~XSession() {
        for (auto& p : m_children)
            stop(*p);
        if (m_wm) stop(*m_wm);
        if (m_server) stop(*m_server);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return !m_display.isEmpty(); }
    const QString& display() const { return m_display; }

    static bool toolsPresent() {
        for (const char* t : {"Xvfb", "openbox", "xprop", "xdotool", "import", "xdpyinfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(t)).isEmpty()) return false;
        return true;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // One player per user and runtime folder: players of tests running side by side
        // must not hand their files to each other.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // Shown only when a test fails: what the player and its engine did.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("kes.steps.debug=true;kes.engine.debug=true"));
        // libxkbcommon-x11 hands strndup a buffer without a terminating NUL; the strict
        // check would stop every X client of a sanitized build at start-up.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        asan.replace(QStringLiteral("strict_string_checks=1"),
                     QStringLiteral("strict_string_checks=0"));
        if (!asan.isEmpty()) env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
        return env;
    }

    // Starts a program on this display; it is stopped with the session.
    QProcess* launch(const QString& program, const QStringList& args, const QString& cwd = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        if (!cwd.isEmpty()) p->setWorkingDirectory(cwd);
        p->start(program, args);
        p->waitForStarted(5000);
        m_children.push_back(std::move(p));
        return m_children.back().get();
    }

    // Runs a tool to its end and returns what it printed; empty on failure.
    QByteArray run(const QString& tool, const QStringList& args, int timeoutMs = 10000) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(tool, args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
    }
    bool xdotool(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xdotool"), args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }

    // The first mapped window whose title is exactly `title`; 0 when none shows in time.
    qulonglong findWindow(const QString& title, int timeoutMs = 20000) const {
        qulonglong id = 0;
        waitUntil(
            [&] {
                const QByteArray out =
                    run(QStringLiteral("xdotool"),
                        {"search", "--onlyvisible", "--name",
                         QStringLiteral("^%1$").arg(QRegularExpression::escape(title))});
                id = out.split('\n').value(0).trimmed().toULongLong();
                return id != 0;
            },
            timeoutMs);
        return id;
    }

    QRect geometry(qulonglong window) const {
        const QByteArray out = run(QStringLiteral("xdotool"),
                                   {"getwindowgeometry", "--shell", QString::number(window)});
        QRect r;
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> kv = line.split('=');
            if (kv.size() != 2) continue;
            const int v = kv[1].toInt();
            if (kv[0] == "X") r.moveLeft(v);
            if (kv[0] == "Y") r.moveTop(v);
            if (kv[0] == "WIDTH") r.setWidth(v);
            if (kv[0] == "HEIGHT") r.setHeight(v);
        }
        return r;
    }

    QImage screenshot() const {
        QImage img;
        img.loadFromData(run(QStringLiteral("import"), {"-window", "root", "png:-"}), "PNG");
        return img;
    }

    bool pointAt(qulonglong window, int x, int y) const {
        return xdotool({"mousemove", "--window", QString::number(window), QString::number(x),
                        QString::number(y)});
    }
    // With no window manager nothing activates a window; the X input focus does, and Qt
    // fires a window's shortcuts only while it is active.
    bool focus(qulonglong window) const {
        return xdotool({"windowfocus", "--sync", QString::number(window)});
    }

    static bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs) return false;
            QThread::msleep(50);
        }
        return true;
    }

  private:
    // openbox on the display, with its own files in the session's folder; true once it
    // has announced itself on the root window.
    bool startWindowManager(const QString& display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.path() + "/wm-config");
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_runtime.path() + "/wm-cache");
        m_wm = std::make_unique<QProcess>();
        m_wm->setProcessEnvironment(env);
        m_wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm->setStandardOutputFile(QProcess::nullDevice());
        m_wm->start(QStringLiteral("openbox"), {"--sm-disable"});
        if (!m_wm->waitForStarted(5000)) return false;
        return waitUntil(
            [&] {
                QProcess p;
                p.start(QStringLiteral("xprop"),
                        {"-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"});
                return p.waitForFinished(3000) && p.exitCode() == 0 &&
                       p.readAllStandardOutput().contains("window id");
            },
            10000);
    }
    static bool serverAnswers(const QString& display) {
        QProcess p;
        p.start(QStringLiteral("xdpyinfo"), {"-display", display});
        return p.waitForFinished(3000) && p.exitCode() == 0;
    }
    static void stop(QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished();
        }
    }

    QString m_display;
    QTemporaryDir m_runtime;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_wm;
    std::vector<std::unique_ptr<QProcess>> m_children;
};

// Whether process `pid` holds `path` open (mpv keeps the clip it plays open).
inline bool holdsOpen(qint64 pid, const QString& path) {
    const QString want = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == want) return true;
    return false;
}

} // namespace kes::test
