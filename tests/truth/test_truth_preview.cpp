// The seek preview tells the truth: every picture it shows is the frame of the moment its
// label names, the pointed moment's own frame once it has come and a key frame before it,
// labelled with the key frame's time, until then. Read off clips whose frames show their
// own number, with key frames up to 10 s apart.
#include "NumberedClip.h"
#include "TestSupport.h"
#include "player/SeekPreview.h"
#include "shared/Controls.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace kes;
using namespace kes::test;

class TestTruthPreview : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QHash<QString, QString> clips;
    std::unique_ptr<Harness> h;
    SeekPreview* preview = nullptr;
    QStringList untrue; // what was shown under a label it did not match
    int shown = 0;

    static constexpr int kWait = 30000; // a loaded machine decodes slowly
    static constexpr double kLength = 75;

    Slider* slider() { return h->form1().Slider1; }

    int xOf(int value) {
        int first = -1, last = -1;
        for (int x = 0; x < slider()->width(); ++x)
            if (sliderValueAt(*slider(), x) == value) {
                if (first < 0) first = x;
                last = x;
            }
        return first < 0 ? -1 : (first + last) / 2;
    }

    // Whatever the preview shows after a picture came must match its label.
    void check() {
        if (!preview->isVisible() || preview->picture().isNull()) return;
        ++shown;
        const int frame = frameNumberOf(preview->picture());
        const double seconds = preview->pictureSeconds();
        // The frame shown at that time: the last one starting at or before it.
        const int expected = int(std::floor(seconds * kFramesPerSecond + 1e-6));
        if (frame != expected || preview->timeText() != previewTime(seconds))
            untrue << QStringLiteral("frame %1 labelled %2 (%3 s, %4)")
                          .arg(frame)
                          .arg(preview->timeText())
                          .arg(seconds)
                          .arg(preview->pictureIsExact() ? "exact" : "key frame");
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        for (const char* codec : {"h264", "rv20"}) {
            clips[codec] = makeNumberedClip(dir.path(), codec, int(kLength));
            QVERIFY2(!clips[codec].isEmpty(), codec);
        }
    }
    void init() {
        h = std::make_unique<Harness>();
        Form1& f1 = h->form1();
        f1.resize(900, 400);
        f1.move(0, 0);
        f1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f1));
        f1.Form_Resize();
        f1.Timer1->stop(); // the test ticks by hand
        preview = f1.findChild<SeekPreview*>("SeekPreview");
        QVERIFY(preview);
        untrue.clear();
        shown = 0;
        // After the preview's own handling of each picture.
        FrameGrabber& grabber = preview->grabber();
        connect(&grabber, &FrameGrabber::pictureReady, this, [this] { check(); });
        connect(&grabber, &FrameGrabber::keyFrameReady, this, [this] { check(); });
    }
    void cleanup() { h.reset(); }

    // Hovering 00:24 showed the key frame of 00:20 under the label 00:24.
    void picturesMatchTheirLabels_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QList<int>>("points");
        QTest::newRow("H.264") << "h264" << QList<int>{24, 9, 37, 38, 61};
        QTest::newRow("RV20") << "rv20" << QList<int>{24, 9, 37, 38, 61};
    }
    void picturesMatchTheirLabels() {
        QFETCH(QString, clip);
        QFETCH(QList<int>, points);
        h->engine->scriptLength(clips[clip], kLength);
        h->engine->scriptState(clips[clip], EngineState::Playing);
        h->engine->setMediaPath(clips[clip]);
        h->form1().Timer1_Timer(); // the slider takes the item's range
        for (const int point : points) {
            const int x = xOf(point);
            QVERIFY2(x >= 0, qPrintable(QString::number(point)));
            QTest::mouseMove(slider(), QPoint(x, slider()->height() / 2));
            QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && preview->pictureIsExact() &&
                                         preview->pictureSeconds() == point,
                                     kWait);
            check();
            QCOMPARE(preview->timeText(), previewTime(point));
        }
        QVERIFY2(untrue.isEmpty(), qPrintable(untrue.join(QStringLiteral("; "))));
        QVERIFY(shown >= points.size());
    }
};

QTEST_MAIN(TestTruthPreview)
#include "test_truth_preview.moc"
