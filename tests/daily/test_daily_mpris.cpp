// Speed and the loop mode as the desktop's media controls (MPRIS 2) see and set them, on
// a private session bus over the scripted engine.
#include "TestSupport.h"
#include "app/Application.h"
#include "controls/MprisLog.h"
#include "controls/PrivateBus.h"
#include "desktop/MediaControls.h"

#include <QDBusVariant>
#include <QTest>

using namespace kes;
using kes::test::Harness;
using kes::test::PrivateBus;

namespace {
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

// Acts as a desktop client: init() builds a player and a second connection on the private bus, and
// the tests read and write properties over D-Bus, then compare the replies with the engine and the
// player. Get and Set are answered within the call, but change signals reach m_changes through the
// event loop and have to be waited for.
class TestDailyMpris : public QObject {
    Q_OBJECT
    PrivateBus m_bus;
    std::unique_ptr<Harness> h;
    // Optional because QDBusConnection has no default constructor; init() fills it and cleanup()
    // empties it, so call() works only between the two.
    std::optional<QDBusConnection> m_client;
    kes::test::MprisLog m_changes;

    // Get and Set belong to the Properties interface, so the message names kProps and the player's
    // interface travels as the first argument.
    QDBusMessage call(const QString& method, QVariantList args) {
        QDBusMessage m = QDBusMessage::createMethodCall(h->flow->mediaControls()->serviceName(),
                                                        kPath, kProps, method);
        m.setArguments(args);
        return kes::test::callAndWait(*m_client, m);
    }
    // An error reply holds no QDBusVariant, so the result is then an invalid QVariant, which reads
    // as 0 or an empty string and fails the comparison.
    QVariant get(const QString& name) {
        const QDBusMessage r = call("Get", {kPlayer, name});
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }
    // Set takes a variant as its third argument; without the QDBusVariant wrapper a bare double or
    // string would be sent.
    QDBusMessage set(const QString& name, const QVariant& value) {
        return call("Set", {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    }

  private slots:
    void initTestCase() {
        QVERIFY2(!PrivateBus::address().isEmpty(), "run inside dbus-run-session");
        describeApplication();
    }
    void init() {
        h = std::make_unique<Harness>(test::UseEngine::Fake, m_bus.connect("player"));
        h->form1();
        m_client = m_bus.connect("client");
        // The log outlives the row, so a value left by the row before could end a QTRY_COMPARE too
        // early.
        m_changes.changes.clear();
        QVERIFY(m_client->connect(h->flow->mediaControls()->serviceName(), kPath, kProps,
                                  "PropertiesChanged", &m_changes,
                                  SLOT(changed(QString, QVariantMap, QStringList))));
        h->form1().player().playFiles({"/v/a.avi", "/v/b.avi"});
    }
    void cleanup() {
        // The harness was given the player's connection, so it goes before the bus connections are
        // closed.
        m_client.reset();
        h.reset();
        m_bus.closeAll();
    }

    void rate_data() {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("paused");
        QTest::newRow("1.5") << 1.5 << 1.5 << false;
        // Out-of-range rates are clamped and still get a normal reply: 8.0 ends as 3.0, and 0.25
        // below ends as 0.5.
        QTest::newRow("above the maximum") << 8.0 << 3.0 << false;
        QTest::newRow("below the minimum") << 0.25 << 0.5 << false;
        // Zero pauses the engine and leaves the speed at 1.0, which Rate goes on reporting.
        QTest::newRow("zero pauses") << 0.0 << 1.0 << true;
    }
    void rate() {
        QFETCH(double, asked);
        QFETCH(double, speed);
        QFETCH(bool, paused);
        QCOMPARE(get("MinimumRate").toDouble(), 0.5);
        QCOMPARE(get("MaximumRate").toDouble(), 3.0);
        QCOMPARE(get("Rate").toDouble(), 1.0);
        QCOMPARE(set("Rate", asked).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(h->engine->speed(), speed);
        QCOMPARE(h->engine->isPaused(), paused);
        QCOMPARE(get("Rate").toDouble(), speed);
        // The zero row leaves Rate at 1.0, so there is no new value to wait for.
        if (speed != 1.0) QTRY_COMPARE(m_changes.last("Rate").toDouble(), speed);
        // A change made on the keys reaches the desktop too.
        h->form1().player().setSpeed(1.0);
        h->flow->mediaControls()->refresh();
        QCOMPARE(get("Rate").toDouble(), 1.0);
    }

    void loopStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("mode");
        QTest::newRow("Track") << "Track" << int(LoopMode::Entry);
        QTest::newRow("Playlist") << "Playlist" << int(LoopMode::List);
        QTest::newRow("None") << "None" << int(LoopMode::Off);
    }
    void loopStatus() {
        QFETCH(QString, status);
        QFETCH(int, mode);
        QCOMPARE(get("LoopStatus").toString(), QString("None"));
        // The mode starts as None, so that row first moves to List; otherwise setting None would
        // change nothing and no signal could be expected.
        if (status == "None") {
            h->form1().player().setLoopMode(LoopMode::List);
            h->flow->mediaControls()->refresh();
        }
        QCOMPARE(set("LoopStatus", status).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(int(h->form1().player().loopMode()), mode);
        QCOMPARE(get("LoopStatus").toString(), status);
        QTRY_COMPARE(m_changes.last("LoopStatus").toString(), status);
        // A name MPRIS does not have changes nothing.
        set("LoopStatus", "Sometimes");
        QCOMPARE(get("LoopStatus").toString(), status);
    }
};

QTEST_MAIN(TestDailyMpris)
#include "test_daily_mpris.moc"
