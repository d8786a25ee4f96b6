// Hands work from program threads to the GUI thread.
//
// Post queues a closure for the GUI thread and returns at once. Call queues one and waits
// for its result: the queued closure is the only owner of the task, so a call that is
// dropped (the dispatcher stopped before it ran) breaks the promise and the caller gets
// `fallback` instead of waiting forever. On the GUI thread itself Call runs the work
// directly. After Stop nothing queued runs any more and new work is refused.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace mivo::qt {

class GuiDispatcher : public QObject {
 public:
  explicit GuiDispatcher(QObject* parent = nullptr);

  bool OnGuiThread() const;
  bool Stopped() const { return stopped_.load(); }

  // False when the dispatcher no longer accepts work.
  bool Post(std::function<void()> work);

  template <typename Result>
  Result Call(std::function<Result()> work, Result fallback) {
    if (OnGuiThread()) return stopped_.load() ? fallback : work();
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    // The closure holds the only reference: dropping it unqueued breaks the promise.
    if (!Post([task = std::move(task)]() mutable { (*task)(); })) return fallback;
    try {
      return result.get();
    } catch (const std::future_error&) {
      return fallback;
    }
  }

  // Refuses new work and drops whatever is still queued. GUI thread.
  void Stop();

 private:
  std::atomic<bool> stopped_{false};
};

}  // namespace mivo::qt
