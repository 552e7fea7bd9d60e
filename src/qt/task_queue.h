// Work that the tray's peers (the X tray, D-Bus hosts) ask for, run soon from the event loop:
// never inside their own callbacks, and never in a wait that only takes the window system's
// events (showing a window), where Qt's posted events would still run but timers do not.
#pragma once

#include <QTimer>
#include <deque>
#include <functional>

namespace blrqt {

class TaskQueue {
 public:
  TaskQueue() {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { RunOne(); });
  }
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void Post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    timer_.start();
  }

 private:
  // One at a time: a task may open a menu or a modal box, and the next must not wait for it; it
  // runs inside that loop, where the forms layer drops what would open a second menu. Nothing of
  // the queue is touched once the task runs, which may end it.
  void RunOne() {
    if (tasks_.empty()) return;
    const std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    if (!tasks_.empty()) timer_.start();
    task();
  }

  QTimer timer_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace blrqt
