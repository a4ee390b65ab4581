#include "playlist/PlaylistModel.h"

#include "shared/Failure.h"

#include <QMimeData>
#include <algorithm>

namespace kes {

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // A row shows the start of a very long entry only: laying out a line of millions of
    // characters (a file that was no playlist) would freeze the window.
    constexpr qsizetype MaxShown = 4096;
    const QString& text = m_entries.at(index.row());
    if (text.size() <= MaxShown) return text;
    return QStringView(text).left(MaxShown).toString() + QChar(0x2026);
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

// Dragged-out entries leave as plain text, one per line: no window of ours takes it.
QStringList PlaylistModel::mimeTypes() const {
    return {QStringLiteral("text/plain")};
}

QMimeData* PlaylistModel::mimeData(const QModelIndexList& indexes) const {
    QStringList texts;
    for (const QModelIndex& i : indexes)
        texts << entry(i.row());
    auto* md = new QMimeData;
    md->setText(texts.join(QLatin1Char('\n')));
    return md;
}

void PlaylistModel::clear() {
    if (m_entries.isEmpty()) return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void PlaylistModel::append(const QString& text) {
    if (m_entries.size() >= MaxListEntries)
        fail(FailCode::LimitReached, QStringLiteral("the playlist is full"));
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(text);
    endInsertRows();
}

void PlaylistModel::append(const QStringList& texts) {
    const qsizetype fit = std::min(texts.size(), MaxListEntries - m_entries.size());
    const bool full = fit < texts.size();
    if (fit > 0) {
        const int row = int(m_entries.size());
        beginInsertRows({}, row, row + int(fit) - 1);
        // An empty list shares the caller's instead of copying thousands of entries.
        if (m_entries.isEmpty() && !full)
            m_entries = texts;
        else
            m_entries.append(texts.first(fit));
        endInsertRows();
    }
    if (full) fail(FailCode::LimitReached, QStringLiteral("the playlist is full"));
}

QString PlaylistModel::entry(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries.at(index) : QString();
}

} // namespace kes
