// The file-system types that the user is offered, in the order in which they are shown.
#pragma once

#include <algorithm>
#include <array>

#include "imaging/volume/fs_type.h"

namespace DaProcessor {

class FsManager {
 public:
  virtual ~FsManager() = default;

  virtual bool IsAvailable(resizer::FsType) const { return true; }
  resizer::FsType GetDefaultType() const { return resizer::FsType::kFat32; }
  size_t GetCount() const { return kTypes.size(); }
  resizer::FsType GetAt(size_t index) const { return kTypes[index]; }

  // 0 for a type that is not offered.
  size_t IndexOf(resizer::FsType type) const {
    const auto found = std::ranges::find(kTypes, type);
    return found == kTypes.end() ? 0 : found - kTypes.begin();
  }

 private:
  static constexpr auto kTypes = [] {
    using enum resizer::FsType;
    return std::array{kNtfs,    kFat32, kFat16, kExt2,      kExt3, kReiser,
                      kReiser4, kXfs,   kJfs,   kLinuxSwap, kNone};
  }();
};

}  // namespace DaProcessor
