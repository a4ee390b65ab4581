#include "shared/Controls.h"

#include "shared/Numeric.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <charconv>

namespace kes {

void placeTwips(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), std::max(0, twipsToPixels(width)),
                   std::max(0, twipsToPixels(height)));
}

void setColours(QWidget* w, const QColor& back, const QColor& text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, back);
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Button, back);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

namespace {

// Every row exactly `height` pixels tall, whatever its text.
class FixedRowDelegate final : public QStyledItemDelegate {
  public:
    FixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

    // A row cut off at the window's edge shows its whole text as a tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QStyle* style = view ? view->style() : QApplication::style();
        // A list row is as wide as its text: what counts is the part the viewport shows.
        QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &o, view);
        if (view) room = room.intersected(view->viewport()->rect());
        if (o.fontMetrics.horizontalAdvance(o.text) > room.width())
            QToolTip::showText(event->globalPos(), o.text, view);
        else
            QToolTip::hideText();
        return true;
    }

  private:
    int m_height;
};

} // namespace

void alignRowsWithColumn(QListView* list, NumberColumn* column) {
    // The height the list's own delegate wants for a row with Chinese and Latin letters,
    // so the fallback CJK font is not clipped.
    QStandardItemModel sample;
    sample.appendRow(new QStandardItem(QStringLiteral("播放列表 Ag")));
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.fontMetrics = QFontMetrics(list->font());
    QStyledItemDelegate natural;
    const int height = std::max(natural.sizeHint(option, sample.index(0, 0)).height(),
                                option.fontMetrics.height());
    list->setItemDelegate(new FixedRowDelegate(height, list));
    list->setUniformItemSizes(true);
    column->setLineHeight(height);
}

void setCaption(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

void setToolTipIfChanged(QWidget* w, const QString& text) {
    if (w->toolTip() != text) w->setToolTip(text);
}

namespace {

// A click on the groove goes to the point clicked, as in every player, rather than a page
// towards it; the thumb is then held there, so a click can go on as a drag.
class PointAtStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return int(Qt::LeftButton | Qt::MiddleButton);
        if (hint == SH_Slider_PageSetButtons) return int(Qt::NoButton);
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTracking(true);
    auto* style = new PointAtStyle;
    style->setParent(this); // a widget does not own the style it is given
    setStyle(style);
    clampAndShow();
}

void Slider::setMax(int v) {
    m_max = v;
    clampAndShow();
}
void Slider::setMin(int v) {
    m_min = v;
    clampAndShow();
}
void Slider::setValue(int v) {
    m_value = v;
    clampAndShow();
}

void Slider::setToolTipText(const QString& t) {
    m_tip = t;
    setToolTipIfChanged(this, t);
}

void Slider::clampAndShow() {
    const int lo = std::min(m_min, m_max);
    const int hi = std::max(m_min, m_max);
    m_value = std::clamp(m_value, lo, hi);
    m_programmatic = true;
    if (minimum() != lo || maximum() != hi) setRange(lo, hi);
    // While the user holds the thumb, the ticks must not pull it away.
    if (!isSliderDown() && QSlider::value() != m_value) QSlider::setValue(m_value);
    m_programmatic = false;
}

void Slider::sliderChange(SliderChange change) {
    QSlider::sliderChange(change);
    if (change == SliderValueChange && !m_programmatic) {
        m_value = QSlider::value();
        emit Scroll();
    }
}

NumberColumn::NumberColumn(QWidget* parent) : QWidget(parent) {}

void NumberColumn::setCaption(const QString& c) {
    m_caption = c;
    update();
}

QString numberLines(int from, int to) {
    if (to < from) return {};
    // One allocation, sized by the widest number, with the digits written in place:
    // a whole selection is numbered at once.
    char digits[16];
    const auto width = [&](qint64 n) {
        return std::to_chars(digits, digits + sizeof digits, n).ptr - digits;
    };
    const qsizetype perLine = std::max(width(from), width(to)) + 2;
    QString lines((qint64(to) - from + 1) * perLine, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lines.data());
    for (qint64 n = from; n <= to; ++n) {
        out = std::copy(digits, std::to_chars(digits, digits + sizeof digits, n).ptr, out);
        *out++ = u'.';
        *out++ = u'\r';
    }
    lines.truncate(out - reinterpret_cast<const char16_t*>(lines.constData()));
    return lines;
}

void NumberColumn::appendCaption(const QString& tail) {
    m_caption += tail;
    update();
}

int NumberColumn::lineCount() const {
    return int(m_caption.count(QChar(13)));
}

int NumberColumn::lineHeight() const {
    return m_lineHeight > 0 ? m_lineHeight : QFontMetrics(font()).height();
}

QRect NumberColumn::lineRect(int line) const {
    return QRect(1, line * lineHeight(), width() - 1, lineHeight());
}

QString NumberColumn::text() const {
    QString t = m_caption;
    if (t.endsWith(QChar(13))) t.chop(1);
    return t.replace(QChar(13), QLatin1Char('\n'));
}

void NumberColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int step = lineHeight();
    int y = 0;
    qsizetype start = 0;
    while (start < m_caption.size() && y < height()) {
        qsizetype end = m_caption.indexOf(QChar(13), start);
        if (end < 0) end = m_caption.size();
        p.drawText(QRect(1, y, width() - 1, step), Qt::AlignLeft | Qt::AlignVCenter,
                   m_caption.mid(start, end - start));
        y += step;
        start = end + 1;
    }
}

} // namespace kes
