/*
 * Feeds a Qt view one path per row and takes new paths in batches, each sorted by itself and
 * merged into the entries already in order.
 */
#include "search/ResultList.h"

#include "search/NameOrder.h"

#include <algorithm>

namespace kes {

int ResultList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ResultList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return m_entries.at(index.row());
    return {};
}

QString ResultList::entry(int index) const {
    return index >= 0 && index < count() ? m_entries.at(index) : QString();
}

int ResultList::addSorted(QStringList batch, int row) {
    if (batch.isEmpty()) return row;
    std::stable_sort(batch.begin(), batch.end(), nameLess);
    // Only newcomers that sort strictly before the tracked entry push it down: with a, c listed,
    // row 1 and batch b, d, one does, so c moves to 2. A row outside the list comes back
    // unchanged.
    int moved = row;
    if (row >= 0 && row < count())
        moved =
            row + int(std::lower_bound(batch.begin(), batch.end(), m_entries.at(row), nameLess) -
                      batch.begin());
    QStringList merged;
    merged.reserve(m_entries.size() + batch.size());
    // Entries already listed stay before equal newcomers.
    std::merge(m_entries.begin(), m_entries.end(), batch.begin(), batch.end(),
               std::back_inserter(merged), nameLess);
    // A reset clears a view's current row, hence the returned position.
    beginResetModel();
    m_entries = std::move(merged);
    endResetModel();
    return moved;
}

} // namespace kes
