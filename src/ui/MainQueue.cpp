/*
 * Each task put() goes into a mutex-guarded deque, and one queued runNext() call is sent per task
 * to the object's thread, which pops the oldest task and runs it outside the lock.
 */
#include "ui/MainQueue.h"

#include <QMetaMethod>

namespace nolby {

void MainQueue::put(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    static const QMetaMethod runNextMethod = staticMetaObject.method(staticMetaObject.indexOfMethod("runNext()"));
    runNextMethod.invoke(this, Qt::QueuedConnection);
}

void MainQueue::runNext() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
}

}  // namespace nolby
