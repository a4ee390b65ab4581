// How a name that is not UTF-8 reads under a Chinese and two Western locales: by the
// evidence of its bytes, not the first legacy code page that happens to fit.
#include "shared/FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace kes;

Q_DECLARE_METATYPE(kes::LegacyNames)

namespace {

// The readings of three locales, as their variables would be set.
struct Locale {
    const char* name;
    QByteArray lcAll, lcCtype, lang;
};
const Locale kLocales[] = {
    {"zh_CN.UTF-8", "", "", "zh_CN.UTF-8"},
    {"en_US.UTF-8", "", "", "en_US.UTF-8"},
    {"C.UTF-8", "C.UTF-8", "", ""},
};

} // namespace

class TestNameReading : public QObject {
    Q_OBJECT
    LegacyNames m_was = legacyNames();

  private slots:
    void cleanup() { setLegacyNames(m_was); }

    void localeDecides_data() {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcCtype");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<LegacyNames>("reading");
        QTest::newRow("zh_CN") << QByteArray() << QByteArray() << QByteArray("zh_CN.UTF-8")
                               << LegacyNames::Chinese;
        QTest::newRow("zh_TW by LC_CTYPE") << QByteArray() << QByteArray("zh_TW.UTF-8")
                                           << QByteArray("en_US.UTF-8") << LegacyNames::Chinese;
        QTest::newRow("LC_ALL over LANG") << QByteArray("en_US.UTF-8") << QByteArray()
                                          << QByteArray("zh_CN.GB18030") << LegacyNames::Western;
        QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << QByteArray() << QByteArray()
                                 << LegacyNames::Western;
        QTest::newRow("nothing set: C")
            << QByteArray() << QByteArray() << QByteArray() << LegacyNames::Western;
    }
    void localeDecides() {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcCtype);
        QFETCH(QByteArray, lang);
        QFETCH(LegacyNames, reading);
        QCOMPARE(legacyNamesOf(lcAll, lcCtype, lang), reading);
    }

    // This process reads names as its own environment says.
    void theProcessFollowsItsEnvironment() {
        QCOMPARE(m_was, legacyNamesOf(qgetenv("LC_ALL"), qgetenv("LC_CTYPE"), qgetenv("LANG")));
    }

    // Guards "Müller" in Latin-1 bytes shown as "M黮ler" and "Café" as "Caf?" outside a
    // Chinese locale. Each name is also found again from the text shown, and a folder
    // listing shows it so.
    void namesUnderThreeLocales_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("western"); // en_US.UTF-8 and C.UTF-8 alike
        QTest::newRow("Müller in Latin-1")
            << QByteArray("M\xFCller.mp4") << QString::fromUtf8("M黮ler.mp4")
            << QString::fromUtf8("Müller.mp4");
        QTest::newRow("Café in Latin-1")
            << QByteArray("Caf\xE9.mp4") << QString::fromUtf16(u"Caf\xDCE9.mp4")
            << QString::fromUtf8("Café.mp4");
        QTest::newRow("Windows-1252 quotes and euro")
            << QByteArray("\x93Quote\x94 \x80.mp4")
            << QString::fromUtf16(u"\xDC93Quote\xDC94 \xDC80.mp4")
            << QString::fromUtf8("“Quote” €.mp4");
        QTest::newRow("a byte Windows-1252 lacks")
            << QByteArray("a\x81.mp4") << QString::fromUtf16(u"a\xDC81.mp4")
            << QString::fromUtf16(u"a\xDC81.mp4");
        QTest::newRow("GBK within GB2312")
            << QByteArray("\xB2\xE2\xCA\xD4\xCA\xD3\xC6\xB5.mp4")
            << QString::fromUtf8("测试视频.mp4") << QString::fromUtf8("测试视频.mp4");
        QTest::newRow("GBK beyond GB2312")
            << QByteArray("\xD6\xEC\xE9\x46\xBB\xF9.mp4") << QString::fromUtf8("朱镕基.mp4")
            << QString::fromUtf8("ÖìéF»ù.mp4");
        QTest::newRow("UTF-8") << QByteArray("M\xC3\xBCller.mp4") << QString::fromUtf8("Müller.mp4")
                               << QString::fromUtf8("Müller.mp4");
    }
    void namesUnderThreeLocales() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, zh);
        QFETCH(QString, western);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const int fd = ::open((folder + '/' + bytes).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        for (const Locale& l : kLocales) {
            setLegacyNames(legacyNamesOf(l.lcAll, l.lcCtype, l.lang));
            const QString shown = legacyNames() == LegacyNames::Chinese ? zh : western;
            QCOMPARE(nameText(bytes), shown);
            QCOMPARE(nameText(folder + '/' + bytes), dir.path() + '/' + shown);
            // Nothing lost: the text leads back to the file's own bytes.
            QCOMPARE(localPath(dir.path() + '/' + shown), folder + '/' + bytes);
            QCOMPARE(filesIn(dir.path()), QStringList{dir.path() + '/' + shown});
            QVERIFY2(isLocalFile(dir.path() + '/' + shown), l.name);
        }
    }
};

QTEST_GUILESS_MAIN(TestNameReading)
#include "test_name_reading.moc"
