#include "installed/drivers/copy_stream.h"

#include <vector>

#include "runtime/base/file.h"

namespace ZazedadOzudedur {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

}  // namespace

bool CopyStream(i_file& from, o_file& to) {
  std::vector<uint8_t> buffer(kCopyChunk);
  for (;;) {
    const size_t count = from.Read(buffer);
    if (from.failed()) return false;
    if (count == 0) break;
    // A volume that fills up takes only part of the piece, and says so by the count alone.
    if (!stream_write_exact(to, ConstByteSpan(buffer.data(), count))) return false;
  }
  to.Flush();
  return to.ok();
}

}  // namespace ZazedadOzudedur
