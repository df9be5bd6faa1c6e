// Copies one stream into another whole.
#pragma once

class i_file;
class o_file;

namespace ZazedadOzudedur {

// Copies `from`, from where it stands to its end, into `to` and flushes `to`: false where a read,
// a write or the flush failed, which the stream's own error then names (a write that came short,
// as a full volume's does, as the disk being full).
bool CopyStream(i_file& from, o_file& to);

}  // namespace ZazedadOzudedur
