#include "desktop/ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace kes {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
}

void ScreenSaverInhibitor::setInhibited(bool on) {
    m_wanted = on;
    if (!on) {
        m_unavailable = false; // the next start of playback asks again
        release();
        return;
    }
    if (m_cookie || m_pending || m_unavailable) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Playing a video");
    // Asynchronous: the service may be slow, and the GUI thread never waits on the bus.
    m_pending = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            m_unavailable = true;
            return;
        }
        m_cookie = reply.value();
        // The video may have paused while the answer was on its way.
        if (!m_wanted) release();
    });
}

void ScreenSaverInhibitor::release() {
    if (!m_cookie) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    m_bus.send(call);
}

} // namespace kes
