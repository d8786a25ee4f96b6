// Queued hand-over of work to the GUI thread.
#include "runtime/display/qt/gui_dispatcher.h"

#include <QCoreApplication>
#include <QThread>

namespace mivo::qt {

GuiDispatcher::GuiDispatcher(QObject* parent) : QObject(parent) {}

bool GuiDispatcher::OnGuiThread() const { return QThread::currentThread() == thread(); }

bool GuiDispatcher::Post(std::function<void()> work) {
  if (stopped_.load()) return false;
  auto owned = std::make_shared<std::function<void()>>(std::move(work));
  return QMetaObject::invokeMethod(
      this,
      [this, owned]() mutable {
        if (stopped_.load()) return;  // dropped: releasing `owned` breaks any waiting promise
        std::function<void()> run = std::move(*owned);
        owned.reset();
        run();
      },
      Qt::QueuedConnection);
}

void GuiDispatcher::Stop() {
  stopped_.store(true);
  // Run the queued closures now: each sees the flag and only releases its work.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

}  // namespace mivo::qt
