#pragma once
// One walk of a drive with everything the search tests compare afterwards.

#include "search/DriveWalk.h"
#include "shared/Failure.h"

#include <QStringList>

namespace kes::test {

struct Walked {
    WalkEnd end = WalkEnd::Failed;
    QStringList found;
    QList<qsizetype> queuedWhenFound; // SubDir's size at each found file
    QStringList subDir;
};

// `limit` found files, and the next one fails as a full result list does.
inline Walked walk(FolderSource& source, const QString& root, const QString& pattern,
                   int limit = 1 << 30) {
    DriveWalk w(source);
    Walked r;
    r.end = w.run(root, NamePattern(pattern), [&](const QString& path) {
        if (r.found.size() >= limit) fail(FailCode::LimitReached);
        r.found << path;
        r.queuedWhenFound << w.SubDir().size();
    });
    r.subDir = w.SubDir();
    return r;
}

} // namespace kes::test
