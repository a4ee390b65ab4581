#pragma once
// The playlist's entries: texts in the order added, at most 32767. No widget code.

#include "shared/Limits.h"

#include <QAbstractListModel>
#include <QStringList>

class QMimeData;

namespace kes {

class PlaylistModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    void clear();
    // Fails with FailCode::LimitReached when the list already holds 32767 entries.
    void append(const QString& text);
    // As many of `texts` as fit, in one insertion; fails as append() does when some
    // did not fit.
    void append(const QStringList& texts);
    QString entry(int index) const; // "" outside the list
    int count() const { return int(m_entries.size()); }
    const QStringList& entries() const { return m_entries; }

  private:
    QStringList m_entries;
};

} // namespace kes
