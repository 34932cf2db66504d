#pragma once
// Work handed to the thread an object lives on (the main thread) from any thread, run there
// in the order it was handed. The tasks wait in a queue of our own under a mutex, and Qt is
// only asked to call runNext() once per task. So every task is made before it runs by a lock
// that ThreadSanitizer sees, as it does not see Qt's own (futexes, in a Qt not built with it).

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace nolby {

class MainQueue final : public QObject {
    Q_OBJECT
public:
    // Any thread.
    void put(std::function<void()> task);

private:
    Q_INVOKABLE void runNext();

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace nolby
