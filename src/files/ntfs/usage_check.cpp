// Before the first change of a mount: every cluster that an attribute of a record in use holds, and
// every such record, must be marked in its bitmap, or new data would be written over it.
#include "files/ntfs/damage.h"
#include "files/ntfs/file_link.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/bitmap.h"

namespace ntfs {
namespace {

// The boot sector and the code behind it, which the formatting tools give to $Boot.
constexpr uint64_t kBootAreaBytes = 8 * kKiB;

}  // namespace

void NTFSDriver::CheckUsage() {
  // Our own changes keep the bitmaps right, so what this finds holds for the whole mount.
  if (usage_ == Usage::kUnchecked) {
    try {
      ScanUsage();
    } catch (const Common::Error& error) {
      if (error.Is(FileError::kDamaged)) usage_ = Usage::kDamaged;
      throw;
    }
    usage_ = Usage::kSound;
  }
  RequireSound(usage_ == Usage::kSound);
}

void NTFSDriver::ScanUsage() {
  const uint64_t clusters = geometry_.cluster_count;
  Bitmap used(clusters);
  const Attribute record_bitmap = Attribute::Require(*mft_.record(), {AttributeType::kBitmap});
  const uint64_t record_count =
      Attribute::Require(*mft_.record(), {AttributeType::kData}).entry().extent().initialized_size /
      geometry_.record_size;
  Bytes marked(std::min(DivideRoundingUp(record_count, uint64_t{8}), record_bitmap.GetDataSize()));
  record_bitmap.ReadExact(0, marked);
  std::vector<uint64_t> names;
  WalkRecords(
      RecordWalk::kStrict,
      [&](const RecordSegment& segment) {
        const uint64_t number = segment.number();
        RequireSound(number / 8 < marked.size() && (marked[number / 8] >> number % 8 & 1) != 0);
        const uint32_t file = segment.header().base.IsNull() ? segment.number()
                                                             : segment.header().base.record.value();
        for (const AttributeEntry& entry : segment.entries) {
          if (entry.type() == AttributeType::kFileName && entry.resident()) {
            const FileLink link = FileLink::Parse(entry.value());
            names.push_back(NameKey(link.fields.parent.record, link.name) << 32 | file);
          }
        }
      },
      // A cluster of two attributes would change with either.
      [&](uint32_t, const ClusterRuns& runs) {
        for (const ClusterRun& run : runs) {
          if (run.sparse()) continue;
          const uint64_t end = uint64_t{run.lcn} + run.length;
          RequireSound(used.Count(run.lcn, end) == 0);
          used.SetRange(run.lcn, end);
        }
      });
  // $Boot holds these too.
  used.SetRange(0, std::min(DivideRoundingUp(kBootAreaBytes, geometry_.cluster_size), clusters));
  // The backup boot sector follows the last sector that the boot sector counts.
  const uint64_t backup = geometry_.total_sectors / (geometry_.cluster_size / sector_size());
  if (backup < clusters) used.SetBit(backup);
  clusters_->RequireUsed(used);
  std::ranges::sort(names);
  record_names_ = std::move(names);
}

uint64_t NTFSDriver::NameKey(uint32_t folder, std::u16string_view name) const {
  // FNV-1a over the folder and the name in upper case, which is how names compare.
  uint32_t hash = 2166136261U;
  const auto add = [&](uint32_t value) { hash = (hash ^ value) * 16777619U; };
  add(folder);
  for (const char16_t unit : name) add(upcase_->Map(unit));
  return hash;
}

std::vector<uint32_t> NTFSDriver::RecordsThatMayName(uint32_t folder, std::u16string_view name) {
  RequireSound(usage_ == Usage::kSound);
  const uint64_t key = NameKey(folder, name) << 32;
  std::vector<uint32_t> records;
  for (auto place = std::ranges::lower_bound(record_names_, key);
       place != record_names_.end() && (*place >> 32) == (key >> 32); ++place) {
    records.push_back(static_cast<uint32_t>(*place));
  }
  return records;
}

Bytes NTFSDriver::ReadList(const AttributeEntry& entry) {
  if (entry.resident()) return {entry.value().begin(), entry.value().end()};
  const uint64_t size = entry.extent().data_size;
  RequireSound(size <= kLargestAttributeList && entry.lowest_vcn() == 0);
  ClusterMap map;
  map.Append(entry.Runs(geometry_.cluster_count));
  RequireSound(geometry_.BytesIn(map.cluster_count()) >= size);
  Bytes list(size);
  io_.Read(map, 0, list);
  return list;
}

}  // namespace ntfs
