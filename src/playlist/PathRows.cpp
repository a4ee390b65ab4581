/*
 * Fits a path into a row by measuring candidate texts and searching for the longest one that fits.
 * The delegate does this in initStyleOption, which QStyledItemDelegate also calls when painting,
 * so the painted text and shownText agree. The tooltip then needs no measuring of its own: it
 * compares shownText with the whole path.
 */
#include "playlist/PathRows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace kes {

namespace {

const QChar Ellipsis(0x2026);

// Never cuts a surrogate pair in two.
qsizetype wholeLeft(const QString& s, qsizetype n) {
    // With a surrogate pair at the start, n = 1 would keep half a character, so 0 is returned.
    return n > 0 && n < s.size() && s.at(n - 1).isHighSurrogate() ? n - 1 : n;
}
qsizetype wholeRight(const QString& s, qsizetype n) {
    return n > 0 && n < s.size() && s.at(s.size() - n).isLowSurrogate() ? n - 1 : n;
}

// The largest n in [0, most] for which fits(n) holds, fits(0) taken as the fallback.
qsizetype largestFitting(qsizetype most, const std::function<bool(qsizetype)>& fits) {
    qsizetype lo = 0, hi = most;
    while (lo < hi) {
        // Rounded up so that the range always shrinks: for lo = 3, hi = 4 this tries 4, while
        // rounding down would try 3 forever. The search relies on `fits` staying false once it has
        // turned false.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

} // namespace

QString elidedPath(const QString& path, const std::function<int(const QString&)>& width, int room) {
    if (width(path) <= room) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The name keeps its leading "/", so a shortened path reads like "/ho…/film.mkv".
    const QString name = slash >= 0 ? path.mid(slash) : path;
    const auto withStart = [&](qsizetype n) {
        return path.left(wholeLeft(path, n)) + Ellipsis + name;
    };
    // A file directly under "/" or a name without a folder has no folder text to shorten and goes
    // on to the last step.
    if (slash > 0 && width(withStart(0)) <= room) {
        const qsizetype n =
            largestFitting(slash, [&](qsizetype k) { return width(withStart(k)) <= room; });
        return withStart(n);
    }
    // The name alone is too long: its start and its end.
    const auto ends = [&](qsizetype n) {
        // An odd count gives the extra unit to the start: n = 5 keeps 3 in front and 2 at the end.
        return name.left(wholeLeft(name, n - n / 2)) + Ellipsis +
               name.right(wholeRight(name, n / 2));
    };
    // At most size - 1 units are kept, so the mark always replaces something. When nothing fits,
    // even with a negative room, the result is "…" alone.
    return ends(
        largestFitting(name.size() - 1, [&](qsizetype k) { return width(ends(k)) <= room; }));
}

PathRowDelegate::PathRowDelegate(int height, QObject* parent)
    : QStyledItemDelegate(parent), m_height(height) {}

QSize PathRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
}

void PathRowDelegate::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
    // Must come first: it fills in the text and font that the measuring below reads.
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* view = qobject_cast<const QAbstractItemView*>(option->widget);
    const QStyle* style = view ? view->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, option, view);
    // The style keeps this much clear on each side of the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    int right = text.right() - margin;
    if (view) {
        // What the window shows of the row: the list reaches past the window's right edge.
        const QWidget* window = view->window();
        const QWidget* viewport = view->viewport();
        // Item rectangles are in viewport coordinates, so the window's edge is converted to them:
        // a 300 wide window whose viewport starts at x = 10 gives 299 - 10 = 289.
        const int windowRight = viewport->mapFrom(window, QPoint(window->width() - 1, 0)).x();
        right = std::min({right, windowRight - margin, viewport->width() - 1 - margin});
    }
    const QFontMetrics& fm = option->fontMetrics;
    // `right` is the last usable pixel, hence the + 1: from 4 to 103 there is room for 100. Only
    // the option's text changes, not the model's.
    option->text = elidedPath(
        option->text, [&fm](const QString& s) { return fm.horizontalAdvance(s); },
        right - (text.left() + margin) + 1);
}

QString PathRowDelegate::shownText(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    return o.text;
}

bool PathRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString whole = index.data(Qt::ToolTipRole).toString();
    // This relies on the model giving the same string for the tooltip as for the row; a row shown
    // whole also hides a tip left from another row.
    if (shownText(option, index) != whole)
        QToolTip::showText(event->globalPos(), whole, view);
    else
        QToolTip::hideText();
    return true;
}

} // namespace kes
