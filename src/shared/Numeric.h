#pragma once
// Number conversions shared by every window: rounding to slider values,
// twips and pixels, and the number text of the slider tooltip.

#include <QString>
#include <cstdint>

namespace kes {

// Nearest integer, a half to the even neighbour (13.5 -> 14, 14.5 -> 14).
// Fails with FailCode::Overflow when the value is NaN or outside 32 bits.
std::int32_t roundToInt32(double value);

// Narrowing to a 16-bit signed counter; fails above 32767 or below -32768.
std::int16_t narrowToInt16(std::int64_t value);

// Qt's logical pixel is 1/96 inch, so one pixel is 15 twips.
constexpr int TwipsPerPixel = 15;
int twipsToPixels(double twips);
constexpr double pixelsToTwips(int pixels) {
    return double(pixels) * TwipsPerPixel;
}

// A double as text: at most 15 significant digits, no trailing zeros,
// E-notation (1E-05, 1.5E+15) when the decimal exponent is below -4 or above 14.
QString numberText(double value);

// The first or last n characters of a text (all of it when shorter).
inline QString leftChars(const QString& s, int n) {
    return s.left(n);
}
inline QString rightChars(const QString& s, int n) {
    return s.right(n);
}

} // namespace kes
