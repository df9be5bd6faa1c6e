// Files and folders whose folder is lost: their records name as their parent a record that holds
// no folder of the volume, or a folder whose own parents go round without reaching the root. A
// checker that walks the MFT finds them as orphans and keeps them in a folder of its own; so are
// they found here, by the pass over the MFT that finds the files that name a folder, and offered
// under the root's folder of found files and folders, each by its own name.
#include <algorithm>
#include <set>

#include "files/ntfs/file_link.h"
#include "files/ntfs/index.h"
#include "files/ntfs/index_node.h"
#include "files/ntfs/ntfs_directory.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs/ntfs_file.h"
#include "files/ntfs_format/fixups.h"
#include "framework/text/format_message.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/file_error.h"
#include "runtime/base/simple_disk.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace ntfs {
namespace {

// The files of $Extend are the system's, whatever became of it.
bool IsSystemParent(uint32_t parent) { return parent == kExtendRecord; }

}  // namespace

const NTFSDriver::LostParents& NTFSDriver::FoundWithoutFolder() {
  SurveyNames();
  // A record that could not be read is lost once the user passed it over at its question, as
  // zeros there would lose it, or where a survey of the volume failed to read it; until then a
  // Retry in its own turn may read it.
  const bool survey = Fdisk::SurveyReads::Active();
  std::set<uint32_t> passed_over;
  for (const uint32_t record : unread_records_) {
    if (mft_.PassedOver(record) || (survey && mft_.ReadFailed(record))) passed_over.insert(record);
  }
  if (lost_parents_ && passed_over == passed_over_records_) return *lost_parents_;
  passed_over_records_ = std::move(passed_over);
  ++lost_parents_searches_;
  const bool root_sound = !root_loss_ && folders_seen_.contains(kRootRecord);
  // A folder that read, or a record that could not be read and may be one.
  const auto holds = [&](uint32_t parent) {
    if (parent == kRootRecord) return root_sound;
    return folders_seen_.contains(parent) ||
           (unread_records_.contains(parent) && !passed_over_records_.contains(parent));
  };

  // A file or folder with a name in a folder that holds is reached through that folder, whether
  // or not the root reaches the folder; the rest are at the top of what was lost.
  std::set<uint32_t> reached;
  std::map<uint32_t, ntfs::FileReference> candidates;
  for (const auto& [parent, named] : *children_named_) {
    const bool held = holds(parent) || IsSystemParent(parent);
    for (const ntfs::FileReference& child : named) {
      if (child.record.value() < kFirstUserRecord) continue;
      if (held) {
        reached.insert(child.record.value());
      } else {
        candidates.emplace(child.record.value(), child);
      }
    }
  }
  std::map<uint32_t, ntfs::FileReference> top;
  for (const auto& [number, child] : candidates) {
    if (!reached.contains(number)) top.emplace(number, child);
  }
  std::set<uint32_t> parents;
  for (const auto& [parent, named] : *children_named_) {
    if (holds(parent) || IsSystemParent(parent)) continue;
    if (std::ranges::any_of(named, [&](const ntfs::FileReference& child) {
          return top.contains(child.record.value());
        })) {
      parents.insert(parent);
    }
  }

  // Folders whose chain of parents goes round without reaching the root: each folder is put on a
  // path once, and each folder of a way round is a top where the index of the folder that it
  // names does not give it (see NTFSDirectory::FoundEntries).
  enum class State : uint8_t { kUnknown, kOnPath, kReached, kCut };
  std::set<uint32_t> round;
  std::map<uint32_t, State> state;
  std::vector<uint32_t> path;
  for (const auto& [first, unused] : folders_seen_) {
    if (first < kFirstUserRecord || state[first] != State::kUnknown) continue;
    path.clear();
    State end = State::kReached;
    for (uint32_t at = first;;) {
      State& here = state[at];
      if (here == State::kReached || here == State::kCut) {
        end = here;
        break;
      }
      if (here == State::kOnPath) {
        for (auto folder = std::ranges::find(path, at); folder != path.end(); ++folder) {
          top.emplace(*folder, ntfs::FileReference{*folder, 0, folders_seen_[*folder].sequence});
          round.insert(*folder);
          parents.insert(*folder);
        }
        end = State::kCut;
        break;
      }
      here = State::kOnPath;
      path.push_back(at);
      const uint32_t parent = folders_seen_[at].parent.record.value();
      // The root, a system folder, a folder that a checker may yet read, or a lost one: a child
      // of the last is a top of its own already.
      if (parent == kRootRecord || parent < kFirstUserRecord || !folders_seen_.contains(parent)) {
        end = parent == kRootRecord && !root_sound ? State::kCut : State::kReached;
        break;
      }
      at = parent;
    }
    for (const uint32_t folder : path) state[folder] = end;
  }

  LostParents lost;
  for (const auto& [number, reference] : top) lost.top.push_back(reference);
  lost.parents.assign(parents.begin(), parents.end());
  lost.passed_over_at_question =
      !parents.empty() && std::ranges::all_of(parents, [&](uint32_t parent) {
        return passed_over_records_.contains(parent) && mft_.PassedOver(parent);
      });
  lost.round = std::move(round);
  lost_parents_ = std::move(lost);
  return *lost_parents_;
}

RecordPtr NTFSDriver::VirtualFolderRecord(uint32_t number) {
  RecordPtr& kept = virtual_folders_[number];
  if (kept) return kept;
  RecordSegment segment = RecordSegment::MakeNew(number, Bytes(geometry_.record_size));
  segment.header().flags |= FileRecordHeader::kDirectory;
  // It bears the times of the MFT, as old as the volume.
  StandardInformation information{};
  try {
    const Attribute own = Attribute::Require(*mft_.record(), {AttributeType::kStandardInformation});
    information.times = LoadRecord<StandardInformation>(own.entry().value()).times;
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
  }
  information.attributes = file_attribute::kHasNameIndex;
  segment.Insert(
      AttributeEntry::MakeResident({AttributeType::kStandardInformation}, BytesOf(information)),
      *upcase_);
  IndexRoot root{};
  root.indexed_type = AttributeType::kFileName;
  root.collation_rule = static_cast<uint32_t>(Collation::kFileName);
  root.block_bytes = geometry_.index_block_size;
  const uint32_t block_size = geometry_.index_block_size;
  root.vcns_per_block =
      block_size / (block_size >= geometry_.cluster_size ? geometry_.cluster_size : kFixupStride);
  segment.Insert(
      AttributeEntry::MakeResident({AttributeType::kIndexRoot, std::u16string(kDirectoryIndexName)},
                                   IndexNode().SerializeRoot(root)),
      *upcase_);
  kept = std::make_shared<BaseFileRecord>(*this, std::move(segment));
  return kept;
}

std::optional<DirectoryEntry> NTFSDirectory::FoundFolderEntry() {
  if (record().number() != kRootRecord) return std::nullopt;
  const std::u16string_view folder = CatalogueText(texts::kExt2FoundFolderName);
  const auto read_failure = [](const Common::Error& error) {
    return error.Is(FileError::kRead) || error.Is(FileError::kDamaged) ||
           error.Is(FileError::kSeek);
  };
  // The pass over the MFT asks nothing: the walk asks about each place in its own turn.
  const Fdisk::UnaskedReads unasked;
  try {
    if (driver().FoundWithoutFolder().top.empty()) return std::nullopt;
  } catch (const Common::Error& error) {
    if (!read_failure(error)) throw;
    return std::nullopt;
  }
  // An index that lost the part where the name would lie tells nothing of it.
  try {
    if (place_ == Place::kOwn && names_.Find(folder)) return std::nullopt;
  } catch (const Common::Error& error) {
    if (!read_failure(error)) throw;
  }
  const RecordPtr found = driver().VirtualFolderRecord(NTFSDriver::kFoundFolderRecord);
  DirectoryEntry entry;
  entry.file = found->GetFileReference();
  entry.link.fields.parent = record().GetFileReference();
  entry.link.fields.times = NTFSFileObject(found).GetStandardInformation().times;
  entry.link.fields.attributes = file_attribute::kHasNameIndex;
  entry.link.fields.name_space = NameSpace::kPosix;
  entry.link.name = folder;
  return entry;
}

// Whether the index of the folder that the name gives as its parent gives the name to that
// record: a folder of a way round that another one holds comes with it.
bool NTFSDirectory::ParentGives(const FileLink& link, uint32_t record) {
  try {
    const std::optional<DirectoryEntry> entry =
        driver().GetDirectory(link.fields.parent.record.value())->names().Find(link.name);
    return entry && entry->file.record == record;
  } catch (const Common::Error& error) {
    if (error.Is(FileError::kCancelled)) throw;
    return false;
  }
}

const std::vector<DirectoryEntry>& NTFSDirectory::FoundEntries() {
  const NTFSDriver::LostParents& lost = driver().FoundWithoutFolder();
  if (found_entries_ && found_at_search_ == driver().lost_parents_searches() &&
      !found_provisional_) {
    return *found_entries_;
  }
  found_at_search_ = driver().lost_parents_searches();
  // Work beside the walk fails at once in a place that failed before, where the walk may read a
  // record by its own sectors: what it finds stands only until the walk's own turn.
  found_provisional_ = false;
  std::vector<DirectoryEntry> entries;
  const UpcaseTable& upcase = driver().upcase();
  const auto before = [&](const std::u16string& a, const std::u16string& b) {
    return upcase.CompareIgnoringCase(a, b) < 0;
  };
  std::set<std::u16string, decltype(before)> taken(before);
  const ntfs::FileReference here = record().GetFileReference();
  for (const ntfs::FileReference& file : lost.top) {
    try {
      const RecordPtr found = driver().records().OpenRecord(file.record.value());
      std::optional<FileLink> name;
      for (FileLink& link : FileNamesOf(*found)) {
        if (link.fields.name_space == NameSpace::kDos) continue;
        name = std::move(link);
        break;
      }
      if (!name) continue;
      if (lost.round.contains(file.record.value()) && ParentGives(*name, file.record.value())) {
        continue;
      }
      DirectoryEntry entry{found->GetFileReference(), std::move(*name)};
      entry.link.fields.parent = here;
      entry.link.fields.name_space = NameSpace::kPosix;
      // What the record is counts, whatever its copy of the name says.
      if (found->IsDirectory()) {
        entry.link.fields.attributes |= file_attribute::kHasNameIndex;
      } else {
        entry.link.fields.attributes &= ~uint32_t{file_attribute::kHasNameIndex};
        const std::shared_ptr<NTFSFile> opened = driver().OpenFile(found);
        entry.link.fields.data_size = opened->GetSize();
        entry.link.fields.allocated_size = opened->data().GetAllocatedSize();
      }
      if (!taken.insert(entry.link.name).second) {
        entry.link.name = Processor::format_message(CatalogueText(texts::kNtfsFoundNameTaken),
                                                    Processor::String(entry.link.name),
                                                    uint64_t{file.record.value()})
                              .View();
        taken.insert(entry.link.name);
      }
      entries.push_back(std::move(entry));
    } catch (const Common::Error& error) {
      if (error.Is(FileError::kCancelled)) throw;
      if (error.Is(FileError::kRead) && Fdisk::ReadsBeside::Active()) found_provisional_ = true;
    }
  }
  found_entries_ = std::move(entries);
  return *found_entries_;
}

std::optional<DirectoryEntry> NTFSDirectory::FindFound(std::u16string_view name) {
  const std::vector<DirectoryEntry>& entries = FoundEntries();
  const auto equal = std::ranges::find(entries, name, [](const DirectoryEntry& entry) {
    return std::u16string_view(entry.link.name);
  });
  if (equal != entries.end()) return *equal;
  for (const DirectoryEntry& entry : entries) {
    if (driver().upcase().CompareIgnoringCase(entry.link.name, name) == 0) return entry;
  }
  return std::nullopt;
}

}  // namespace ntfs
