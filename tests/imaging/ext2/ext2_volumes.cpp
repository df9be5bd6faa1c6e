/*
 * Adds the file to a copy of the volume, then writes the blocks in which that copy differs into
 * the journal of the original image, so that all but the file's first data block reach their
 * places by replay alone.
 */
#include "ext2_volumes.h"

#include <sstream>

namespace support {

void LeaveFileInJournal(const Path& image, const Bytes& content) {
  constexpr size_t kBlock = 1024;
  const ScratchDir scratch;
  std::filesystem::copy_file(image, scratch / "later");
  AddFiles(scratch / "later", VolumeType::kExt3, {{"journalled", content}});
  const Bytes before = ReadFile(image);
  const Bytes after = ReadFile(scratch / "later");
  const std::string first_block =
      OutputOf({"debugfs", "-R", "bmap journalled 0", scratch / "later"});

  // As the kernel does it: the first data block goes to its place, the rest through the journal.
  const size_t direct = std::stoul(first_block) * kBlock;
  WriteFileRange(image, direct, std::span(after).subspan(direct, kBlock));
  Bytes blocks;
  std::string numbers;
  for (size_t offset = 0; offset < before.size(); offset += kBlock) {
    // Contents and numbers are gathered in the same order, as jw matches them by position.
    if (offset == direct || std::memcmp(&before[offset], &after[offset], kBlock) == 0) continue;
    blocks.insert(blocks.end(), &after[offset], &after[offset] + kBlock);
    numbers += (numbers.empty() ? "" : ",") + std::to_string(offset / kBlock);
  }
  WriteFile(scratch / "blocks", blocks);
  // The revoke has to come after the zeros it cancels. The last jw has -c, which leaves out the
  // commit block, so a replay must stop before it.
  std::ostringstream script;
  script << "jo\njw -b " << direct / kBlock << " /dev/zero\njw -r " << direct / kBlock << "\njw -b "
         << numbers << ' ' << scratch / "blocks"
         << "\njw -c -b " << direct / kBlock << " /dev/zero\njc\n";
  Debugfs(image, script.str());
}

}  // namespace support
