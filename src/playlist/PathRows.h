#pragma once
// Playlist rows that end in the file's name: a path too long for the part of the row that
// its window shows loses the middle of its folder instead of its end.

#include <QStringView>
#include <QStyledItemDelegate>
#include <functional>

namespace kes {

// The path as it fits into `room` by `width`: whole when it fits; else the start of the
// path, "…" and the whole file name (from the last "/"); a name that does not fit
// alone keeps its start and its end (the extension) around "…".
QString elidedPath(const QString& path, const std::function<int(const QString&)>& width, int room);

// Rows of one height whose text is elided by elidedPath to the part of the row that lies
// inside the view's window: the list is wider than its window. The row's text stays the
// whole path (as the model gives it, for screen readers too); a row shown elided tells
// the whole path in its tooltip.
class PathRowDelegate final : public QStyledItemDelegate {
  public:
    PathRowDelegate(int height, QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The text the row shows.
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    int m_height;
};

} // namespace kes
