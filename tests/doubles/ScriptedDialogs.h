#pragma once
// Dialogs and message boxes that answer at once, without a modal loop, and record
// what they were asked.

#include "shared/CommonDialog.h"
#include "shared/MessageBox.h"

#include <deque>
#include <vector>

namespace kes {

// Answers from a queue; an empty queue answers Cancel.
class ScriptedDialogBackend final : public DialogBackend {
  public:
    DialogAnswer run(const DialogRequest& request) override;
    void answer(QStringList files) { m_answers.push_back({true, std::move(files)}); }
    void cancel() { m_answers.push_back({false, {}}); }
    const std::vector<DialogRequest>& requests() const { return m_requests; }

  private:
    std::deque<DialogAnswer> m_answers;
    std::vector<DialogRequest> m_requests;
};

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
