// The posted-message queue shared by the dispatchers.
#include "ui/posted_queue.h"

#include <algorithm>

#include "ui/window.h"

namespace orn::ui {

// The queue keeps the bare address and does not own the window, so Forget has to run before the
// target is destroyed.
void PostedQueue::Push(Window& target, const Message& message) {
  queue_.push_back(Pending{&target, message});
}

// If the same message was posted twice, the later one stays queued.
bool PostedQueue::Remove(const Window& target, MessageId id) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [&](const Pending& pending) {
    return pending.target == &target && pending.message.id == id;
  });
  if (it == queue_.end()) {
    return false;
  }
  queue_.erase(it);
  return true;
}

void PostedQueue::Forget(const Window& target) {
  std::erase_if(queue_, [&target](const Pending& pending) { return pending.target == &target; });
}

size_t PostedQueue::Count(const Window& target, MessageId id) const {
  return static_cast<size_t>(std::count_if(queue_.begin(), queue_.end(), [&](const Pending& p) {
    return p.target == &target && p.message.id == id;
  }));
}

void PostedQueue::DeliverOldest() {
  // Taken out first: the handler may post, remove or forget meanwhile.
  Pending pending = queue_.front();
  queue_.pop_front();
  // Sends from the local copy, as the queue's own entry is already gone. Whatever the handler
  // posts joins the back and waits for a later call.
  pending.target->Send(pending.message.id, pending.message.wParam, pending.message.lParam);
}

}  // namespace orn::ui
