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

// A mounted file system as the system lists it.
struct MountedVolume {
    QString mountPoint;
    QByteArray fsType;
    QString name; // the volume's label, "" for none
};

// The searchable volumes among `volumes`, in mount-point order; the one mounted at
// `here` (named `hereName`) is always among them. `current` receives its index.
QList<DriveEntry> searchableDrives(const QString& here, const QString& hereName,
                                   const QList<MountedVolume>& volumes, int* current);

// The same for the volumes mounted now and the one holding `folder`.
QList<DriveEntry> searchableDrives(const QString& folder, int* current);

} // namespace kes
