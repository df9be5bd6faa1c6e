// A machine whose first disk holds the volume C: and a Keepvault, with the engine open on it as the
// program opens it, and archives made by the backup operations from their scripts.
#pragma once

#include <string>
#include <string_view>

#include "support/machine/test_machine.h"

namespace wizards_test {

// Sectors of the first disk.
inline constexpr support::PartitionEntry kDataVolume{2048, 40960, 0x06};
inline constexpr support::PartitionEntry kKeepvault{43008, 61440, 0xBC};

class ArchiveMachine {
 public:
  // With `tree` on C:, and a second disk of `second_size` bytes with these partitions, when there
  // are any.
  explicit ArchiveMachine(const support::FileTree& tree,
                          const std::vector<support::PartitionContent>& second_disk = {},
                          uint64_t second_size = 96 * kMiB);
  ~ArchiveMachine();

  // Runs a backup of what stands inside the script's root element; false when it did not succeed.
  bool BackUp(const std::string& xml);
  // The SHA-256 of a disk's image.
  std::string DiskHash(size_t drive = 0) const;

  support::TestMachine machine;
  support::TestMachine::Device* second = nullptr;
};

// Whether the landed check of the archive at `path` succeeds with `password`: it reads every chunk
// and compares its hash, and answers every question with Cancel.
bool ChecksArchive(std::u16string_view path, const std::string& password = "");

// The archive element of the Keepvault, and that of a file.
std::string Vault(const std::string& more = "");
std::string FileArchive(const std::string& path, const std::string& more = "");
// The first disk, and the files below a folder, as sources.
inline const std::string kDiskSource = R"(<source disk="1"/>)";
std::string FilesSource(const std::string& folder);
inline const std::string kIncremental = R"(<options incremental="true"/>)";
// Keeps the Keepvault out of its own images.
inline const std::string kVaultOptions = R"(backup_corvane_svc="true" fast_incremental="false")";

}  // namespace wizards_test
