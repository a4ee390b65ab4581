// The desktop's media controls (MPRIS 2) on a private session bus, over the scripted
// engine, seen as a desktop widget sees them.
#include "NameBytes.h"
#include "PrivateBus.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "desktop/MediaControls.h"
#include "playlist/PlaylistModel.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QTimer>
#include <QUrl>

using namespace kes;
using kes::test::Harness;
using kes::test::PrivateBus;

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kName = QStringLiteral("org.mpris.MediaPlayer2.kestrunedirodeze");

} // namespace

// Every PropertiesChanged of the player's interface, as a widget hears it.
class ChangeLog : public QObject {
    Q_OBJECT
  public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
    // The last value sent for `property`, invalid when none was.
    QVariant last(const QString& property) const {
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            if (it->contains(property)) return it->value(property);
        return {};
    }
  public slots:
    void changed(const QString& interface, const QVariantMap& props, const QStringList&) {
        if (interface == kPlayer) changes << props;
    }
    void seeked(qlonglong position) { seeks << position; }
};

class TestMpris : public QObject {
    Q_OBJECT
    PrivateBus m_bus;
    std::unique_ptr<Harness> h;
    std::optional<QDBusConnection> m_client;
    ChangeLog m_log;
    QString m_files[3];

    QString service() const { return h->flow->mediaControls()->serviceName(); }
    QDBusMessage call(const QString& interface, const QString& method, QVariantList args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service(), kPath, interface, method);
        m.setArguments(args);
        return kes::test::callAndWait(*m_client, m);
    }
    QDBusMessage playerCall(const QString& method, QVariantList args = {}) {
        return call(kPlayer, method, std::move(args));
    }
    QVariant property(const QString& interface, const QString& name) {
        const QDBusMessage r = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
        if (r.type() != QDBusMessage::ReplyMessage) return {};
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }
    QVariantMap metadata() {
        return qdbus_cast<QVariantMap>(property(kPlayer, QStringLiteral("Metadata")));
    }
    QString status() { return property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    void playAll() {
        h->form1().player().playFiles({m_files[0], m_files[1], m_files[2]});
        h->flow->mediaControls()->refresh();
    }

  private slots:
    void initTestCase() {
        QVERIFY2(!PrivateBus::address().isEmpty(), "run inside dbus-run-session");
        describeApplication();
    }
    void init() {
        h = std::make_unique<Harness>(test::UseEngine::Fake,
                                      m_bus.connect(QStringLiteral("player")));
        for (int i = 0; i < 3; ++i)
            m_files[i] = h->programDir.filePath(QStringLiteral("影片%1.avi").arg(i + 1));
        h->form1();
        m_client = m_bus.connect(QStringLiteral("client"));
        QVERIFY(m_client->isConnected());
        m_log.changes.clear();
        m_log.seeks.clear();
        QVERIFY(m_client->connect(service(), kPath,
                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                  QStringLiteral("PropertiesChanged"), &m_log,
                                  SLOT(changed(QString, QVariantMap, QStringList))));
        QVERIFY(m_client->connect(service(), kPath, kPlayer, QStringLiteral("Seeked"), &m_log,
                                  SLOT(seeked(qlonglong))));
    }
    void cleanup() {
        m_client.reset();
        h.reset();
        m_bus.closeAll();
    }

    void rootInterface() {
        QCOMPARE(service(), kName);
        QCOMPARE(property(kRoot, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("org.kestrunedirodeze.Player"));
        QCOMPARE(property(kRoot, QStringLiteral("Identity")).toString(),
                 QStringLiteral("Kestrunedirodeze"));
        QCOMPARE(property(kRoot, QStringLiteral("CanRaise")).toBool(), true);
        QCOMPARE(property(kRoot, QStringLiteral("CanQuit")).toBool(), true);
        QCOMPARE(property(kRoot, QStringLiteral("SupportedUriSchemes")).toStringList(),
                 QStringList{QStringLiteral("file")});
        QCOMPARE(call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(h->ended);
    }

    void nothingLoaded() {
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QVERIFY(metadata().isEmpty());
        QCOMPARE(property(kPlayer, QStringLiteral("CanPlay")).toBool(), false);
        QCOMPARE(property(kPlayer, QStringLiteral("CanControl")).toBool(), true);
        QCOMPARE(property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);
        // A call with nothing to play changes nothing and does not fail.
        QCOMPARE(playerCall(QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(status(), QStringLiteral("Stopped"));
    }

    void playPauseFlipsStatus() {
        playAll();
        QCOMPARE(status(), QStringLiteral("Playing"));
        playerCall(QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        QVERIFY(h->engine->isPaused());
        QCOMPARE(m_log.last(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        playerCall(QStringLiteral("PlayPause"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        QVERIFY(!h->engine->isPaused());
        playerCall(QStringLiteral("Pause"));
        playerCall(QStringLiteral("Pause"));
        QCOMPARE(status(), QStringLiteral("Paused"));
        playerCall(QStringLiteral("Play"));
        QCOMPARE(status(), QStringLiteral("Playing"));
        // Stop holds the picture at the start.
        playerCall(QStringLiteral("Stop"));
        QVERIFY(h->engine->isPaused());
        QCOMPARE(h->engine->Position(), 0.0);
        QCOMPARE(status(), QStringLiteral("Stopped"));
        // Space pauses too: the widget hears of it within a tick.
        h->form1().player().togglePause();
        QTRY_COMPARE(m_log.last(QStringLiteral("PlaybackStatus")).toString(),
                     QStringLiteral("Playing"));
    }

    void endedItemIsStopped() {
        h->form1().player().playFiles({m_files[2]}); // nothing follows it
        h->flow->mediaControls()->refresh();
        h->engine->endItem();
        h->flow->mediaControls()->refresh();
        QCOMPARE(status(), QStringLiteral("Stopped"));
        QCOMPARE(m_log.last(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
    }

    void nextAndPreviousAtTheEnds() {
        playAll();
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoPrevious")).toBool(), false);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
        playerCall(QStringLiteral("Previous"));
        QCOMPARE(h->engine->MediaPath(), m_files[0]);
        playerCall(QStringLiteral("Next"));
        QCOMPARE(h->engine->MediaPath(), m_files[1]);
        QCOMPARE(h->form3().ListIndex(), 1);
        QCOMPARE(m_log.last(QStringLiteral("CanGoPrevious")).toBool(), true);
        playerCall(QStringLiteral("Next"));
        QCOMPARE(h->engine->MediaPath(), m_files[2]);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
        QCOMPARE(m_log.last(QStringLiteral("CanGoNext")).toBool(), false);
        playerCall(QStringLiteral("Next"));
        QCOMPARE(h->engine->MediaPath(), m_files[2]);
        playerCall(QStringLiteral("Previous"));
        QCOMPARE(h->engine->MediaPath(), m_files[1]);
    }

    void metadataFollowsTheItem() {
        h->engine->scriptLength(m_files[0], 90.5);
        h->engine->scriptLength(m_files[1], 12);
        playAll();
        QVariantMap m = metadata();
        QCOMPARE(m.value(QStringLiteral("xesam:url")).toString(),
                 QUrl::fromLocalFile(m_files[0]).toString(QUrl::FullyEncoded));
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("影片1"));
        QCOMPARE(m.value(QStringLiteral("mpris:length")).toLongLong(), 90'500'000);
        const QString first =
            m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
        QVERIFY(first.startsWith(QLatin1Char('/')));

        playerCall(QStringLiteral("Next"));
        m = metadata();
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("影片2"));
        QCOMPARE(m.value(QStringLiteral("mpris:length")).toLongLong(), 12'000'000);
        QVERIFY(m.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path() != first);
        const QVariantMap sent = qdbus_cast<QVariantMap>(m_log.last(QStringLiteral("Metadata")));
        QCOMPARE(sent.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("影片2"));
    }

    void seekAndSetPosition() {
        playAll();
        h->engine->setPositionValue(20);
        h->engine->clearCalls();
        playerCall(QStringLiteral("Seek"), {qlonglong(-5'000'000)});
        QCOMPARE(h->engine->calls(), QStringList{QStringLiteral("SeekBy=-5,exact")});
        QVERIFY(!m_log.seeks.isEmpty());
        QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), 15'000'000);

        const QVariant track = metadata().value(QStringLiteral("mpris:trackid"));
        h->engine->clearCalls();
        playerCall(QStringLiteral("SetPosition"), {track, qlonglong(30'000'000)});
        QCOMPARE(h->engine->calls(), QStringList{QStringLiteral("Position=30")});
        QCOMPARE(m_log.seeks.last(), 30'000'000);
        // Meant for another item, or past the end: ignored.
        h->engine->clearCalls();
        playerCall(QStringLiteral("SetPosition"),
                   {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/other"))), qlonglong(1)});
        playerCall(QStringLiteral("SetPosition"), {track, qlonglong(61'000'000)});
        QVERIFY(h->engine->calls().isEmpty());
        // A key's jump is a seek for the widgets as well.
        const int before = int(m_log.seeks.size());
        h->form1().player().seekBy(10, SeekMode::KeyFrame);
        QTRY_VERIFY(m_log.seeks.size() > before);
    }

    void openUri_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("opened");
        QTest::newRow("local file") << QStringLiteral("file") << true;
        QTest::newRow("web") << QStringLiteral("http://example.org/a.avi") << false;
        QTest::newRow("bare path") << QStringLiteral("/tmp/a.avi") << false;
    }
    void openUri() {
        QFETCH(QString, uri);
        QFETCH(bool, opened);
        if (uri == QLatin1String("file")) uri = QUrl::fromLocalFile(m_files[2]).toString();
        const QDBusMessage r = playerCall(QStringLiteral("OpenUri"), {uri});
        QCOMPARE(r.type() == QDBusMessage::ReplyMessage, opened);
        QCOMPARE(h->engine->MediaPath(), opened ? m_files[2] : QString());
        QCOMPARE(h->form3().count(), opened ? 1 : 0);
    }

    // The URL percent-encodes the name's own bytes both ways: a GBK name opens as the
    // file it names and comes back in the metadata as the same URL.
    void gbkNameThroughUrls() {
        const QByteArray folder = QFile::encodeName(h->programDir.path());
        QVERIFY(test::writeFileBytes(folder + '/' + test::kGbkClipName, "x"));
        const QString url = QStringLiteral("file://") +
                            QString::fromLatin1(folder.toPercentEncoding("/")) +
                            QStringLiteral("/%B2%E2%CA%D4.avi");
        const QDBusMessage r = playerCall(QStringLiteral("OpenUri"), {url});
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        const QString shown = h->programDir.path() + QLatin1Char('/') + test::kGbkClipText;
        QCOMPARE(h->engine->MediaPath(), shown);
        QCOMPARE(h->form3().model()->entries(), QStringList{shown});
        h->flow->mediaControls()->refresh();
        const QVariantMap m = metadata();
        QCOMPARE(m.value(QStringLiteral("xesam:url")).toString(), url);
        QCOMPARE(m.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("测试"));
        QCOMPARE(::unlink((folder + '/' + test::kGbkClipName).constData()), 0);
    }

    void takenNameGetsASuffix() {
        QDBusConnection other = m_bus.connect(QStringLiteral("other"));
        // This test's player holds the name: a second one must take its own.
        Harness second(test::UseEngine::Fake, m_bus.connect(QStringLiteral("second")));
        const QString name = second.flow->mediaControls()->serviceName();
        QCOMPARE(name, kName + QStringLiteral(".instance") +
                           QString::number(QCoreApplication::applicationPid()));
        QVERIFY(other.interface()->isServiceRegistered(name).value());
        QVERIFY(other.interface()->isServiceRegistered(kName).value());
    }

    void noBusNoControls() {
        Harness plain;
        QVERIFY(plain.flow->mediaControls() == nullptr);
        plain.form1().player().playFiles({m_files[0]});
        QCOMPARE(plain.engine->MediaPath(), m_files[0]);
    }
};

QTEST_MAIN(TestMpris)
#include "test_mpris.moc"
