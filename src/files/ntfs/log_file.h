// Finds the restart pages of the journal, and neutralises them.

#pragma once

#include "files/ntfs/attribute.h"
#include "files/ntfs/file_record_cache.h"
#include "files/ntfs/restart_page.h"

namespace ntfs {

class LogFile {
 public:
  explicit LogFile(NTFSDriver& driver);

  // Whether the journal is one that we cannot neutralise.
  bool HasLaterFormat() const { return has_later_format_; }
  void Neutralise();

 private:
  struct Found {
    uint64_t offset = 0;
    uint32_t size = 0;
    std::optional<RestartPage> page;  // None for a page that a disk check has retired.
  };

  std::optional<Found> ReadRestartPage(uint64_t offset);

  const RecordPtr record_;
  const Attribute data_;
  bool has_later_format_ = false;
  std::vector<Found> pages_;
};

}  // namespace ntfs
