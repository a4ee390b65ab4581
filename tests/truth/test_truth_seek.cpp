// Seeks tell the truth: a step forward (Right, Up, the wheel turned up) lands at or after
// its target, on the next key frame or exactly, and a step back at or before it, on a clip
// whose key frames lie 10 s apart and whose frames show their own number, so where it
// landed is read off the picture as well as the position.
#include "NumberedClip.h"
#include "TestSupport.h"
#include "player/SeekPreview.h"
#include "shared/Controls.h"

#include <QAction>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <optional>

using namespace kes;
using namespace kes::test;

namespace {

// A key frame may lie a frame or so short of where the core stepped from.
constexpr double kSlack = 0.12;
constexpr double kLength = 75;

} // namespace

class TestTruthSeek : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString clip;
    std::unique_ptr<Harness> h;
    int shots = 0;

    MediaEngine& mp() { return *h->form1().mp1; }

    // The frame the picture shows now, from a screenshot; -1 when none came.
    int shownFrame() {
        const QString file = dir.filePath(QStringLiteral("shot%1.png").arg(++shots));
        // The engine's answer says when the file is whole.
        auto answer = std::make_shared<std::optional<bool>>();
        mp().saveScreenshot(file, [answer](bool written) { *answer = written; });
        QImage picture;
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000) || !**answer ||
            !picture.load(file))
            return -1;
        QFile::remove(file);
        return frameNumberOf(picture);
    }

    // Where a seek landed once it has: the picture and the position agree, twice running.
    double landed() {
        int agreed = -1;
        double position = -1;
        const bool settled = QTest::qWaitFor(
            [&] {
                const int frame = shownFrame();
                position = mp().Position();
                const bool agree = frame >= 0 && std::abs(frame / kFramesPerSecond - position) <
                                                     0.5 / kFramesPerSecond + 0.01;
                const bool again = agree && frame == agreed;
                agreed = agree ? frame : -1;
                return again;
            },
            30000);
        if (!settled)
            qWarning("not settled: frame %d, position %f, state %d, paused %d", shownFrame(),
                     mp().Position(), int(mp().state()), int(mp().isPaused()));
        return settled ? position : -1;
    }

    void act(const QString& action) {
        if (action.startsWith(QLatin1String("wheel"))) {
            QWidget* client = h->form1().client();
            const QPointF at(client->width() / 2.0, client->height() / 3.0);
            const int notch = action.endsWith(QLatin1String("up")) ? 120 : -120;
            QWheelEvent wheel(at, client->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(client, &wheel);
        } else {
            QAction* a = h->form1().findChild<QAction*>(action);
            QVERIFY2(a, qPrintable(action));
            a->trigger();
        }
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        clip = makeNumberedClip(dir.path(), QStringLiteral("h264"), int(kLength));
        QVERIFY(!clip.isEmpty());
        h = std::make_unique<Harness>(UseEngine::Mpv);
        h->form1().show();
        h->form1().player().playFiles({clip});
        QTRY_COMPARE_WITH_TIMEOUT(mp().state(), EngineState::Playing, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(mp().ClipLength() > kLength - 1, 20000);
    }
    void cleanupTestCase() { h.reset(); }

    // From 2.3 s, Right went to the key frame at 0 s, and stayed near it press after press.
    void stepsLandOnTheirSide_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("step");
        QTest::newRow("Right from 2.3") << 2.3 << "forward5" << 5.0;
        QTest::newRow("Right from 12.5") << 12.5 << "forward5" << 5.0;
        QTest::newRow("Right with no key frame after its target") << 66.5 << "forward5" << 5.0;
        QTest::newRow("Up from 2.3") << 2.3 << "forward60" << 60.0;
        QTest::newRow("wheel up from 2.0") << 2.0 << "wheel up" << 5.0;
        QTest::newRow("wheel up from 20.5") << 20.5 << "wheel up" << 5.0;
        QTest::newRow("Left from 27") << 27.0 << "back5" << -5.0;
        QTest::newRow("Left from 3") << 3.0 << "back5" << -5.0;
        QTest::newRow("wheel down from 15") << 15.0 << "wheel down" << -5.0;
        QTest::newRow("Down from 70.5") << 70.5 << "back60" << -60.0;
    }
    void stepsLandOnTheirSide() {
        QFETCH(double, from);
        QFETCH(QString, action);
        QFETCH(double, step);
        mp().setPaused(true);
        mp().setPosition(from);
        const double start = landed();
        QVERIFY(start >= 0);
        QVERIFY2(std::abs(start - from) < kSlack, qPrintable(QString::number(start)));
        const std::uint64_t seeks = mp().seekCount();
        act(action);
        QCOMPARE(mp().seekCount(), seeks + 1);
        const double target = std::max(0.0, start + step);
        const double at = landed();
        QVERIFY(at >= 0);
        const QString where = QStringLiteral("from %1 by %2: at %3").arg(start).arg(step).arg(at);
        if (step > 0) {
            QVERIFY2(at >= target - kSlack, qPrintable(where));
            // No further than the next key frame.
            const double next = std::ceil(target / kKeyFrameSeconds) * kKeyFrameSeconds;
            QVERIFY2(at <= next + kSlack, qPrintable(where));
        } else {
            QVERIFY2(at <= target + kSlack, qPrintable(where));
            const double before = std::floor(target / kKeyFrameSeconds) * kKeyFrameSeconds;
            QVERIFY2(at >= before - kSlack, qPrintable(where));
        }
        QCOMPARE(mp().state(), EngineState::Playing);
        QVERIFY(mp().isPaused());
    }

    // A click on the groove stepped a page (10 s) towards the point instead of going there.
    void aClickOnTheGrooveGoesWhereItPoints() {
        mp().setPaused(true);
        h->form1().Timer1_Timer(); // the slider takes the item's range
        Slider* slider = h->form1().Slider1;
        const int x = slider->width() * 3 / 4;
        const int value = sliderValueAt(*slider, x);
        QVERIFY(value > slider->Min() + (slider->Max() - slider->Min()) / 2);
        const std::uint64_t seeks = mp().seekCount();
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
        QCOMPARE(mp().seekCount(), seeks + 1);
        QCOMPARE(slider->Value(), value);
        const double at = landed();
        QVERIFY2(std::abs(at - value) < kSlack, qPrintable(QString::number(at)));
    }

    // Playing on after a step: the position goes on from where it landed, never back.
    void playbackGoesOnAfterAStep_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("step");
        QTest::newRow("Right") << "forward5" << 5.0;
        QTest::newRow("Right with no key frame after its target") << "forward5" << 5.0;
        QTest::newRow("wheel up") << "wheel up" << 5.0;
    }
    void playbackGoesOnAfterAStep() {
        QFETCH(QString, action);
        QFETCH(double, step);
        const bool lastStretch = QString(QTest::currentDataTag()).contains("no key frame");
        mp().setPosition(lastStretch ? 66.0 : 1.0);
        mp().setPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(!mp().isPaused() && mp().Position() > (lastStretch ? 66.3 : 1.3),
                                 20000);
        const double pressed = mp().Position();
        act(action);
        double lowest = mp().Position();
        QVERIFY(QTest::qWaitFor(
            [&] {
                lowest = std::min(lowest, mp().Position());
                return mp().Position() >= pressed + step - kSlack;
            },
            30000));
        QVERIFY2(lowest >= pressed - kSlack, qPrintable(QString::number(lowest)));
        const double landedAt = mp().Position();
        QTRY_VERIFY_WITH_TIMEOUT(mp().Position() > landedAt + 1.0, 20000);
        QVERIFY(!mp().isPaused());
        QCOMPARE(mp().state(), EngineState::Playing);
    }
};

QTEST_MAIN(TestTruthSeek)
#include "test_truth_seek.moc"
