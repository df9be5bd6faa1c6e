// The scheduler's lists. They are intrusive, so that waiting, waking and switching never allocate,
// and all zeros when empty, so that locks can be constant-initialised.
#pragma once

namespace ThreadScheduler {

struct Thread;
class ThreadQueue;

// A thread's place in at most one queue.
struct ThreadLink {
  Thread* const thread;
  ThreadQueue* queue = nullptr;
  ThreadLink* next = nullptr;
  ThreadLink* previous = nullptr;

  // Does nothing when the link is in no queue.
  void Unlink();
};

class ThreadQueue {
 public:
  constexpr ThreadQueue() = default;
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  bool empty() const { return first_ == nullptr; }
  Thread* front() const { return empty() ? nullptr : first_->thread; }

  // Both take the link out of the queue that it was in.
  void PushBack(ThreadLink& link);
  template <typename Predicate>
  void InsertBeforeFirst(ThreadLink& link, Predicate matches) {
    link.Unlink();
    Insert(link, FindLink(matches));
  }

  template <typename Predicate>
  Thread* Find(Predicate matches) const {
    const ThreadLink* link = FindLink(matches);
    return link != nullptr ? link->thread : nullptr;
  }

  template <typename Visitor>
  void ForEach(Visitor visit) const {
    for (const ThreadLink* link = first_; link != nullptr; link = link->next) visit(*link->thread);
  }

 private:
  friend ThreadLink;

  template <typename Predicate>
  ThreadLink* FindLink(Predicate matches) const {
    ThreadLink* link = first_;
    while (link != nullptr && !matches(*link->thread)) link = link->next;
    return link;
  }

  // A null `before` appends.
  void Insert(ThreadLink& link, ThreadLink* before);

  ThreadLink* first_ = nullptr;
  ThreadLink* last_ = nullptr;
};

// Threads that wait for one thing, first come first served.
using WaitList = ThreadQueue;

}  // namespace ThreadScheduler
