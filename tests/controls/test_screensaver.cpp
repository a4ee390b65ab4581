// The screen saver is kept away while a video plays and let go on pause, end and quit,
// against a stand-in screen saver on a private session bus.
#include "PrivateBus.h"
#include "TestSupport.h"
#include "desktop/MediaControls.h"
#include "desktop/ScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QTimer>

using namespace kes;
using kes::test::Harness;
using kes::test::PrivateBus;

// The desktop's screen saver: hands out cookies and records what it was asked.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
  public:
    QStringList log; // "Inhibit <app>: <cookie>", "UnInhibit <cookie>"
    QSet<uint> held;

  public slots:
    uint Inhibit(const QString& app, const QString& reason) {
        Q_UNUSED(reason);
        const uint cookie = ++m_next;
        held.insert(cookie);
        log << QStringLiteral("Inhibit %1: %2").arg(app).arg(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie) {
        held.remove(cookie);
        log << QStringLiteral("UnInhibit %1").arg(cookie);
    }
    // Not the desktop's: a call that, answered, shows that whatever one connection sent
    // before it has been handled, since the bus keeps a connection's messages in order.
    void Echo() {}

  private:
    uint m_next = 40;
};

class TestScreenSaver : public QObject {
    Q_OBJECT
    PrivateBus m_bus;
    std::unique_ptr<FakeScreenSaver> m_saver;
    std::optional<QDBusConnection> m_desktop;
    std::optional<QDBusConnection> m_player;
    std::unique_ptr<Harness> h;

    void tick() { h->flow->mediaControls()->refresh(); }
    // Everything `from` sent so far has reached the screen saver once this returns.
    void roundTrip(QDBusConnection from) {
        const QDBusMessage reply = test::callAndWait(
            from, QDBusMessage::createMethodCall(
                      m_desktop->baseService(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Echo")));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

  private slots:
    void initTestCase() {
        QVERIFY2(!PrivateBus::address().isEmpty(), "run inside dbus-run-session");
    }
    void init() {
        m_saver = std::make_unique<FakeScreenSaver>();
        m_desktop = m_bus.connect(QStringLiteral("desktop"));
        QVERIFY(m_desktop->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          m_saver.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(m_desktop->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        m_player = m_bus.connect(QStringLiteral("player"));
        h = std::make_unique<Harness>(test::UseEngine::Fake, *m_player);
        h->form1().Timer1->stop(); // ticked by hand
    }
    void cleanup() {
        h.reset();
        m_player.reset();
        m_desktop.reset();
        m_bus.closeAll();
        m_saver.reset();
    }

    void heldWhilePlaying() {
        tick();
        roundTrip(*m_player);
        QVERIFY(m_saver->log.isEmpty()); // nothing plays yet
        h->form1().player().playFiles({QStringLiteral("/v/a.avi"), QStringLiteral("/v/b.avi")});
        tick();
        QTRY_COMPARE(m_saver->held.size(), 1);
        QCOMPARE(m_saver->log.first(),
                 QStringLiteral("Inhibit %1: 41").arg(QCoreApplication::applicationName()));
        // The next entry plays on: the inhibition stays, asked for only once.
        h->form1().player().nextEntry();
        tick();
        tick();
        roundTrip(*m_player);
        QCOMPARE(m_saver->log.size(), 1);

        h->form1().player().setPaused(true);
        tick();
        QTRY_VERIFY(m_saver->held.isEmpty());
        QCOMPARE(m_saver->log.last(), QStringLiteral("UnInhibit 41"));

        h->form1().player().setPaused(false);
        tick();
        QTRY_COMPARE(m_saver->held, QSet<uint>{42});
        h->engine->endItem();
        tick();
        QTRY_VERIFY(m_saver->held.isEmpty());
        QCOMPARE(m_saver->log.last(), QStringLiteral("UnInhibit 42"));
    }

    void releasedOnQuit_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("cookie held") << true;
        // Regression: a quit before the answer came left the screen saver held.
        QTest::newRow("answer on its way") << false;
    }
    void releasedOnQuit() {
        QFETCH(bool, answered);
        h->form1().player().playFiles({QStringLiteral("/v/a.avi")});
        tick();
        if (answered)
            QTRY_VERIFY(h->flow->mediaControls()->findChild<ScreenSaverInhibitor*>()->inhibited());
        h.reset();
        QTRY_COMPARE(m_saver->log.size(), 2);
        QVERIFY(m_saver->held.isEmpty());
    }

    // A pause while the service is still answering must not leave the cookie held.
    void pauseBeforeTheAnswer() {
        h->form1().player().playFiles({QStringLiteral("/v/a.avi")});
        tick();
        h->form1().player().setPaused(true);
        tick();
        QTRY_COMPARE(m_saver->log.size(), 2);
        QVERIFY(m_saver->held.isEmpty());
    }

    // A desktop without a screen saver is asked once per start of playback, not per tick.
    void serviceMissing() {
        QVERIFY(m_desktop->unregisterService(QStringLiteral("org.freedesktop.ScreenSaver")));
        const QDBusConnection lonely = m_bus.connect(QStringLiteral("lonely"));
        ScreenSaverInhibitor inhibitor(lonely);
        inhibitor.setInhibited(true);
        QVERIFY(inhibitor.asking());
        QTRY_VERIFY(!inhibitor.asking()); // the bus's error answer came back
        QVERIFY(m_desktop->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        inhibitor.setInhibited(true);
        QVERIFY(!inhibitor.asking());
        roundTrip(lonely);
        QVERIFY(m_saver->log.isEmpty());
        QVERIFY(!inhibitor.inhibited());
        inhibitor.setInhibited(false);
        inhibitor.setInhibited(true);
        QTRY_VERIFY(inhibitor.inhibited());
        QCOMPARE(m_saver->held.size(), 1);
    }
};

QTEST_MAIN(TestScreenSaver)
#include "test_screensaver.moc"
