// The journal, $LogFile, begins with two copies of its restart page:
//
//   RestartPageHeader | update sequence | RestartArea | LogClient...
//
// We neither replay the journal nor add to it. Before our first change we make NTFS forget its
// place in it, so that no later replay can undo what we wrote.

#pragma once

#include <optional>

#include "runtime/base/bytes.h"

namespace ntfs {

class RestartPage {
 public:
  static constexpr size_t kProbeSize = 512;

  enum class Kind {
    kOther,
    kRestart,
    kChecked,  // A restart page that a disk check has retired.
    kRecords,
  };
  static Kind KindOf(ConstByteSpan start);
  // Only a system that was not shut down leaves a journal of the later format behind.
  static bool HasLaterFormat(ConstByteSpan start);
  // The size of the page, if its start is sound for that offset in the journal.
  static std::optional<uint32_t> CheckStart(ConstByteSpan start, uint64_t offset);
  // From all of a page whose start is sound; nothing when its clients are not.
  static std::optional<RestartPage> Parse(Bytes stored);

  // Whether that changed anything.
  bool ClearNtfsClient();
  // kDamaged when the page has no usable update sequence.
  Bytes Serialize() const;

 private:
  explicit RestartPage(Bytes bytes) : bytes_(std::move(bytes)) {}

  // The offsets of a list's clients; nothing when the list is broken.
  std::optional<std::vector<size_t>> WalkClients(uint16_t first) const;

  Bytes bytes_;
};

}  // namespace ntfs
