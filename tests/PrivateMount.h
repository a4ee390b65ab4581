#pragma once
// A small tmpfs of a test's own, for what needs a full or read-only disk: the test function
// runs again in a child, inside a private mount namespace (unshare -m) where the tmpfs is
// mounted at $KES_TMPFS. Only root may mount; elsewhere the caller skips, saying why.

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtTest>
#include <unistd.h>

namespace kes::test {

// The tmpfs, when this run is the one inside it; "" in the outer run.
inline QString privateTmpfs() {
    return qEnvironmentVariable("KES_TMPFS");
}

// Why the function cannot run inside a tmpfs here; "" when it can.
inline QString whyNoPrivateTmpfs() {
    if (::geteuid() != 0)
        return QStringLiteral("mounting a small tmpfs in a private mount namespace needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare(1) is not installed");
    return {};
}

// Runs test function `function` of this program again inside a private tmpfs of `size`
// ("256k"), mounted `options` ("ro" once written, or ""); the child's output on failure.
inline bool runInPrivateTmpfs(const char* function, const QString& size, QString* output,
                              bool readOnly = false) {
    const QString script = QStringLiteral(
        "mount --make-rprivate / && d=$(mktemp -d) && mount -t tmpfs -o size=$1 kes \"$d\" && "
        "{ if [ \"$4\" = ro ]; then mkdir \"$d/Kestrunedirodeze\" && "
        "mount -o remount,ro \"$d\"; fi; KES_TMPFS=\"$d\" \"$2\" \"$3\"; r=$?; "
        "umount \"$d\"; rmdir \"$d\"; exit $r; }");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script,
             QStringLiteral("sh"), size, QCoreApplication::applicationFilePath(),
             QString::fromLatin1(function), readOnly ? QStringLiteral("ro") : QString()});
    const bool ended = p.waitForFinished(120000);
    *output = QString::fromLocal8Bit(p.readAll());
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace kes::test

// In a test function: runs it inside a private tmpfs and returns, or skips saying why; in
// the run inside, goes on.
#define KES_IN_PRIVATE_TMPFS(size, readOnly)                                                       \
    do {                                                                                           \
        if (kes::test::privateTmpfs().isEmpty()) {                                                 \
            if (const QString why = kes::test::whyNoPrivateTmpfs(); !why.isEmpty())                \
                QSKIP(qPrintable(why));                                                            \
            QString output;                                                                        \
            QVERIFY2(kes::test::runInPrivateTmpfs(__func__, size, &output, readOnly),              \
                     qPrintable(output));                                                          \
            return;                                                                                \
        }                                                                                          \
    } while (false)
