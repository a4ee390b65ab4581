#include "shared/Handover.h"

namespace kes {

void Handover::put(std::function<void()> work) {
    {
        const std::lock_guard l(m_lock);
        m_waiting.push_back(std::move(work));
    }
    // Named, not a functor: Qt's event then holds nothing this thread wrote.
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void Handover::deliver() {
    for (;;) {
        std::function<void()> next;
        {
            const std::lock_guard l(m_lock);
            if (m_waiting.empty()) return;
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        next();
    }
}

} // namespace kes
