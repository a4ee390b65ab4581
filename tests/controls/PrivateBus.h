#pragma once
// Connections to the private session bus CTest starts around a test (DBUS), each under
// a name of its own so a test can play the player, a client and a desktop service.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>
#include <QTest>

namespace kes::test {

class PrivateBus {
  public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() { closeAll(); }

    static QString address() { return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"); }

    QDBusConnection connect(const QString& role) {
        const QString name = role + QString::number(++m_serial);
        m_names << name;
        return QDBusConnection::connectToBus(address(), name);
    }
    void closeAll() {
        for (const QString& n : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(n);
        m_names.clear();
    }

  private:
    QStringList m_names;
    int m_serial = 0;
};

// A call answered by a service of this same process: the event loop runs meanwhile.
inline QDBusMessage callAndWait(QDBusConnection& bus, const QDBusMessage& call) {
    return bus.call(call, QDBus::BlockWithGui, 5000);
}

} // namespace kes::test
