/*
 * Converts numbers between the forms the windows use: checked rounding and narrowing that fail
 * rather than wrap, twips to pixels, and doubles to text.
 */
#include "shared/Numeric.h"

#include "shared/Failure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kes {

std::int32_t roundToInt32(double value) {
    if (std::isnan(value)) fail(FailCode::Overflow, QStringLiteral("NaN"));
    const double r = std::nearbyint(value); // default rounding mode is to nearest, ties to even
    // Tested after rounding and before the cast, which is undefined out of range: 2147483647.4
    // rounds down and passes, 2147483647.5 goes to 2147483648 and fails.
    if (r < double(std::numeric_limits<std::int32_t>::min()) ||
        r > double(std::numeric_limits<std::int32_t>::max()))
        fail(FailCode::Overflow, QString::number(value));
    return std::int32_t(r);
}

std::int16_t narrowToInt16(std::int64_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        fail(FailCode::Overflow, QString::number(value));
    return std::int16_t(value);
}

int twipsToPixels(double twips) {
    // lround takes halves away from zero, unlike roundToInt32: 37.5 twips are 2.5 pixels and give
    // 3.
    return int(std::lround(twips / TwipsPerPixel));
}

QString numberText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    // Negative zero also ends here, so it gets no sign.
    if (value == 0) return QStringLiteral("0");

    // Mantissa digits and exponent after rounding to 15 significant digits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    const char* e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    QString digits;
    // Only digits are copied, so whatever decimal point the locale prints is dropped: 1234.5
    // leaves digits 12345, once the zeros are cut, and exponent 3.
    for (const char* p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits += QLatin1Char(*p);
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    QString out;
    if (value < 0) out += QLatin1Char('-');
    if (exponent < -4 || exponent > 14) {
        out += digits.left(1);
        if (digits.size() > 1) out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E');
        out += QLatin1Char(exponent < 0 ? '-' : '+');
        out += QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent < 0) {
        // 0.00012 has exponent -4 and digits 12, so three zeros go between the point and the
        // digits.
        out += QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        // 1500 has digits 15 and exponent 3: two zeros fill up the whole part.
        out += digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        out += digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    }
    return out;
}

} // namespace kes
