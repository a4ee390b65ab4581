#pragma once
// Small controls the windows are built from: a slider with integer Max/Min/Value
// and a Scroll event, a numbering column, and twips geometry helpers.

#include <QColor>
#include <QSlider>
#include <QString>
#include <QWidget>

class QLabel;
class QListView;

namespace kes {

// Places a widget by twips relative to its parent.
void placeTwips(QWidget* w, double left, double top, double width, double height);
void setColours(QWidget* w, const QColor& back, const QColor& text);

// Colour written the old way: &H00BBGGRR&.
inline QColor bgr(unsigned v) {
    return QColor::fromRgb(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
}

// A seek slider. Max and Min are kept as put (Max may stand below Min); Value is
// held inside the range they span. Scroll is raised only when the user moves it.
class Slider : public QSlider {
    Q_OBJECT
  public:
    explicit Slider(QWidget* parent = nullptr);
    int Max() const { return m_max; }
    int Min() const { return m_min; }
    int Value() const { return m_value; }
    void setMax(int v);
    void setMin(int v);
    void setValue(int v);
    QString ToolTipText() const { return m_tip; }
    void setToolTipText(const QString& t);

  signals:
    void Scroll();

  protected:
    void sliderChange(SliderChange change) override;

  private:
    void clampAndShow();
    int m_max = 10;
    int m_min = 0;
    int m_value = 0;
    QString m_tip;
    bool m_programmatic = false;
};

// A label whose caption is number lines ("1." CR "2." CR ...). It paints only the
// lines that fit, so a caption of 32767 lines costs nothing to show.
class NumberColumn : public QWidget {
    Q_OBJECT
  public:
    explicit NumberColumn(QWidget* parent = nullptr);
    const QString& Caption() const { return m_caption; }
    void setCaption(const QString& c);
    void appendCaption(const QString& tail);
    int lineCount() const;
    void setLineHeight(int px) { m_lineHeight = px; }
    int lineHeight() const;
    // Where line `line` (from 0) is drawn, in the column's own coordinates.
    QRect lineRect(int line) const;
    // The lines as a reader hears them: one number a line.
    QString text() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString m_caption;
    int m_lineHeight = 0;
};

// Number lines for from..to: the number, "." and a CR each.
QString numberLines(int from, int to);

// Gives every row of `list` the height of one line of `column`, so line n of the column
// stands beside row n: rows as tall as the list would draw a line of Chinese text.
void alignRowsWithColumn(QListView* list, NumberColumn* column);

// A label whose caption is set only when it changes, so a timer that writes the same
// text again costs no relayout.
void setCaption(QLabel* label, const QString& text);
void setToolTipIfChanged(QWidget* w, const QString& text);

} // namespace kes
