// The picture over the seek slider: shown for a video item while the pointer is over the
// slider or drags its thumb, of the moment pointed at, gone when the pointer leaves, and
// never for a sound file or a failed item.
#include "Clips.h"
#include "ColourClip.h"
#include "TestSupport.h"
#include "player/SeekPreview.h"
#include "shared/Controls.h"

#include <QLabel>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

using namespace kes;
using namespace kes::test;

class TestSeekPreview : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString clip, otherClip, sound;
    std::unique_ptr<Harness> h;
    SeekPreview* preview = nullptr;

    static constexpr int kWait = 20000; // a loaded machine decodes slowly

    Slider* slider() { return h->form1().Slider1; }

    // Puts an item as the open command would leave it: playing, its length known.
    void play(const QString& path, double length = 8, EngineState state = EngineState::Playing) {
        h->engine->scriptLength(path, length);
        h->engine->scriptState(path, state);
        h->engine->setMediaPath(path);
        h->form1().Timer1_Timer(); // the slider takes the item's range
    }
    // The middle of the stretch of the slider where a click would put `value`.
    int xOf(int value) {
        int first = -1, last = -1;
        for (int x = 0; x < slider()->width(); ++x)
            if (sliderValueAt(*slider(), x) == value) {
                if (first < 0) first = x;
                last = x;
            }
        return first < 0 ? -1 : (first + last) / 2;
    }
    void hover(int value) {
        const int x = xOf(value);
        QVERIFY2(x >= 0, qPrintable(QString::number(value)));
        QTest::mouseMove(slider(), QPoint(x, slider()->height() / 2));
    }
    // The pointer goes to the status line; the window system tells the slider it left.
    void leave() {
        QTest::mouseMove(h->form1().Label1, QPoint(2, 2));
        QEvent left(QEvent::Leave);
        QCoreApplication::sendEvent(slider(), &left);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        clip = makeColourClip(dir.path(), "h264");
        otherClip = makeColourClip(dir.path(), "mpeg4", 8, "160x120", true, "inverted");
        sound = makeClip(dir.path(), "audio", 3, "sound");
        QVERIFY(!clip.isEmpty() && !otherClip.isEmpty() && !sound.isEmpty());
    }
    void init() {
        h = std::make_unique<Harness>();
        Form1& f1 = h->form1();
        // A slider with room for every second, the whole window on the screen.
        f1.resize(700, 400);
        f1.move(0, 0);
        f1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f1));
        f1.Form_Resize();
        f1.Timer1->stop(); // the test ticks by hand
        preview = f1.findChild<SeekPreview*>("SeekPreview");
        QVERIFY(preview);
    }
    void cleanup() { h.reset(); }

    void hoverShowsThePictureOfThatMoment_data() {
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("time");
        for (int s : {2, 3, 5, 7})
            QTest::addRow("%d s", s) << s << QString("00:0%1").arg(s);
    }
    void hoverShowsThePictureOfThatMoment() {
        QFETCH(int, second);
        QFETCH(QString, time);
        play(clip);
        const QString tip = slider()->toolTip();
        hover(second);
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && preview->pictureSeconds() == second,
                                 kWait);
        QVERIFY2(middleIs(preview->picture(), secondColour(second)),
                 qPrintable(preview->picture().pixelColor(80, 60).name()));
        QCOMPARE(preview->picture().size(), QSize(160, 120));
        QCOMPARE(preview->timeText(), time);
        // Just above the slider, over the point under the pointer.
        const QRect sliderOnScreen(slider()->mapToGlobal(QPoint(0, 0)), slider()->size());
        const QRect shown = preview->frameGeometry();
        QVERIFY(shown.bottom() < sliderOnScreen.top());
        QVERIFY(sliderOnScreen.top() - shown.bottom() <= 10);
        const int pointerX = slider()->mapToGlobal(QPoint(xOf(second), 0)).x();
        QVERIFY(shown.left() <= pointerX && pointerX <= shown.right());
        // The slider keeps its own tooltip text.
        QCOMPARE(slider()->toolTip(), tip);
        QVERIFY(!tip.isEmpty());
        // Leaving the slider hides it.
        leave();
        QTRY_VERIFY(!preview->isVisible());
    }

    void movingAlongFollowsThePointer() {
        play(clip);
        hover(2);
        QTRY_COMPARE_WITH_TIMEOUT(preview->pictureSeconds(), 2.0, kWait);
        hover(6);
        QTRY_COMPARE_WITH_TIMEOUT(preview->pictureSeconds(), 6.0, kWait);
        QVERIFY(middleIs(preview->picture(), secondColour(6)));
        // Back to a point seen before: its picture is kept and shown at once.
        hover(2);
        QCOMPARE(preview->pictureSeconds(), 2.0);
        QVERIFY(middleIs(preview->picture(), secondColour(2)));
    }

    void draggingShowsThePointDraggedTo() {
        play(clip);
        const QRect handle = [this] {
            QStyleOptionSlider opt;
            opt.initFrom(slider());
            opt.minimum = slider()->minimum();
            opt.maximum = slider()->maximum();
            opt.sliderPosition = slider()->sliderPosition();
            return slider()->style()->subControlRect(QStyle::CC_Slider, &opt,
                                                     QStyle::SC_SliderHandle, slider());
        }();
        QTest::mousePress(slider(), Qt::LeftButton, {}, handle.center());
        QVERIFY(slider()->isSliderDown());
        const int dx = xOf(5) - xOf(1);
        QTest::mouseMove(slider(), handle.center() + QPoint(dx, 0));
        const int dragged = slider()->sliderPosition();
        QVERIFY(dragged > 1);
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && preview->pictureSeconds() == dragged,
                                 kWait);
        QVERIFY(middleIs(preview->picture(), secondColour(dragged)));
        QTest::mouseRelease(slider(), Qt::LeftButton, {}, handle.center() + QPoint(dx, 0));
    }

    void nothingForItemsWithoutPictures_data() {
        QTest::addColumn<bool>("failed"); // else: a sound file
        QTest::newRow("sound only") << false;
        QTest::newRow("failed item") << true;
    }
    void nothingForItemsWithoutPictures() {
        QFETCH(bool, failed);
        if (failed)
            play(clip, 0, EngineState::Failed);
        else
            play(sound, 3);
        hover(2);
        if (!failed)
            QTRY_COMPARE_WITH_TIMEOUT(preview->grabber().video(), FrameGrabber::Video::No, kWait);
        hover(3);
        QTest::qWait(300);
        QVERIFY(!preview->isVisible());
        QVERIFY(preview->picture().isNull());
        QCOMPARE(preview->grabber().picturesMade(), 0);
        QCOMPARE(preview->grabber().pendingRequests(), 0);
    }

    void nextItemDropsThePicturesOfTheLast() {
        play(clip);
        for (int s : {2, 3, 4}) {
            hover(s);
            QTRY_COMPARE_WITH_TIMEOUT(preview->pictureSeconds(), double(s), kWait);
        }
        QCOMPARE(preview->grabber().cachedPictures(), 3);
        leave();
        // The tick takes up the next item even while the pointer is elsewhere.
        play(otherClip);
        QCOMPARE(preview->grabber().source(), otherClip);
        QCOMPARE(preview->grabber().cachedPictures(), 0);
        QCOMPARE(preview->grabber().pendingRequests(), 0);
        hover(3);
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible() && preview->pictureSeconds() == 3 &&
                                     middleIs(preview->picture(), secondColour(3, true)),
                                 kWait);
        QCOMPARE(preview->grabber().cachedPictures(), 1);
    }

    void hiddenWithTheSlider() {
        play(clip);
        hover(4);
        QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible(), kWait);
        h->form1().setVideoOnly(true);
        QVERIFY(!preview->isVisible());
        h->form1().setVideoOnly(false);
    }

    void timeText_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "00:00";
        QTest::newRow("fraction dropped") << 59.99 << "00:59";
        QTest::newRow("minutes") << 754.0 << "12:34";
        QTest::newRow("just under an hour") << 3599.0 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("hours") << 37230.5 << "10:20:30";
        QTest::newRow("negative") << -3.0 << "00:00";
    }
    void timeText() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(previewTime(seconds), text);
    }
};

QTEST_MAIN(TestSeekPreview)
#include "test_seekpreview.moc"
