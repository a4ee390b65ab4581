// The seek preview's frame grabber: pictures of the right moment, none for what has no
// video, requests that coalesce and pictures kept per item.
#include "Clips.h"
#include "ColourClip.h"
#include "engine/FrameGrabber.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace kes;
using namespace kes::test;

namespace {

// A decoder that answers at once with a picture whose width tells the time asked for, and
// that can be held inside grab() until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    int inside = 0; // grabs that have begun
};

class GatedDecoder final : public FrameDecoder {
  public:
    explicit GatedDecoder(Gate& gate) : m_gate(gate) {}
    bool open(const QByteArray&, const Abandoned&) override { return true; }
    QImage grab(double seconds, int, int, const Progress&) override {
        std::unique_lock l(m_gate.lock);
        ++m_gate.inside;
        m_gate.changed.notify_all();
        m_gate.changed.wait(l, [this] { return !m_gate.held; });
        QImage picture(int(seconds) + 1, 1, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        return picture;
    }
    void close() override {}

  private:
    Gate& m_gate;
};

// A decoder that stays inside grab() until it is told the answer is no longer wanted, then
// hands back a picture all the same, as a decode that was nearly done would.
struct Busy {
    std::atomic_bool inside = false;
    std::atomic_bool sawAbandoned = false;
    std::atomic_bool returned = false;
    std::atomic_bool destroyed = false;
};

class BusyDecoder final : public FrameDecoder {
  public:
    explicit BusyDecoder(Busy& busy) : m_busy(busy) {}
    ~BusyDecoder() override { m_busy.destroyed = true; }
    bool open(const QByteArray&, const Abandoned&) override { return true; }
    QImage grab(double, int, int, const Progress& progress) override {
        m_busy.inside = true;
        QElapsedTimer waited;
        waited.start();
        // Bounded, so a grabber that never gives up fails the test instead of hanging it.
        while (!progress.abandoned() && waited.elapsed() < 20000)
            QThread::msleep(1);
        m_busy.sawAbandoned = progress.abandoned();
        QImage picture(16, 9, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        m_busy.returned = true;
        return picture;
    }
    void close() override {}

  private:
    Busy& m_busy;
};

// A decoder that tells the key frame 2 s before the time asked for at once, then makes the
// exact picture, held until the test lets it go when the gate is held.
class KeyFrameFirstDecoder final : public FrameDecoder {
  public:
    explicit KeyFrameFirstDecoder(Gate& gate) : m_gate(gate) {}
    bool open(const QByteArray&, const Abandoned&) override { return true; }
    QImage grab(double seconds, int, int, const Progress& progress) override {
        QImage key(1, 1, QImage::Format_RGB32);
        key.fill(Qt::black);
        progress.keyFrame(key, seconds - 2);
        std::unique_lock l(m_gate.lock);
        ++m_gate.inside;
        m_gate.changed.notify_all();
        m_gate.changed.wait(l, [this] { return !m_gate.held; });
        QImage picture(int(seconds) + 1, 1, QImage::Format_RGB32);
        picture.fill(Qt::white);
        return picture;
    }
    void close() override {}

  private:
    Gate& m_gate;
};

// The real decoder, noting each file it is asked to open.
class RecordingDecoder final : public FrameDecoder {
  public:
    RecordingDecoder(std::mutex& lock, QList<QByteArray>& opened)
        : m_lock(lock), m_opened(opened) {}
    bool open(const QByteArray& file, const Abandoned& abandoned) override {
        {
            const std::lock_guard l(m_lock);
            m_opened << file;
        }
        return m_real->open(file, abandoned);
    }
    QImage grab(double seconds, int width, int maxHeight, const Progress& progress) override {
        return m_real->grab(seconds, width, maxHeight, progress);
    }
    void close() override { m_real->close(); }

  private:
    std::unique_ptr<FrameDecoder> m_real = makeFfmpegDecoder();
    std::mutex& m_lock;
    QList<QByteArray>& m_opened;
};

} // namespace

class TestFrameGrabber : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QHash<QString, QString> clips;

    static constexpr int kWait = 20000; // a loaded machine decodes slowly

    std::unique_ptr<FrameGrabber> gated(Gate& gate) {
        return std::make_unique<FrameGrabber>(
            [&gate] { return std::make_unique<GatedDecoder>(gate); });
    }
    static void waitInside(Gate& gate, int n) {
        std::unique_lock l(gate.lock);
        QVERIFY(
            gate.changed.wait_for(l, std::chrono::seconds(20), [&] { return gate.inside >= n; }));
    }
    static void hold(Gate& gate) {
        const std::lock_guard l(gate.lock);
        gate.held = true;
    }
    static void release(Gate& gate) {
        const std::lock_guard l(gate.lock);
        gate.held = false;
        gate.changed.notify_all();
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        for (const char* codec : {"mpeg4", "h264", "rv20"}) {
            clips[codec] = makeColourClip(dir.path(), codec);
            QVERIFY2(!clips[codec].isEmpty(), codec);
        }
        // A name with a colon, spaces and Chinese: no protocol is read into it.
        QVERIFY(QDir(dir.path()).mkpath("file: 影片 a"));
        clips["named"] =
            makeColourClip(dir.path() + "/file: 影片 a", "mpeg4", 8, "160x120", false, "concat:片");
        QVERIFY(!clips["named"].isEmpty());
        clips["wide"] = makeColourClip(dir.path(), "mpeg4", 2, "320x180", false, "wide");
        clips["tall"] = makeColourClip(dir.path(), "mpeg4", 2, "90x160", false, "tall");
        // Stored 4:3, shown 16:9.
        clips["anamorphic"] =
            makeColourClip(dir.path(), "mpeg4", 2, "320x240", false, "anamorphic", "4/3");
        clips["audio"] = makeClip(dir.path(), "audio", 2, "sound");
        clips["text"] = makeClip(dir.path(), "text", 2, "text");
        clips["empty"] = makeClip(dir.path(), "empty", 2, "empty");
        for (const char* k : {"wide", "tall", "anamorphic", "audio", "text", "empty"})
            QVERIFY2(!clips[k].isEmpty(), k);
        // A sound file with a cover picture: a still image is no video.
        QProcess p;
        clips["cover"] = dir.filePath("cover.mp3");
        p.start("ffmpeg", {"-v",
                           "error",
                           "-y",
                           "-i",
                           clips["audio"],
                           "-f",
                           "lavfi",
                           "-i",
                           "color=c=red:s=64x64:d=1",
                           "-frames:v",
                           "1",
                           "-map",
                           "0:a",
                           "-map",
                           "1:v",
                           "-c:a",
                           "copy",
                           "-c:v",
                           "mjpeg",
                           "-disposition:v",
                           "attached_pic",
                           clips["cover"]});
        QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
    }

    void pictureIsOfTheFrameAtThatTime_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("second");
        for (const char* clip : {"mpeg4", "h264", "rv20", "named"})
            for (int second : {0, 1, 3, 6, 7})
                QTest::addRow("%s at %d", clip, second) << QString(clip) << second;
    }
    void pictureIsOfTheFrameAtThatTime() {
        QFETCH(QString, clip);
        QFETCH(int, second);
        FrameGrabber grabber;
        grabber.setSource(clips[clip]);
        QSignalSpy ready(&grabber, &FrameGrabber::pictureReady);
        // Half a second in: the key frame at the second's start is the picture.
        grabber.request(second + 0.5);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kWait);
        QCOMPARE(ready.at(0).at(0).toDouble(), second + 0.5);
        const auto picture = ready.at(0).at(1).value<QImage>();
        QCOMPARE(picture.size(), QSize(160, 120));
        QVERIFY2(middleIs(picture, secondColour(second)),
                 qPrintable(picture.pixelColor(80, 60).name()));
        QCOMPARE(grabber.video(), FrameGrabber::Video::Yes);
    }

    void pictureHasTheClipsShape_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QSize>("size");
        QTest::newRow("16:9") << "wide" << QSize(160, 90);
        QTest::newRow("16:9 from 4:3 pixels") << "anamorphic" << QSize(160, 90);
        QTest::newRow("upright, bounded by its height") << "tall" << QSize(90, 160);
    }
    void pictureHasTheClipsShape() {
        QFETCH(QString, clip);
        QFETCH(QSize, size);
        FrameGrabber grabber;
        grabber.setSource(clips[clip]);
        QSignalSpy ready(&grabber, &FrameGrabber::pictureReady);
        grabber.request(1);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kWait);
        QCOMPARE(ready.at(0).at(1).value<QImage>().size(), size);
    }

    void nothingWithoutVideo_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("readAtAll"); // false: refused without opening it
        QTest::newRow("sound only") << clips["audio"] << true;
        QTest::newRow("sound with a cover picture") << clips["cover"] << true;
        QTest::newRow("text named .avi") << clips["text"] << true;
        QTest::newRow("empty file") << clips["empty"] << true;
        QTest::newRow("missing file") << dir.filePath("gone.avi") << false;
        QTest::newRow("folder") << dir.path() << false;
        QTest::newRow("relative name") << QString("colours.avi") << false;
        QTest::newRow("URL") << QString("file://") + clips["mpeg4"] << false;
    }
    void nothingWithoutVideo() {
        QFETCH(QString, path);
        QFETCH(bool, readAtAll);
        std::mutex lock;
        QList<QByteArray> opened;
        FrameGrabber grabber([&] { return std::make_unique<RecordingDecoder>(lock, opened); });
        QSignalSpy ready(&grabber, &FrameGrabber::pictureReady);
        QSignalSpy none(&grabber, &FrameGrabber::noVideo);
        grabber.setSource(path);
        grabber.request(1);
        if (readAtAll) {
            QTRY_COMPARE_WITH_TIMEOUT(none.size(), 1, kWait);
        } else {
            QCOMPARE(grabber.pendingRequests(), 0);
        }
        QCOMPARE(grabber.video(), FrameGrabber::Video::No);
        QCOMPARE(ready.size(), 0);
        // Once known, later requests are not even queued.
        grabber.request(0.5);
        QCOMPARE(grabber.pendingRequests(), 0);
        if (readAtAll) return;
        // The decoder takes requests one after another: once a later source's picture is
        // told, a read of the refused one would have come before it.
        grabber.setSource(clips["mpeg4"]);
        grabber.request(1);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kWait);
        QCOMPARE(none.size(), 0);
        const std::lock_guard l(lock);
        QCOMPARE(opened, QList<QByteArray>{QFile::encodeName(clips["mpeg4"])});
    }

    void anotherSourceDropsPicturesAndWaitingRequest() {
        Gate gate;
        auto grabber = gated(gate);
        QSignalSpy ready(grabber.get(), &FrameGrabber::pictureReady);
        grabber->setSource(clips["mpeg4"]);
        for (int s : {1, 2, 3}) {
            grabber->request(s);
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), s, kWait);
        }
        QCOMPARE(grabber->cachedPictures(), 3);
        QVERIFY(grabber->cachedBytes() > 0);
        // One picture being made and one waiting when the item changes.
        hold(gate);
        grabber->request(4);
        waitInside(gate, 4);
        grabber->request(5);
        QCOMPARE(grabber->pendingRequests(), 1);
        grabber->setSource(clips["h264"]);
        QCOMPARE(grabber->pendingRequests(), 0);
        QCOMPARE(grabber->cachedPictures(), 0);
        QCOMPARE(grabber->cachedBytes(), 0);
        QVERIFY(!grabber->cached(1));
        release(gate);
        // The picture made for the old item is not told, nor kept: the decoder finishes it
        // before it takes the next request, so it would come before the next picture.
        grabber->request(1);
        QTRY_VERIFY_WITH_TIMEOUT(ready.size() > 3, kWait);
        QCOMPARE(ready.size(), 4);
        QCOMPARE(ready.last().at(0).toDouble(), 1.0);
        QCOMPARE(grabber->cachedPictures(), 1);
        QVERIFY(grabber->cached(1));
    }

    void keptPicturesAreToldAtOnceAndBounded() {
        Gate gate;
        auto grabber = gated(gate);
        QSignalSpy ready(grabber.get(), &FrameGrabber::pictureReady);
        grabber->setSource(clips["mpeg4"]);
        const int asked = FrameGrabber::kCachedPictures + 50;
        for (int s = 0; s < asked; ++s) {
            grabber->request(s);
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), s + 1, kWait);
        }
        QCOMPARE(grabber->picturesMade(), asked);
        QCOMPARE(grabber->cachedPictures(), FrameGrabber::kCachedPictures);
        // The oldest went first.
        QVERIFY(!grabber->cached(49));
        QVERIFY(grabber->cached(50));
        qsizetype bytes = 0;
        for (int s = 50; s < asked; ++s)
            bytes += grabber->cached(s)->sizeInBytes();
        QCOMPARE(grabber->cachedBytes(), bytes);
        // Back to a kept one: told before request() returns, nothing decoded.
        hold(gate);
        grabber->request(60);
        QCOMPARE(ready.size(), asked + 1);
        QCOMPARE(ready.last().at(1).value<QImage>().width(), 61);
        QCOMPARE(grabber->picturesMade(), asked);
        // ...and asked for last, so it outlives those asked for before it.
        release(gate);
        grabber->request(asked);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), asked + 2, kWait);
        QVERIFY(grabber->cached(60));
        QVERIFY(!grabber->cached(50));
    }

    // The picture was of the key frame before the moment, labelled with the moment.
    void aLateFrameIsPrecededByItsKeyFrame() {
        Gate gate;
        FrameGrabber grabber([&gate] { return std::make_unique<KeyFrameFirstDecoder>(gate); });
        QSignalSpy ready(&grabber, &FrameGrabber::pictureReady);
        QSignalSpy key(&grabber, &FrameGrabber::keyFrameReady);
        grabber.setSource(clips["mpeg4"]);
        hold(gate);
        QElapsedTimer asked;
        asked.start();
        grabber.request(5);
        QTRY_COMPARE_WITH_TIMEOUT(key.size(), 1, kWait);
        QVERIFY(asked.elapsed() >= FrameGrabber::kExactBudgetMs);
        QCOMPARE(key.at(0).at(0).toDouble(), 5.0);
        QCOMPARE(key.at(0).at(2).toDouble(), 3.0); // the key frame's own time
        QCOMPARE(ready.size(), 0);
        QVERIFY(!grabber.cached(3)); // a key frame is not the picture of its moment
        release(gate);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kWait);
        QCOMPARE(ready.at(0).at(0).toDouble(), 5.0);
        QVERIFY(grabber.cached(5));
    }

    void anExactFrameInTimeLeavesItsKeyFrameUnshown() {
        Gate gate; // open: the exact picture follows the key frame at once
        FrameGrabber grabber([&gate] { return std::make_unique<KeyFrameFirstDecoder>(gate); });
        QSignalSpy ready(&grabber, &FrameGrabber::pictureReady);
        QSignalSpy key(&grabber, &FrameGrabber::keyFrameReady);
        grabber.setSource(clips["mpeg4"]);
        grabber.request(5);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, kWait);
        // A key frame still held would be told now, as the next request comes.
        grabber.request(5.5);
        QCOMPARE(key.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, kWait);
        QCOMPARE(key.size(), 0);
    }

    void aStormLeavesOneRequestWaiting() {
        Gate gate;
        auto grabber = gated(gate);
        QSignalSpy ready(grabber.get(), &FrameGrabber::pictureReady);
        grabber->setSource(clips["mpeg4"]);
        hold(gate);
        grabber->request(1000); // taken up, and held inside the decoder
        waitInside(gate, 1);
        QElapsedTimer second;
        second.start();
        for (int i = 0; i < 1000; ++i) {
            grabber->request(i);
            QCOMPARE(grabber->pendingRequests(), 1);
            if (i % 10 == 0)
                QThread::usleep(std::max<qint64>(0, i * 1000 - second.nsecsElapsed() / 1000));
        }
        release(gate);
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, kWait);
        QCOMPARE(grabber->pendingRequests(), 0);
        // A request after the storm is answered after anything the storm still had coming.
        grabber->request(2000);
        QTRY_VERIFY_WITH_TIMEOUT(ready.size() > 2, kWait);
        // The one held, then only the last of the storm.
        QCOMPARE(ready.size(), 3);
        QCOMPARE(ready.at(0).at(0).toDouble(), 1000.0);
        QCOMPARE(ready.at(1).at(0).toDouble(), 999.0);
        QCOMPARE(ready.at(2).at(0).toDouble(), 2000.0);
    }

    void aStormOverARealClipEndsOnItsLastPoint() {
        FrameGrabber grabber;
        QSignalSpy ready(&grabber, &FrameGrabber::pictureReady);
        grabber.setSource(clips["h264"]);
        QElapsedTimer second;
        second.start();
        for (int i = 0; i < 1000; ++i) {
            grabber.request(i * 7.9 / 999);
            QVERIFY(grabber.pendingRequests() <= 1);
            QThread::usleep(std::max<qint64>(0, i * 1000 - second.nsecsElapsed() / 1000));
        }
        const double last = 7.9;
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() && ready.last().at(0).toDouble() == last, kWait);
        QCOMPARE(grabber.pendingRequests(), 0);
        QVERIFY(middleIs(ready.last().at(1).value<QImage>(), secondColour(7)));
        QCOMPARE(grabber.picturesMade(), ready.size());
    }

    void destroyedWhileMakingAPicture() {
        // Going while the decoder is busy: the decode is told to give up, the grabber waits
        // for it and for the decoder's end, and the picture it still made is told to no one.
        Busy busy;
        auto grabber =
            std::make_unique<FrameGrabber>([&busy] { return std::make_unique<BusyDecoder>(busy); });
        QObject listener;
        int told = 0;
        connect(grabber.get(), &FrameGrabber::pictureReady, &listener, [&told] { ++told; });
        grabber->setSource(clips["h264"]);
        grabber->request(3);
        QTRY_VERIFY_WITH_TIMEOUT(busy.inside, kWait);
        QVERIFY(!busy.returned);
        grabber.reset();
        QVERIFY(busy.sawAbandoned);
        QVERIFY(busy.returned);
        QVERIFY(busy.destroyed);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(told, 0);
    }
};

QTEST_GUILESS_MAIN(TestFrameGrabber)
#include "test_framegrabber.moc"
