// A mark that a thread carries while a scope of some kind runs on it.
#pragma once

// While one lives, its thread carries the mark `Kind`; marks of one kind nest. `Kind` is the class
// that derives from it, so that each kind has a count of its own.
template <class Kind>
class ThreadMark {
 public:
  ThreadMark() { ++depth_; }
  ThreadMark(const ThreadMark&) = delete;
  ThreadMark& operator=(const ThreadMark&) = delete;
  ~ThreadMark() { --depth_; }

  static bool Active() { return depth_ != 0; }

 private:
  static constinit inline thread_local int depth_ = 0;
};
