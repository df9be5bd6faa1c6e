// Leads a backup of files from the drive letters to the volumes behind them, which it then reads
// whatever becomes of the letters. No volume changes under this program, so a "snapshot" is the
// volume's own root. The key of a folder is the id of its partition.
#pragma once

#include <map>

#include "imaging/archive/selection.h"

namespace DaProcessor {

// A folder that cannot be mapped is traced, and the backup reads it through its letter.
class DirSnapshotCreatorImpl final : public ::Archive::DirSnapshotCreator {
 public:
  std::unique_ptr<i_dir> MapFolder(i_dir& folder, uint32_t& key) override;
  std::unique_ptr<i_dir> MapFolderByName(i_dir& folder, i_dir* opener, uint32_t& key,
                                         std::u16string_view name) override;
  // Traces nothing. `key` is 0 for a folder that lies on no partition.
  std::unique_ptr<i_dir> CreateSnapshot(i_dir& folder, uint32_t& key);

 private:
  i_dir* OpenPartitionRoot(uint32_t partition);

  std::map<uint32_t, std::unique_ptr<i_dir>> roots_;
};

}  // namespace DaProcessor
