// A doubly linked list whose elements carry their own links, so that joining and leaving it never
// allocates and never fails.

#pragma once

namespace Processor {

class ListLink {
 public:
  constexpr ListLink() = default;
  ListLink(const ListLink&) = delete;
  ListLink& operator=(const ListLink&) = delete;

  // Leaves the list that it is in, if any.
  void Unlink() noexcept {
    previous_->next_ = next_;
    next_->previous_ = previous_;
    previous_ = next_ = this;
  }

 private:
  template <class>
  friend class IntrusiveList;

  ListLink* previous_ = this;
  ListLink* next_ = this;
};

// T derives from ListLink. The list does not own its elements.
template <class T>
class IntrusiveList {
 public:
  class Position {
   public:
    explicit Position(ListLink* link) : link_(link) {}
    T& operator*() const { return static_cast<T&>(*link_); }
    void operator++() { link_ = link_->next_; }
    bool operator==(const Position&) const = default;

   private:
    ListLink* link_;
  };

  Position begin() { return Position(head_.next_); }
  Position end() { return Position(&head_); }
  bool empty() const { return head_.next_ == &head_; }
  T& front() { return *begin(); }

  void push_back(T& element) noexcept {
    ListLink& link = element;
    link.previous_ = head_.previous_;
    link.next_ = &head_;
    head_.previous_->next_ = &link;
    head_.previous_ = &link;
  }

 private:
  ListLink head_;
};

}  // namespace Processor
