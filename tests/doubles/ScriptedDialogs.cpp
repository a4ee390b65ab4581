/*
 * Records a dialog's request first, then hands out the oldest scripted answer or a default one.
 */
#include "ScriptedDialogs.h"

namespace kes {

DialogAnswer ScriptedDialogBackend::run(const DialogRequest& request) {
    m_requests.push_back(request);
    if (m_answers.empty()) return {};
    DialogAnswer a = std::move(m_answers.front());
    m_answers.pop_front();
    return a;
}

} // namespace kes
