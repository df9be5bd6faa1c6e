// The indented account of a detection or a repair.
#pragma once

#include <string>

namespace bwl {

[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...);

// Indents what is traced while it lives. With a text, it traces "TEXT begin" and "TEXT end".
class TraceScope {
 public:
  explicit TraceScope(std::string text = {});
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;
  ~TraceScope();

 private:
  std::string text_;
};

}  // namespace bwl
