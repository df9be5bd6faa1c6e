// The further switches of a restore that the restore wizard's additional-options page sets: whether
// restored files get the current date and whether the archive is verified before anything is
// restored. The wizard owns the record and the words its pointers aim at.
#pragma once

#include <cstdint>

namespace Stelvarin {

class RestoreAdditionalOptions {
 public:
  virtual ~RestoreAdditionalOptions() = default;

  uint8_t current_date = 1;  // the restore's renew_time
  uint8_t second = 0;        // shown by no page
  uint8_t verify_before_restore = 0;
  // The current-date box is offered only while this is null or points at 0.
  const int32_t* current_date_governor = nullptr;
  const int32_t* second_word = nullptr;  // read by no page
};

}  // namespace Stelvarin
