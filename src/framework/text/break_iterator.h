// Walks the places at which a text may be cut, from 0 to its length.
#pragma once

#include <memory>

#include "framework/object/iterator.h"
#include "runtime/base/string.h"

namespace Processor {

enum class BreakKind {
  kLine,
  kWord,
  kPath,  // Stops at each '/' and '\', and only moves forwards.
};

class BreakIterator : public Iterator {
 public:
  // Null when the Unicode library has no rules for the kind.
  static std::unique_ptr<BreakIterator> Create(BreakKind kind);

  // Copies the text and stands at its start.
  virtual void SetText(const String& text) = 0;
  virtual int32_t Position() const = 0;
};

}  // namespace Processor
