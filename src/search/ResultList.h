#pragma once
// The search window's result list: full paths kept in name order, at most 32767.
// No widget code.

#include <QAbstractListModel>
#include <QStringList>

namespace kes {

class ResultList : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int count() const { return int(m_entries.size()); }
    QString entry(int index) const; // "" outside the list
    const QStringList& entries() const { return m_entries; }

    // Adds a batch of entries in one sort and one merge, so a search of 32767 results
    // costs n log n. Returns where the entry at `row` before the merge now stands.
    int addSorted(QStringList batch, int row = -1);

  private:
    QStringList m_entries;
};

} // namespace kes
