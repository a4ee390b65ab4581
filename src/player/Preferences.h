#pragma once
// The few choices kept from one run to the next: the loop mode and whether positions are
// remembered. A JSON file in the user's configuration folder, replaced as a whole.

#include "player/Player.h"

#include <QString>

namespace kes {

// ~/.config/kestrunedirodeze ($XDG_CONFIG_HOME/kestrunedirodeze).
QString userConfigFolder();

class Preferences {
  public:
    // Reads `folder`/settings.json; what is missing or unreadable takes its first-run value.
    explicit Preferences(QString folder);

    QString folder() const { return m_folder; }
    LoopMode loopMode() const { return m_loop; }
    bool rememberPositions() const { return m_resume; }
    // Each writes the file at once; false when it could not be written.
    bool setLoopMode(LoopMode mode);
    bool setRememberPositions(bool on);

  private:
    bool save() const;

    QString m_folder;
    LoopMode m_loop = LoopMode::Off;
    bool m_resume = false;
};

// Writes `data` to `path` through a temporary file in the same folder, making the folder
// first: the old file stays whole when the write fails.
bool writeWhole(const QString& path, const QByteArray& data);

} // namespace kes
