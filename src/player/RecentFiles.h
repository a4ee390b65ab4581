#pragma once
// The desktop's list of recently used files (recently-used.xbel, the freedesktop
// bookmark format). Each change reads the list anew, changes only this program's part of
// it and writes it back whole, so what other programs wrote in the meantime stays.

#include <QString>
#include <QStringList>

namespace kes {

// ~/.local/share/recently-used.xbel ($XDG_DATA_HOME/recently-used.xbel).
QString userRecentFilesPath();

class RecentFiles {
  public:
    static constexpr char kApplication[] = "Kestrunedirodeze";
    static constexpr char kExec[] = "'kestrunedirodeze %u'";

    explicit RecentFiles(QString xbelPath) : m_path(std::move(xbelPath)) {}

    // Notes that the player started `path` now. False when the list could not be read
    // as a bookmark file (it is then left as it is) or not be written.
    bool add(const QString& path) const;
    // The files this program started, the latest first, at most `count`.
    QStringList latest(int count) const;

  private:
    QString m_path;
};

} // namespace kes
