#include "files/ntfs/log_file.h"

#include "files/ntfs/ntfs_driver.h"

namespace ntfs {

LogFile::LogFile(NTFSDriver& driver)
    : record_(driver.records().OpenRecord(kLogFileRecord)),
      data_(Attribute::Require(*record_, {AttributeType::kData})) {
  const std::optional<Found> first = ReadRestartPage(0);
  if (!first) return;
  pages_.push_back(*first);
  if (first->offset != 0) return;
  if (const auto second = ReadRestartPage(first->size)) pages_.push_back(*second);
}

// The size of the pages is unknown until one is found, so every power of two is tried.
std::optional<LogFile::Found> LogFile::ReadRestartPage(uint64_t offset) {
  using Kind = RestartPage::Kind;
  Bytes start(RestartPage::kProbeSize);
  for (; data_.Read(offset, start) == start.size(); offset = std::max(offset * 2, start.size())) {
    const Kind kind = RestartPage::KindOf(start);
    if (kind == Kind::kRecords) break;
    if (kind == Kind::kOther) continue;

    const std::optional<uint32_t> size = RestartPage::CheckStart(start, offset);
    if (kind == Kind::kChecked) return Found{offset, size.value_or(start.size()), std::nullopt};
    has_later_format_ |= RestartPage::HasLaterFormat(start);
    if (!size) continue;
    Bytes stored(*size);
    if (data_.Read(offset, stored) != stored.size()) continue;
    if (auto page = RestartPage::Parse(std::move(stored))) return Found{offset, *size, page};
  }
  return std::nullopt;
}

void LogFile::Neutralise() {
  bool changed = false;
  for (Found& found : pages_) {
    if (!found.page || !found.page->ClearNtfsClient()) continue;
    data_.WriteExact(found.offset, found.page->Serialize());
    changed = true;
  }
  // This must be on the medium before anything that a replay could undo.
  if (changed) ThrowIfError(record_->driver().cache().Flush());
}

}  // namespace ntfs
