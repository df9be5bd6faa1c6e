// The process-wide list of scripts that have entered themselves. The runtime's shut-down empties
// it.
#pragma once

#include <vector>

#include "framework/script/script.h"

namespace Processor {

class ScriptRegistry {
 public:
  // Keeps its owner in the list until it is destroyed or the list is emptied.
  class Entry {
   public:
    explicit Entry(Script& owner);
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    Script& owner() const { return owner_; }

   private:
    Script& owner_;
  };

  // The oldest first.
  static std::vector<Script*> Owners();
  static void Clear();
};

}  // namespace Processor
