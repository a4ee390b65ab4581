#pragma once
// A scratch drive for the search tests: the "drive/" folder of a temporary folder
// stands in for a drive's root.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace kes::test {

// An empty file, with the folders that lead to it.
inline void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

struct TempDrive {
    QTemporaryDir tmp;
    QString root; // ends in "/", as a drive's root does

    // An empty root for the next test; false when there is no temporary folder.
    bool reset() {
        if (!tmp.isValid()) return false;
        root = tmp.path() + "/drive/";
        QDir(root).removeRecursively();
        return QDir().mkpath(root);
    }
};

} // namespace kes::test
