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

void unInhibit(QDBusConnection& bus, uint cookie) {
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    bus.send(call);
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
    if (!m_request) return;
    // Quitting while the answer is on its way: the cookie is let go when it comes, without
    // keeping the program waiting for it.
    QDBusPendingCallWatcher* request = m_request;
    request->setParent(nullptr);
    disconnect(request, nullptr, this, nullptr);
    connect(request, &QDBusPendingCallWatcher::finished, request, [bus = m_bus, request]() mutable {
        request->deleteLater();
        const QDBusPendingReply<uint> reply = *request;
        if (!reply.isError()) unInhibit(bus, reply.value());
    });
}

void ScreenSaverInhibitor::setInhibited(bool on) {
    m_wanted = on;
    if (!on) {
        m_unavailable = false; // the next start of playback asks again
        release();
        return;
    }
    if (m_cookie || m_request || m_unavailable) return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Playing a video");
    // Asynchronous: the service may be slow, and the GUI thread never waits on the bus.
    m_request = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(m_request, &QDBusPendingCallWatcher::finished, this, [this] {
        m_request->deleteLater();
        const QDBusPendingReply<uint> reply = *m_request;
        m_request = nullptr;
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
    unInhibit(m_bus, *m_cookie);
    m_cookie.reset();
}

} // namespace kes
