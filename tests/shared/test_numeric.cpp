/*
 * Checks the numeric conversions and the step guard that turns a failed step into a return value.
 * Rounding and narrowing must either give an exact integer or throw StepFailed, never a wrapped
 * value. Number text is checked on both sides of the switch between fixed and exponent form. The
 * data methods feed their rows to the test of the same name, and no state is shared between tests.
 */
#include "shared/Failure.h"
#include "shared/Numeric.h"

#include <QTest>

using namespace kes;

class TestNumeric : public QObject {
    Q_OBJECT
  private slots:
    void rounding_data() {
        QTest::addColumn<double>("in");
        QTest::addColumn<int>("out");
        QTest::newRow("13.5") << 13.5 << 14;
        // Ties go to the even neighbour: 13.5 and 14.5 both give 14, while 2.5 gives 2.
        QTest::newRow("14.5") << 14.5 << 14;
        QTest::newRow("2.5") << 2.5 << 2;
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("-2.5") << -2.5 << -2;
        QTest::newRow("-3.5") << -3.5 << -4;
        QTest::newRow("2.51") << 2.51 << 3;
        QTest::newRow("max") << 2147483647.0 << 2147483647;
    }
    void rounding() {
        QFETCH(double, in);
        QFETCH(int, out);
        QCOMPARE(roundToInt32(in), out);
    }
    void roundingOverflowFails_data() {
        QTest::addColumn<double>("in");
        // The sum is 2147483648.5, which a double holds exactly, so the value really lies past the
        // int maximum.
        QTest::newRow("above") << 2147483647.5 + 1;
        QTest::newRow("below") << -2147483649.0;
        // NaN compares false with both bounds, so a check for "too large or too small" alone would
        // let it through.
        QTest::newRow("nan") << std::nan("");
    }
    void roundingOverflowFails() {
        QFETCH(double, in);
        QVERIFY_THROWS_EXCEPTION(StepFailed, roundToInt32(in));
    }
    void narrowing() {
        QCOMPARE(narrowToInt16(32767), std::int16_t(32767));
        QVERIFY_THROWS_EXCEPTION(StepFailed, narrowToInt16(32768));
    }
    void twips() {
        // 15 twips make a pixel: 5925 / 15 = 395, and the sign is kept.
        QCOMPARE(twipsToPixels(5925), 395);
        QCOMPARE(twipsToPixels(-360), -24);
        QCOMPARE(pixelsToTwips(395), 5925.0);
    }
    void numberText_data() {
        QTest::addColumn<double>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("12.3456789") << 12.3456789 << "12.3456789";
        QTest::newRow("540.5") << 540.5 << "540.5";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("integer") << 50.0 << "50";
        QTest::newRow("1E-05") << 1e-05 << "1E-05";
        QTest::newRow("1.5E+15") << 1.5e15 << "1.5E+15";
        QTest::newRow("0.0001 stays fixed") << 0.0001 << "0.0001";
        QTest::newRow("1E+14 stays fixed") << 1e14 << "100000000000000";
        QTest::newRow("15 digits") << 2.0 / 3.0 << "0.666666666666667";
        QTest::newRow("percentage") << 12.3456789 / 540.5 * 100 << "2.28412190564292";
        // About 0.0000185, below the 0.0001 that still prints fixed, so the exponent form applies
        // with 15 significant digits.
        QTest::newRow("tiny percentage") << 0.0001 / 540.5 * 100 << "1.85013876040703E-05";
        QTest::newRow("negative") << -270.25 << "-270.25";
        QTest::newRow("rounds up a decade") << 9.9999999999999999 << "10";
        QTest::newRow("1E-100") << 1e-100 << "1E-100";
    }
    void numberText() {
        QFETCH(double, in);
        QFETCH(QString, out);
        QCOMPARE(kes::numberText(in), out);
    }
    void skipStepSwallowsOnlyStepFailures() {
        QVERIFY(!skipStep([] { fail(FailCode::General); }));
        QVERIFY(skipStep([] {}));
        // Any other exception type must pass through, so that a programming error is not taken for
        // a skipped step.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, skipStep([] { throw std::logic_error("x"); }));
    }
};

QTEST_GUILESS_MAIN(TestNumeric)
#include "test_numeric.moc"
