#include "session/StateWorker.h"

#include <QSemaphore>
#include <sys/resource.h>
#include <unistd.h>

namespace kes {

StateWorker::StateWorker() : m_context(new QObject) {
    m_thread.setObjectName(QStringLiteral("kes-state"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // The disk work gives way to the window's thread when both want the processor.
    post([] { ::setpriority(PRIO_PROCESS, ::gettid(), 10); });
}

StateWorker::~StateWorker() {
    // A queued quit comes after every job already queued.
    post([this] { m_thread.quit(); });
    m_thread.wait();
    delete m_context;
}

void StateWorker::post(std::function<void()> job) {
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

void StateWorker::flush() {
    QSemaphore done;
    post([&done] { done.release(); });
    done.acquire();
}

void StateWorker::answer(QObject* receiver, std::function<void()> answer) {
    QMetaObject::invokeMethod(receiver, std::move(answer), Qt::QueuedConnection);
}

} // namespace kes
