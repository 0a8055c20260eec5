// The queue of posted messages a dispatcher holds until its loop delivers
// them; both dispatchers keep theirs here, so removal works alike.
#pragma once

#include <cstddef>
#include <deque>

#include "ui/messages.h"

namespace orn::ui {

class Window;

class PostedQueue {
 public:
  struct Pending {
    Window* target;
    Message message;
  };

  void Push(Window& target, const Message& message);
  // Takes the oldest pending message `id` for `target` out of the queue;
  // true when there was one.
  bool Remove(const Window& target, MessageId id);
  // Drops everything posted to a window that ends.
  void Forget(const Window& target);
  void Clear() { queue_.clear(); }

  bool Empty() const { return queue_.empty(); }
  size_t Count() const { return queue_.size(); }
  size_t Count(const Window& target, MessageId id) const;

  // Takes the oldest message out and sends it to its target. The queue must
  // not be empty.
  void DeliverOldest();

 private:
  std::deque<Pending> queue_;
};

}  // namespace orn::ui
