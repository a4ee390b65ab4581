/*
 * Builds the status line and slider tooltip from their arguments alone, shortening numbers by
 * cutting characters.
 */
#include "player/Layout.h"

#include "shared/Numeric.h"

namespace kes {

QString statusLine(const QString& mediaPath, int tailLength) {
    return QStringLiteral("节目:...") + rightChars(mediaPath, tailLength);
}

QString sliderToolTip(double position, double length) {
    // Position 30 of 90 gives 33.33..., cut to 33.3.
    const QString percent =
        length > 0 ? leftChars(numberText(position / length * 100), 4) : QStringLiteral("0");
    return QStringLiteral("当前位置:") + leftChars(numberText(position), 7) +
           QStringLiteral("/总长:") + numberText(length) + QStringLiteral("  已播放:") + percent +
           QLatin1Char('%');
}

} // namespace kes
