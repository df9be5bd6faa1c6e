// One pass over every record of the MFT in use, read in large pieces, for what must see the runs of
// all files at once: the check of usage before the first change, the survey of clusters that two
// files claim, and the search for the files that name a folder whose index lost a part.
#include <set>

#include "files/ntfs/attribute_list.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/scope_exit.h"
#include "runtime/base/simple_disk.h"

namespace ntfs {
namespace {

// The size of one read of the MFT.
constexpr uint64_t kReadBytes = 1 * kMiB;

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged) || error.Is(FileError::kSeek);
}

}  // namespace

void NTFSDriver::WalkRecords(RecordWalk walk,
                             const std::function<void(const RecordSegment&)>& segment_seen,
                             const std::function<void(uint32_t, const ClusterRuns&)>& claim,
                             const std::function<void(uint32_t)>& unread) {
  const bool passes_over = walk == RecordWalk::kPassingOverDamage;
  // What a survey cannot read or take apart is left to the reads of the files that it belongs to.
  const auto tolerated = [&](const std::function<void()>& step) {
    if (!passes_over) return step();
    try {
      step();
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
    }
  };
  const uint64_t clusters = geometry_.cluster_count;
  // An extension counts only where its base record lists it. A cut move of attributes into a new
  // extension leaves one that the base does not list beside the base that still holds them; no
  // reader takes such a record for a part of its file.
  struct Extension {
    ntfs::FileReference base;
    ClusterRuns runs;
  };
  std::map<uint32_t, Extension> extensions;
  // Extensions, each with the base that lists it: a list that names one twice claims it once.
  std::set<std::pair<uint32_t, uint64_t>> listed;
  const auto key = [](const ntfs::FileReference& reference) {
    return uint64_t{reference.sequence} << 48 | uint64_t{reference.record_high} << 32 |
           reference.record;
  };

  const Attribute records = Attribute::Require(*mft_.record(), {AttributeType::kData});
  const uint32_t record_size = geometry_.record_size;
  uint64_t initialized = records.entry().extent().initialized_size;
  if (passes_over) {
    initialized = std::min(initialized, geometry_.BytesIn(clusters));
  } else {
    RequireSound(initialized <= geometry_.BytesIn(clusters));
  }
  const uint64_t record_count = initialized / record_size;

  const auto take = [&](uint64_t number, ConstByteSpan stored) {
    if (!IsRecordInUse(stored)) return;
    const RecordSegment segment = RecordSegment::Parse(static_cast<uint32_t>(number), stored);
    segment_seen(segment);
    const bool is_extension = !segment.header().base.IsNull();
    const uint32_t file = is_extension ? segment.header().base.record.value() : segment.number();
    ClusterRuns runs;
    for (const AttributeEntry& entry : segment.entries) {
      if (!is_extension && entry.type() == AttributeType::kAttributeList) {
        tolerated([&] {
          for (const AttributeListEntry& part : ParseAttributeList(ReadList(entry))) {
            listed.emplace(part.segment.record, key(segment.reference()));
          }
        });
      }
      if (entry.resident()) continue;
      tolerated([&] {
        const ClusterRuns own = entry.Runs(clusters);
        runs.insert(runs.end(), own.begin(), own.end());
      });
    }
    if (is_extension) {
      extensions.emplace(segment.number(), Extension{segment.header().base, std::move(runs)});
    } else {
      claim(file, runs);
    }
  };

  // A survey is work ahead of the listings' reads: where the device hands reads over it reads
  // through them alone, so that a failing sector is read from the device, and asked about, only by
  // the read that needs it in its turn. A place that failed before is not read again.
  BlockCache& cache = this->cache();
  const auto hands_over = [&] { return cache.HandOverRead(0, 1).has_value(); };
  const bool was_quiet = cache.quiet();
  if (passes_over && hands_over()) cache.SetQuiet(true);
  const ScopeExit restore([&] { cache.SetQuiet(was_quiet); });
  const ClusterMap& map = mft_.record()->MapOf({AttributeType::kData});
  // Whether the bytes were read; only a survey fails to.
  const auto read = [&](uint64_t offset, ByteSpan into) {
    if (!passes_over) {
      records.ReadExact(offset, into);
      return true;
    }
    try {
      // A record in a place that failed may lie in sectors that read.
      if (io_.ReadFailedAt(map, offset, into.size())) {
        return into.size() == record_size && io_.ReadSectorsAlone(map, offset, into);
      }
      io_.Read(map, offset, into);
      return true;
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
    }
    // Where the device has stopped handing reads over, the bytes are read from it.
    if (!cache.quiet() || hands_over()) return false;
    cache.SetQuiet(false);
    const ScopeExit quiet_again([&] { cache.SetQuiet(true); });
    try {
      io_.Read(map, offset, into);
      return true;
    } catch (const Common::Error& error) {
      if (!IsReadFailure(error)) throw;
    }
    return false;
  };

  const uint64_t records_per_read = std::max<uint64_t>(kReadBytes / record_size, 1);
  Bytes buffer(records_per_read * record_size);
  for (uint64_t first = 0; first < record_count; first += records_per_read) {
    const uint64_t count = std::min(records_per_read, record_count - first);
    const ByteSpan bytes = ByteSpan(buffer).first(count * record_size);
    // A piece that failed is read again record by record: what fails then is passed over.
    const bool whole = read(first * record_size, bytes);
    for (uint64_t index = 0; index < count; ++index) {
      const ByteSpan stored = bytes.subspan(index * record_size, record_size);
      if (!whole && !read((first + index) * record_size, stored)) {
        if (unread) unread(static_cast<uint32_t>(first + index));
        continue;
      }
      tolerated([&] { take(first + index, stored); });
    }
  }
  for (const auto& [number, extension] : extensions) {
    if (listed.contains({number, key(extension.base)}))
      claim(extension.base.record.value(), extension.runs);
  }
}

void NTFSDriver::SurveyNames() {
  // Work beside the walk fails at once in a place that failed before, where the walk may read a
  // record by its own sectors: records that it could not read are surveyed again in the walk's own
  // turn.
  if (children_named_ && !(names_unread_beside_ && !Fdisk::ReadsBeside::Active())) return;
  lost_parents_.reset();
  std::map<uint32_t, std::vector<ntfs::FileReference>> children;
  folders_seen_.clear();
  unread_records_.clear();
  size_t named = 0;
  const Fdisk::UnaskedReads unasked;
  WalkRecords(
      RecordWalk::kPassingOverDamage,
      [&](const RecordSegment& segment) {
        if (!segment.header().base.IsNull() || named >= kMostNamedChildren) return;
        const bool folder = (segment.header().flags & FileRecordHeader::kDirectory) != 0;
        bool first_name = true;
        for (const AttributeEntry& entry : segment.entries) {
          if (entry.type() != AttributeType::kFileName || !entry.resident()) continue;
          const ConstByteSpan value = entry.value();
          if (value.size() < sizeof(FileName)) continue;
          const auto fields = LoadRecord<FileName>(value);
          if (fields.name_space == NameSpace::kDos) continue;
          if (folder && first_name) {
            folders_seen_[segment.number()] = {segment.header().sequence, fields.parent};
          }
          first_name = false;
          std::vector<ntfs::FileReference>& named_here = children[fields.parent.record.value()];
          // A file with two names in one folder is one child of it.
          if (!named_here.empty() && named_here.back() == segment.reference()) continue;
          named_here.push_back(segment.reference());
          if (++named >= kMostNamedChildren) break;
        }
        // A folder without a name of its own is still one that its children may name.
        if (folder && first_name) folders_seen_[segment.number()] = {segment.header().sequence, {}};
      },
      [](uint32_t, const ClusterRuns&) {},
      [&](uint32_t record) { unread_records_.insert(record); });
  children_named_ = std::move(children);
  names_unread_beside_ = Fdisk::ReadsBeside::Active() && !unread_records_.empty();
}

std::span<const ntfs::FileReference> NTFSDriver::RecordsNamingFolder(uint32_t folder) {
  SurveyNames();
  const auto found = children_named_->find(folder);
  if (found == children_named_->end()) return {};
  return found->second;
}

}  // namespace ntfs
