// Help documents that a test puts in the place of the resources, for as long as it lives. A name
// that it was given no bytes for is missing; other names are the program's resources.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "runtime/base/memory_file.h"
#include "runtime/resource/resource.h"

namespace support {

class ScopedHelpFiles {
 public:
  ScopedHelpFiles() : previous_(resource_opener_hook) {
    instance() = this;
    resource_opener_hook = &Open;
  }
  ~ScopedHelpFiles() {
    resource_opener_hook = previous_;
    instance() = nullptr;
  }
  ScopedHelpFiles(const ScopedHelpFiles&) = delete;
  ScopedHelpFiles& operator=(const ScopedHelpFiles&) = delete;

  // Nothing makes the resource missing.
  void Set(const std::string& name, std::optional<std::string> bytes) { files_[name] = bytes; }
  int opened(const std::string& name) const {
    const auto found = opened_.find(name);
    return found == opened_.end() ? 0 : found->second;
  }

 private:
  static ScopedHelpFiles*& instance() {
    static ScopedHelpFiles* current = nullptr;
    return current;
  }
  static std::unique_ptr<i_file> Open(std::string_view name) {
    ScopedHelpFiles& self = *instance();
    const auto found = self.files_.find(std::string(name));
    if (found == self.files_.end()) return self.previous_ ? self.previous_(name) : nullptr;
    ++self.opened_[found->first];
    if (!found->second) return nullptr;
    const std::string& bytes = *found->second;
    return NewMemoryFile(
        ConstByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }

  ResourceOpener previous_;
  std::map<std::string, std::optional<std::string>> files_;
  std::map<std::string, int> opened_;
};

}  // namespace support
