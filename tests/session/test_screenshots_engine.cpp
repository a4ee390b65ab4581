// Screenshots through the real engine: "截图已保存" only for a picture that is on the disk,
// and the reason when there is none.
#include "Clips.h"
#include "NotingWindows.h"
#include "PrivateMount.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kes;

namespace {

// Plays `clip` in `w`, takes a screenshot and gives what the picture said of it.
QString shoot(test::Windows& w, const QString& clip) {
    w.player().playFiles({clip});
    if (!QTest::qWaitFor([&] { return w.playingPast(0.3); }, 10000))
        return QStringLiteral("<not playing>");
    w.engine->texts.clear();
    w.player().takeScreenshot();
    if (!QTest::qWaitFor([&] { return !w.engine->texts.isEmpty(); }, 10000))
        return QStringLiteral("<nothing said>");
    return w.engine->texts.first();
}

} // namespace

class TestScreenshotsEngine : public QObject {
    Q_OBJECT
    QTemporaryDir media;
    QString clip;

    void shootAndFail(const QString& reason) {
        const QString pictures = test::privateTmpfs();
        QVERIFY(test::usePicturesFolder(pictures));
        test::Windows w;
        const QString said = shoot(w, clip);
        QVERIFY2(said.startsWith("无法保存截图：" + reason), qPrintable(said));
        QCOMPARE(QDir(pictures + "/Kestrunedirodeze").entryList(QDir::Files), QStringList());
    }

  private slots:
    void initTestCase() {
        clip = test::makeClip(media.path(), "avi", 3, "clip");
        QVERIFY(!clip.isEmpty());
    }

    // A folder that cannot be written or a full disk: no "截图已保存", and no file left.
    void readOnlyFolderIsTold() {
        KES_IN_PRIVATE_TMPFS(QStringLiteral("1m"), true);
        shootAndFail(QStringLiteral("文件夹不可写入"));
    }
    void fullDiskIsTold() {
        KES_IN_PRIVATE_TMPFS(QStringLiteral("64k"), false);
        QVERIFY(QDir().mkpath(test::privateTmpfs() + "/Kestrunedirodeze"));
        QFile filler(test::privateTmpfs() + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
        }
        shootAndFail(QStringLiteral("磁盘已满"));
    }

    // A clip whose screenshot name would pass the file system's 255 bytes: shortened.
    void longNameIsShortened() {
        QTemporaryDir pictures;
        QVERIFY(test::usePicturesFolder(pictures.path()));
        const QString stem = QString(80, QChar(0x957F)); // 80 × "长", 240 bytes
        const QString longClip = media.filePath(stem + ".avi");
        QVERIFY(QFile::copy(clip, longClip));
        test::Windows w;
        const QString said = shoot(w, longClip);
        QVERIFY2(said.startsWith("截图已保存："), qPrintable(said));
        const QString name = said.mid(6);
        QVERIFY(QFile::encodeName(name).size() <= 255);
        QVERIFY(name.endsWith(".png"));
        const QString shot = pictures.filePath("Kestrunedirodeze/" + name);
        QCOMPARE(QImage(shot).size(), QSize(320, 240));
    }
};

QTEST_MAIN(TestScreenshotsEngine)
#include "test_screenshots_engine.moc"
