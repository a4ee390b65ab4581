/*
 * A combo box whose rows mirror a stored list of drive entries by index, so the selected row leads
 * back to its root path. A refresh rebuilds both together.
 */
#include "search/DriveList.h"

#include <algorithm>

namespace kes {

DriveList::DriveList(std::function<QString()> here, QWidget* parent)
    : QComboBox(parent), m_here(std::move(here)) {}

void DriveList::setEntries(const QList<DriveEntry>& entries, int current) {
    m_entries = entries;
    clear();
    for (const DriveEntry& e : entries)
        addItem(e.text);
    setCurrentIndex(entries.isEmpty() ? -1 : std::clamp(current, 0, int(entries.size()) - 1));
}

DriveEntry DriveList::current() const {
    const int i = currentIndex();
    return i >= 0 && i < m_entries.size() ? m_entries.at(i) : DriveEntry{};
}

void DriveList::refresh() {
    // The choice is kept by root, since a drive coming or going shifts the indexes. If that root
    // is gone, the index for the folder from m_here stands.
    const QString chosen = current().root;
    int here = 0;
    QList<DriveEntry> drives = searchableDrives(m_here(), &here);
    for (int i = 0; i < drives.size(); ++i)
        if (drives[i].root == chosen) here = i;
    setEntries(drives, here);
}

void DriveList::showPopup() {
    refresh(); // a stick plugged in since the last look shows up
    QComboBox::showPopup();
}

} // namespace kes
