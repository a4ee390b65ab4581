/*
 * Turns the mounted file systems into the sorted rows of a drive list. The overload taking only a
 * folder asks Qt for the mounts and the folder's own volume, then passes them to the other one,
 * which filters, labels, sorts and finds the current index. That second step works purely on its
 * arguments, so it gives the same result for the same volumes.
 */
#include "search/Drives.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <array>

namespace kes {

namespace {

// The added slash keeps the match to whole path parts: "/dev/shm" is under "/dev", "/development"
// is not.
bool isUnder(const QString& path, QLatin1String folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// For "/run/media/ann/STICK", mid(4) cuts off "/run" and judges "/media/ann/STICK". This has to
// come first, or the refusal of "/run" further down would drop the drive.
bool isSearchableVolume(const QString& mountPoint, const QByteArray& fsType) {
    // udisks mounts removable drives under /run/media/USER on some distributions and
    // under /media/USER on others: a drive is judged alike wherever it was put.
    if (isUnder(mountPoint, QLatin1String("/run/media")))
        return isSearchableVolume(mountPoint.mid(4), fsType);
    static constexpr std::array pseudo = {
        "proc",        "sysfs",       "cgroup",   "cgroup2",  "devtmpfs",
        "devpts",      "mqueue",      "debugfs",  "tracefs",  "securityfs",
        "pstore",      "bpf",         "configfs", "fusectl",  "hugetlbfs",
        "autofs",      "binfmt_misc", "nsfs",     "efivarfs", "rpc_pipefs",
        "selinuxfs",   "nfsd",        "ramfs",    "squashfs", "fuse.gvfsd-fuse",
        "fuse.portal", "fuse.lxcfs",
    };
    // tmpfs is kept where users put files themselves (/tmp, a mount of their own).
    if (fsType == "tmpfs")
        return !isUnder(mountPoint, QLatin1String("/run")) &&
               !isUnder(mountPoint, QLatin1String("/dev")) &&
               !isUnder(mountPoint, QLatin1String("/sys")) &&
               !isUnder(mountPoint, QLatin1String("/proc"));
    if (std::any_of(pseudo.begin(), pseudo.end(), [&](const char* t) { return fsType == t; }))
        return false;
    // Everything under the runtime and kernel folders, and the layers of container
    // engines, is the system's own.
    for (const char* system : {"/proc", "/sys", "/dev", "/run", "/var/lib/docker",
                               "/var/lib/containers", "/var/lib/snapd", "/snap", "/boot/efi"})
        if (isUnder(mountPoint, QLatin1String(system))) return false;
    // Whatever was not refused counts as searchable, so a file system type unknown to this code is
    // offered.
    return true;
}

// "/mnt/a" named "Data" gives the text "/mnt/a [Data]" and the root "/mnt/a/"; "/" stays "/" as
// root, with no second slash.
DriveEntry driveEntry(const QString& mountPoint, const QString& volumeName) {
    DriveEntry e;
    e.text = volumeName.isEmpty()
                 ? mountPoint
                 : mountPoint + QStringLiteral(" [") + volumeName + QLatin1Char(']');
    e.root = mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
    return e;
}

QList<DriveEntry> searchableDrives(const QString& here, const QString& hereName,
                                   const QList<MountedVolume>& volumes, int* current) {
    QList<DriveEntry> drives;
    QStringList seen;
    bool haveHere = false;
    for (const MountedVolume& v : volumes) {
        const QString& mount = v.mountPoint;
        // A mount point listed twice, as when one file system is mounted over another, gets one
        // row, from the first listing that passes the filter.
        if (seen.contains(mount)) continue;
        // The volume at `here` skips the filter, so the folder in use can be searched even on a
        // tmpfs under "/run".
        if (mount != here && !isSearchableVolume(mount, v.fsType)) continue;
        seen << mount;
        drives << driveEntry(mount, v.name);
        haveHere = haveHere || mount == here;
    }
    // Covers a `here` that is absent from `volumes`; an empty one adds no row.
    if (!haveHere && !here.isEmpty()) drives << driveEntry(here, hereName);
    std::sort(drives.begin(), drives.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.root < b.root; });
    // Looked up only after the sort, which moves the rows. An empty `here` becomes the root "/"
    // and so selects that volume if it is listed; with no match the index stays 0.
    if (current) {
        *current = 0;
        for (int i = 0; i < drives.size(); ++i)
            if (drives[i].root == driveEntry(here, {}).root) *current = i;
    }
    return drives;
}

QList<DriveEntry> searchableDrives(const QString& folder, int* current) {
    const QString here = QStorageInfo(folder).rootPath();
    QList<MountedVolume> volumes;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        // Files mounted over files (a container's /etc/hosts) are no drives.
        if (!v.isValid() || !QFileInfo(v.rootPath()).isDir()) continue;
        volumes << MountedVolume{v.rootPath(), v.fileSystemType(), v.name()};
    }
    return searchableDrives(here, here.isEmpty() ? QString() : QStorageInfo(here).name(), volumes,
                            current);
}

} // namespace kes
