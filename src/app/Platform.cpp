#include "app/Platform.h"

#include <QtGlobal>
#include <malloc.h>
#include <sys/stat.h>

namespace kes {

QByteArray platformRequest(const QByteArray& qtQpaPlatform, const QByteArray& sessionType,
                           const QByteArray& waylandDisplay) {
    if (!qtQpaPlatform.isEmpty()) return {};
    if (sessionType != "wayland" && waylandDisplay.isEmpty()) return {};
    return QByteArrayLiteral("xcb;wayland");
}

QByteArray sessionBusAddress(const QByteArray& busAddress, const QByteArray& runtimeFolder,
                             bool (*exists)(const QByteArray& path)) {
    if (!busAddress.isEmpty()) return {};
    if (!runtimeFolder.isEmpty() && exists(runtimeFolder + "/bus")) return {};
    // An address libdbus cannot use: the connection fails at once, quietly.
    return QByteArrayLiteral("disabled:");
}

void choosePlatform() {
    const QByteArray platform = platformRequest(
        qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"));
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
    const QByteArray bus =
        sessionBusAddress(qgetenv("DBUS_SESSION_BUS_ADDRESS"), qgetenv("XDG_RUNTIME_DIR"),
                          [](const QByteArray& path) {
                              struct stat st {};
                              return ::stat(path.constData(), &st) == 0;
                          });
    if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

void tuneHeap() {
    // Over a long playlist glibc's heap kept growing by tens of MB, for two reasons:
    // mpv starts fresh decoding threads for every item, each given an arena of its own;
    // and each freed frame-sized block raised glibc's mmap threshold, so later frames
    // and textures came from arenas that never shrink. Two arenas and a fixed threshold
    // (glibc's own starting value) hold it flat, at no cost measurable in playback.
    // Fixing the threshold also fixes the trim threshold, which glibc otherwise raises
    // with it: at its 128 KiB start, every freed multi-MB list of names was handed back
    // to the kernel and faulted in again, making a 32767-name open 20% slower.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
}

} // namespace kes
