#pragma once
// The windows as the X server and the window manager have them, read with the X tools
// (xprop, xwininfo), for tests that run under a real window manager on Xvfb.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <dlfcn.h>
#include <link.h>

namespace kes::test {

inline QByteArray x11(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

inline QString hex(WId id) {
    return QStringLiteral("0x%1").arg(qulonglong(id), 0, 16);
}

// A property's value as xprop prints it after "=" or ":"; "" when the window has none.
inline QString propertyOf(const QStringList& window, const char* name) {
    const QByteArray out = x11("xprop", window + QStringList{QString::fromLatin1(name)});
    if (out.contains("not found") || out.contains("no such atom")) return {};
    const qsizetype at = out.indexOf(out.contains('=') ? '=' : ':');
    return at < 0 ? QString() : QString::fromUtf8(out.mid(at + 1)).trimmed();
}
inline QString xProperty(WId id, const char* name) {
    return propertyOf({"-id", hex(id)}, name);
}
inline QString rootXProperty(const char* name) {
    return propertyOf({"-root"}, name);
}

// The window as the X server has it: its client area on the screen.
inline QRect clientOnScreen(WId id) {
    const QString out = QString::fromUtf8(x11("xwininfo", {"-id", hex(id)}));
    const auto number = [&](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

struct NativeWindow {
    WId id = 0;
    QRect onScreen;
};

// Every window below `id` that the X server shows, with its place on the screen.
inline QList<NativeWindow> viewableDescendants(WId id) {
    static const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+)\\b.*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+(-?\\d+"
                       ")\\+(-?\\d+)\\s*$"));
    QList<NativeWindow> found;
    // Only the children's lines carry a geometry.
    const QString tree = QString::fromUtf8(x11("xwininfo", {"-tree", "-id", hex(id)}));
    for (const QString& l : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch()) continue;
        NativeWindow w;
        w.id = WId(m.captured(1).toULongLong(nullptr, 16));
        w.onScreen = QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(2).toInt(),
                           m.captured(3).toInt());
        if (x11("xwininfo", {"-id", m.captured(1)}).contains("IsViewable")) found << w;
    }
    return found;
}

// The window's id as the X server has it now: Qt makes a window anew when it is shown
// after its stay-on-top flag changed, and QWidget::winId() keeps the first one.
inline WId xid(const QWidget* w) {
    return w->windowHandle() ? w->windowHandle()->winId() : w->internalWinId();
}

// The native windows that a widget is drawn into: they hold it, they cannot cover it.
inline QSet<WId> drawnInto(const QWidget* w) {
    QSet<WId> ids;
    for (const QWidget* n = w->nativeParentWidget(); n;
         n = n->parentWidget() ? n->parentWidget()->nativeParentWidget() : nullptr)
        ids.insert(xid(n));
    return ids;
}

// GL drivers are unloaded when the picture goes; what they keep cached is then reported as
// leaked from an unknown module, past the suppressions that name those drivers. Loaded
// libraries stay for the report.
inline void keepLoadedLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && *info->dlpi_name)
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace kes::test
