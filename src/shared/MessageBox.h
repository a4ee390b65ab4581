#pragma once
// The message-box service: a fixed text, a title, an icon and one OK button.
// Windows never call QMessageBox directly, so tests can record what was shown.

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace kes {

enum class MsgIcon { None, Critical, Information };

class MessageBoxService {
  public:
    virtual ~MessageBoxService() = default;
    virtual void show(const QString& text, const QString& title, MsgIcon icon = MsgIcon::None) = 0;
};

// Modal QMessageBox; the timers keep running while it is open.
class QtMessageBoxService final : public MessageBoxService {
  public:
    void show(const QString& text, const QString& title, MsgIcon icon) override;
};

} // namespace kes
