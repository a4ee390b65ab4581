#include "search/NameOrder.h"

#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kes {

namespace {

// The order of QString::compare(a, b, Qt::CaseInsensitive), which folds every unit of
// both texts on every call: sorting thousands of paths that share their folders spent
// most of its time there. Units before the first that differs fold alike, so folding
// starts at that one, after the unit before it as a surrogate pair needs.
int compareFolded(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* const pa = a.utf16();
    const char16_t* const pb = b.utf16();
    qsizetype i = 0;
    // Four units at a time: paths of one search share most of their folders.
    for (std::uint64_t u, v; i + 4 <= n; i += 4) {
        std::memcpy(&u, pa + i, sizeof u);
        std::memcpy(&v, pb + i, sizeof v);
        if (u != v) break;
    }
    while (i < n && pa[i] == pb[i])
        ++i;
    char32_t aLast = i > 0 ? pa[i - 1] : 0;
    char32_t bLast = aLast;
    const auto fold = [](char16_t unit, char32_t& last) {
        char32_t c = unit;
        if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(last))
            c = QChar::surrogateToUcs4(char16_t(last), unit);
        last = unit;
        return QChar::toCaseFolded(c);
    };
    for (; i < n; ++i) {
        const char32_t x = fold(pa[i], aLast);
        const char32_t y = fold(pb[i], bLast);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

bool nameLess(const QString& a, const QString& b) {
    const int c = compareFolded(a, b);
    return c != 0 ? c < 0 : a < b;
}

} // namespace kes
