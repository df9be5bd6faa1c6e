#include "files/ntfs/cluster_claims.h"

#include "files/ntfs/file_link.h"
#include "files/ntfs/ntfs_driver.h"
#include "runtime/base/bitmap.h"
#include "runtime/base/sharers.h"
#include "runtime/base/simple_disk.h"

namespace ntfs {
namespace {

// The owners of clusters claimed twice that the second pass keeps, each as the cluster and the
// record: beyond them, files that share only later clusters are not named.
constexpr size_t kMostSharedClaims = size_t{1} << 22;
// The clusters claimed twice that the first pass marks at most: a damaged MFT whose records each
// claim the whole volume would otherwise mark it again for each of them.
constexpr uint64_t kMostTwice = uint64_t{1} << 24;
// The other owners named for each file, the lowest records: where a damaged MFT gives thousands of
// files one cluster, naming each with all the others would take memory by their count squared.
constexpr size_t kMostOthersNamed = 16;
// As deep as an archive's tree may be.
constexpr size_t kDeepestPath = 4096;

bool IsReadFailure(const Common::Error& error) {
  return error.Is(FileError::kRead) || error.Is(FileError::kDamaged) || error.Is(FileError::kSeek);
}

// The name of a record that a listing gives it: a DOS alias only where it has no other.
std::optional<FileLink> ListedNameOf(const BaseFileRecord& record) {
  std::optional<FileLink> found;
  for (FileLink& link : FileNamesOf(record)) {
    if (!found || found->fields.name_space == NameSpace::kDos) found = std::move(link);
  }
  return found;
}

}  // namespace

ClusterClaims::Found ClusterClaims::Claim(uint32_t record) {
  // A volume that takes changes had every run checked before the first of them, and none named a
  // cluster that another named too; our own changes keep it so.
  if (driver_.KnownSound()) return {};
  if (!surveyed_) {
    Survey();
    surveyed_ = true;
  }
  Found found{.more_others = crowded_.contains(record)};
  if (const auto twice = named_twice_.find(record); twice != named_twice_.end()) {
    found.named_twice = twice->second;
  }
  if (const auto free = on_free_.find(record); free != on_free_.end()) found.on_free = free->second;
  const auto sharing = sharers_.find(record);
  if (sharing == sharers_.end()) return found;
  for (const uint32_t other : sharing->second) found.others.push_back(OwnerOf(other));
  return found;
}

void ClusterClaims::Survey() {
  const Fdisk::UnaskedReads unasked;
  const uint64_t clusters = driver_.geometry().cluster_count;
  Bitmap claimed(clusters);
  Bitmap twice(clusters);
  bool shared = false;
  uint64_t marked = 0;
  const auto runs_of = [&](const ClusterRuns& runs, const auto& each) {
    for (const ClusterRun& run : runs) {
      if (run.sparse() || run.lcn >= clusters) continue;
      each(uint64_t{run.lcn}, std::min<uint64_t>(uint64_t{run.lcn} + run.length, clusters));
    }
  };
  // A file's runs may name one cluster twice: that is no other owner, and the second pass
  // tells it apart.
  driver_.WalkRecords(
      NTFSDriver::RecordWalk::kPassingOverDamage, [](const RecordSegment&) {},
      [&](uint32_t, const ClusterRuns& runs) {
        runs_of(runs, [&](uint64_t first, uint64_t end) {
          // Only the clusters claimed already are claimed twice; so many at most are marked.
          if (claimed.Count(first, end) != 0) {
            shared = true;
            for (uint64_t cluster = claimed.NextSet(first); cluster < end && marked < kMostTwice;
                 cluster = claimed.NextSet(cluster + 1)) {
              twice.SetBit(cluster);
              ++marked;
            }
          }
          claimed.SetRange(first, end);
        });
      });
  // Clusters that files claim and $Bitmap gives as free: a file deleted since may have left its
  // bytes there. One read of the bitmap, in its large windows, for the whole volume.
  Bitmap free(clusters);
  try {
    free = driver_.FreeAmong(claimed);
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
  }
  const bool on_free = free.NextSet(0) < clusters;
  if (!shared && !on_free) return;

  // Again, for the owners of the clusters claimed twice: each cluster and every record that
  // claims it; and for the files on free clusters.
  std::vector<std::pair<uint64_t, uint32_t>> owners;
  driver_.WalkRecords(
      NTFSDriver::RecordWalk::kPassingOverDamage, [](const RecordSegment&) {},
      [&](uint32_t file, const ClusterRuns& runs) {
        runs_of(runs, [&](uint64_t first, uint64_t end) {
          if (on_free && free.Count(first, end) != 0) {
            const uint64_t at = free.NextSet(first);
            const auto [place, added] = on_free_.try_emplace(file, at);
            if (!added) place->second = std::min(place->second, at);
          }
          if (!shared || twice.Count(first, end) == 0) return;
          for (uint64_t cluster = twice.NextSet(first);
               cluster < end && owners.size() < kMostSharedClaims;
               cluster = twice.NextSet(cluster + 1)) {
            owners.emplace_back(cluster, file);
          }
        });
      });
  // A cluster that one file claims at two places is the file's own twice, not another's.
  std::ranges::sort(owners);
  for (size_t at = 1; at < owners.size(); ++at) {
    if (owners[at] == owners[at - 1]) named_twice_.try_emplace(owners[at].second, owners[at].first);
  }
  std::map<uint32_t, std::set<uint32_t>> sharing;
  NoteSharersOfPlaces(std::move(owners), kMostOthersNamed, sharing, crowded_);
  for (auto& [record, others] : sharing) sharers_[record].assign(others.begin(), others.end());
}

// By the name that its record gives it, and up by the names of the folders that hold it. Where the
// way up cannot be read, loops or is longer than a tree may be, the name alone is given.
const ClusterClaims::Owner& ClusterClaims::OwnerOf(uint32_t record) {
  const auto [place, added] = owners_.try_emplace(record, Owner{.record = record});
  Owner& owner = place->second;
  if (!added) return owner;
  const Fdisk::UnaskedReads unasked;
  owner.is_system = record < kFirstUserRecord;
  try {
    const RecordPtr file = driver_.records().OpenRecord(record);
    owner.is_folder = file->IsDirectory();
    const std::optional<FileLink> link = ListedNameOf(*file);
    if (!link) return owner;
    owner.folder = link->fields.parent.record.value();
    owner.name = link->name;
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
    return owner;
  }
  owner.path = owner.name;
  try {
    std::set<uint32_t> passed;
    for (uint32_t at = *owner.folder; at != kRootRecord;) {
      if (!passed.insert(at).second || passed.size() > kDeepestPath) {
        owner.path = owner.name;
        break;
      }
      const std::optional<FileLink> up = ListedNameOf(*driver_.records().OpenRecord(at));
      if (!up) {
        owner.path = owner.name;
        break;
      }
      owner.path = up->name + u'\\' + owner.path;
      at = up->fields.parent.record.value();
    }
  } catch (const Common::Error& error) {
    if (!IsReadFailure(error)) throw;
    owner.path = owner.name;
  }
  return owner;
}

}  // namespace ntfs
