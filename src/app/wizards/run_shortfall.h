// What a backup or a restore run by a wizard left undone although its batch succeeded: sectors
// passed over, whose places hold zeros, or entries that the user chose and the run left out.
// Either makes the run no success to tell, and its closing box says which.
//
//   result = shortfall_.Judge(result, callback_->sectorsSkipped(), !left_out_.empty());
#pragma once

#include <cstdint>

struct RunShortfall {
  bool over_skips = false;
  bool with_omissions = false;

  // The result to report of a batch that ended with `result`: failed in place of a success that
  // passed over sectors or left out entries, which the flags then tell, sectors first.
  int32_t Judge(int32_t result, bool sectors_skipped, bool left_out);
};
