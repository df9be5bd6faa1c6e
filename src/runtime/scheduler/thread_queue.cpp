#include "runtime/scheduler/thread_queue.h"

namespace ThreadScheduler {

void ThreadLink::Unlink() {
  if (queue == nullptr) return;
  (previous != nullptr ? previous->next : queue->first_) = next;
  (next != nullptr ? next->previous : queue->last_) = previous;
  queue = nullptr;
}

void ThreadQueue::PushBack(ThreadLink& link) {
  link.Unlink();
  Insert(link, nullptr);
}

void ThreadQueue::Insert(ThreadLink& link, ThreadLink* before) {
  ThreadLink*& from_behind = before != nullptr ? before->previous : last_;
  link.queue = this;
  link.next = before;
  link.previous = from_behind;
  (link.previous != nullptr ? link.previous->next : first_) = &link;
  from_behind = &link;
}

}  // namespace ThreadScheduler
