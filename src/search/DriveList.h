#pragma once

#include "search/Drives.h"

#include <QComboBox>
#include <functional>

namespace kes {

// The drive list: the searchable volumes, read again each time it drops down. Until
// the user picks one it stands on the volume of `here`, the folder last chosen.
class DriveList : public QComboBox {
    Q_OBJECT
  public:
    DriveList(std::function<QString()> here, QWidget* parent = nullptr);
    void setEntries(const QList<DriveEntry>& entries, int current);
    DriveEntry current() const;
    void refresh();

  protected:
    void showPopup() override;

  private:
    std::function<QString()> m_here;
    QList<DriveEntry> m_entries;
};

} // namespace kes
