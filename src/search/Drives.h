#pragma once
// The drives the search window offers: mounted volumes of real storage.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kes {

struct DriveEntry {
    QString text; // "mount point [volume name]", or the mount point alone
    QString root; // the mount point, ending in "/"
};

// Whether a mounted file system holds user files: pseudo file systems (proc, sysfs,
// cgroup, devtmpfs, ...), the system's runtime folders and container layers do not.
bool isSearchableVolume(const QString& mountPoint, const QByteArray& fsType);

DriveEntry driveEntry(const QString& mountPoint, const QString& volumeName);

// The searchable volumes in mount-point order; the one holding `folder` is always
// among them. `current` receives its index.
QList<DriveEntry> searchableDrives(const QString& folder, int* current);

} // namespace kes
