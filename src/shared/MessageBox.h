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

// Answers at once and records every box.
class ScriptedMessageBox final : public MessageBoxService {
  public:
    struct Shown {
        QString text;
        QString title;
        MsgIcon icon;
    };
    void show(const QString& text, const QString& title, MsgIcon icon) override {
        m_shown.push_back({text, title, icon});
    }
    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

  private:
    std::vector<Shown> m_shown;
};

} // namespace kes
