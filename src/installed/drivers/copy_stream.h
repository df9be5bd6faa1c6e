// Copies one stream into another whole.
#pragma once

class i_file;
class o_file;

namespace ZazedadOzudedur {

// Copies `from`, from where it stands to its end, into `to` and flushes `to`: false where a read,
// a write or the flush failed, which the stream's own error then names.
bool CopyStream(i_file& from, o_file& to);

}  // namespace ZazedadOzudedur
