// Continuous play on the real engine: a playlist of short clips, one of them broken,
// plays through by itself in order and stops after the last.

#include "Clips.h"
#include "ForwardingEngine.h"
#include "TestSupport.h"
#include "shared/Controls.h"
#include "shared/Numeric.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kes;

namespace {

// Passes everything to the real engine and notes what the player asked of it, with the
// state the previous item was in at that moment.
class RecordingEngine final : public test::ForwardingEngine {
  public:
    RecordingEngine() : ForwardingEngine(test::silentMpv()) {}
    QStringList log;

    void setMediaPath(const QString& path) override {
        log << QStringLiteral("MediaPath=%1 after %2").arg(QFileInfo(path).fileName(), name());
        inner.setMediaPath(path);
    }
    QString MediaPath() const override { return inner.MediaPath(); }
    void Start() override {
        log << QStringLiteral("Start %1").arg(QFileInfo(inner.MediaPath()).fileName());
        inner.Start();
    }

  private:
    QString name() const {
        static const char* names[] = {"Empty", "Opening", "Playing", "Ended", "Failed"};
        return QString::fromLatin1(names[int(inner.state())]);
    }
};

} // namespace

class TestAdvanceEngine : public QObject {
    Q_OBJECT
  private slots:
    void threeClipsOneBrokenPlayInOrder() {
        QTemporaryDir media;
        const QString one = test::makeClip(media.path(), "avi", 1, "1");
        const QString two = test::makeClip(media.path(), "text", 1, "2");
        const QString three = test::makeClip(media.path(), "mpg", 1, "3");
        QVERIFY(!one.isEmpty() && !two.isEmpty() && !three.isEmpty());

        RecordingEngine* engine = nullptr;
        test::Harness h([&engine] {
            auto e = std::make_unique<RecordingEngine>();
            engine = e.get();
            return e;
        });
        h.form1().show();
        h.dialogs->answer({one, two, three});
        h.trigger(QStringLiteral("open"));

        // The tick runs on its own timer; the last clip ends a few seconds later.
        QTRY_VERIFY_WITH_TIMEOUT(
            h.form3().ListIndex() == 2 && engine->state() == EngineState::Ended, 20000);
        // Nothing may follow the last entry, however many ticks look at it.
        QSignalSpy ticks(h.form1().Timer1, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 20000);
        const QStringList expected = {
            // the open command puts the first entry and starts it, twice over
            "MediaPath=1.avi after Empty", "Start 1.avi", "MediaPath=1.avi after Opening",
            "Start 1.avi",
            // the advance puts the next entry twice and starts it, only once the item ended
            "MediaPath=2.avi after Ended", "MediaPath=2.avi after Opening", "Start 2.avi",
            // the broken clip counts as ended
            "MediaPath=3.mpg after Failed", "MediaPath=3.mpg after Opening", "Start 3.mpg"};
        QCOMPARE(engine->log, expected);
        QCOMPARE(h.form3().ListIndex(), 2);
        QVERIFY(h.messages->shown().empty()); // no box for the broken clip
        QCOMPARE(h.form1().Slider1->Value(),
                 roundToInt32(engine->Position() + 2)); // the tick still follows the engine
    }
};

QTEST_MAIN(TestAdvanceEngine)
#include "test_advance_engine.moc"
