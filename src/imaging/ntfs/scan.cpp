#include "imaging/ntfs/scan.h"

#include <algorithm>
#include <map>
#include <set>

#include "files/ntfs_format/allocated_size.h"
#include "framework/text/format_message.h"
#include "imaging/ntfs/index.h"
#include "imaging/ntfs/secure_check.h"
#include "imaging/volume/errors.h"
#include "imaging/volume/sharers_text.h"
#include "imaging/volume/skipped_files.h"
#include "runtime/base/sharers.h"
#include "runtime/base/shown_name.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {
namespace {

constexpr size_t kMostSkippedFiles = 32;
// The files of $Extend whose indexes only list what the files' own records hold, and the one of
// quotas, which holds no file's data.
constexpr std::u16string_view kObjectIds = u"$ObjId";
constexpr std::u16string_view kReparsePoints = u"$Reparse";
constexpr std::u16string_view kQuotas = u"$Quota";

bool IsSparedExtendFile(std::u16string_view name) {
  return name == kObjectIds || name == kReparsePoints || name == kQuotas;
}
// The other owners named for each file that shares clusters, and the files named, at most.
constexpr size_t kMostOthersTold = 16;
// Folders followed up from a damaged record towards the root, to name it.
constexpr int kDeepestNamedPath = 64;

// The name that a record gives its file, and the record of its folder: of the first name that is
// not a DOS alias.
std::optional<std::pair<std::u16string, uint32_t>> NameInFolder(const FileRecord& record) {
  try {
    for (const Attribute& attribute : record.Attributes()) {
      if (attribute.type() != AttributeType::kFileName || !attribute.resident()) continue;
      const std::optional<std::u16string> name = NameOfKey(attribute.value());
      const auto fields = LoadRecord<FileName>(attribute.value(), 0);
      if (name && fields.name_space != NameSpace::kDos)
        return std::pair(*name, fields.parent.record);
    }
  } catch (const Common::Error&) {
  }
  return std::nullopt;
}

// The path of a record's file from the root, as far as sound names lead there; empty where they
// do not. A cancel is no unsound name.
std::u16string PathOf(const Volume& volume, FileRecord record) {
  std::u16string path;
  std::set<uint32_t> passed;
  for (int depth = 0; depth < kDeepestNamedPath && record.number() != kRootRecord; ++depth) {
    const auto named = NameInFolder(record);
    if (!named || !passed.insert(record.number()).second) return {};
    path = u"\\" + ShownName(named->first) + path;
    try {
      record = volume.LoadRecord(named->second);
    } catch (const Common::Error& error) {
      if (error.Is(ErrorCode::kCanceled)) throw;
      return {};
    }
  }
  if (record.number() != kRootRecord) return {};
  return path.empty() ? std::u16string(u"\\") : path;
}

// Damage found in a record's file is named with it: by its path where its names lead to the root,
// by the record's number always. The error keeps its code.
[[noreturn]] void ThrowFoundIn(const Error& error, const Volume& volume, uint32_t number,
                               const std::optional<FileRecord>& record) {
  const std::u16string path = record ? PathOf(volume, *record) : std::u16string();
  const Processor::String text =
      path.empty() ? Processor::format_message(CatalogueText(texts::kErrorFoundInRecord),
                                               error.GetText(), uint64_t{number})
                   : Processor::format_message(
                         CatalogueText(record->is_directory() ? texts::kErrorFoundInFolder
                                                              : texts::kErrorFoundInFile),
                         error.GetText(), Processor::String(path), uint64_t{number});
  throw FoundInError(make_error_wtext({error.Code(), ErrorLocation(error.Location())}, text)
                         .CausedBy(error.Cause()));
}

// Of damage that a file's record let the scan pass: named with the folder as ThrowFoundIn names it.
std::u16string NamedWithFolder(const Processor::String& text, const Volume& volume,
                               uint32_t folder) {
  std::u16string path;
  try {
    path = PathOf(volume, volume.LoadRecord(folder));
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kCanceled)) throw;
  }
  return std::u16string(
      (path.empty() ? Processor::format_message(CatalogueText(texts::kErrorFoundInRecord), text,
                                                uint64_t{folder})
                    : Processor::format_message(CatalogueText(texts::kErrorFoundInFolder), text,
                                                Processor::String(path), uint64_t{folder}))
          .View());
}

// Runs `action` on a record, naming the record in what it throws. Neither a cancel nor an
// internal error is about the record.
template <typename Action>
void NamingRecord(const Volume& volume, uint32_t number, const std::optional<FileRecord>& record,
                  Action&& action) {
  try {
    action();
  } catch (const FoundInError&) {
    throw;
  } catch (const Error& error) {
    if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    ThrowFoundIn(error, volume, number, record);
  }
}

// The walk over all FILE records. A damaged record is named and the walk goes on, so that every
// damaged record is named.
class RecordScan {
 public:
  RecordScan(const Volume& volume, Contents& contents, bool check_index_blocks, FoundDamage& damage)
      : volume_(volume),
        contents_(contents),
        damage_(damage),
        counters_(contents.counters),
        check_index_blocks_(check_index_blocks),
        indexes_(volume,
                 [&volume, &damage](const Error& error, uint32_t record) {
                   std::optional<FileRecord> folder;
                   try {
                     folder = volume.LoadRecord(record);
                   } catch (const Common::Error&) {
                   }
                   Collecting(damage, [&] { ThrowFoundIn(error, volume, record, folder); });
                 }),
        referenced_(volume.geometry().clusters) {
    if (check_index_blocks_) indexes_.WatchEntries();
  }

  // Records that only list what the files' own records hold ($Extend and the indexes of object
  // ids and reparse points that it names), by name: one that cannot be read is no damage of the
  // volume, which is kept without it by its used clusters, the record's own among them.
  void Spare(std::map<uint32_t, std::u16string> records) { spared_ = std::move(records); }
  // Those of them that could not be read, with their names.
  const std::vector<std::pair<uint32_t, std::u16string>>& spared_lost() const {
    return spared_lost_;
  }

  void Run() {
    counters_.directories = 0;
    Bitmap all(volume_.records());
    all.SetRange(0, all.size());
    volume_.ForEachRecordNotingZeros(all, [&](uint32_t number, ConstByteSpan stored, bool zeroed) {
      Collecting(damage_, [&] { AddStored(number, stored, zeroed); });
    });
    if (!shared_.empty()) Collecting(damage_, [&] { ThrowSharedClusters(); });
    Collecting(damage_, [&] { CompareBitmaps(referenced_, contents_.used_clusters, counters_); });
    if (!spared_lost_.empty()) KeepUnreferenced();
    contents_.used_clusters = std::move(referenced_);

    Collecting(damage_, [&] { indexes_.Finish(); });
    Collecting(damage_, [&] { indexes_.CheckEntriesLeadHome(); });
    for (const IndexChecker::KeptEntry& kept : indexes_.kept_entries()) {
      contents_.kept_entries.push_back(NamedWithFolder(kept.text, volume_, kept.folder));
    }
    counters_.index_sectors = indexes_.sectors_by_size();
    counters_.index_sectors.back() += list_sectors_;
  }

 private:
  // The clusters that the volume's bitmap gives as used and no record that was read names, as a
  // record that could not be read may own them: kept as they stand, and counted as required.
  void KeepUnreferenced() {
    const Bitmap& allocated = contents_.used_clusters;
    const uint64_t middle = allocated.size() / 2;
    for (uint64_t first = allocated.NextSet(0); first < allocated.size();) {
      const uint64_t end = allocated.NextClear(first);
      for (uint64_t cluster = first; cluster < end;) {
        if (referenced_.Test(cluster) || (counters_.middle_boot_copy && cluster == middle)) {
          ++cluster;
          continue;
        }
        uint64_t last = cluster;
        while (last < end && !referenced_.Test(last) &&
               !(counters_.middle_boot_copy && last == middle)) {
          ++last;
        }
        referenced_.SetRange(cluster, last);
        AddTo(counters_.required,
              CountRequiredClusters({ClusterRun{static_cast<uint32_t>(cluster),
                                                static_cast<uint32_t>(last - cluster)}}));
        cluster = last;
      }
      first = end < allocated.size() ? allocated.NextSet(end) : end;
    }
  }

  // `zeroed` where the read of the batch that holds the record got zeros of a Skip.
  void AddStored(uint32_t number, ConstByteSpan stored, bool zeroed) {
    const auto spared = spared_.find(number);
    if (spared == spared_.end()) return AddStoredRecord(number, stored, zeroed);
    try {
      // Its clusters that the walk did not come to are kept as the bitmap gives them.
      AddStoredRecord(number, stored, zeroed);
    } catch (const Error& error) {
      if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal) ||
          error.Is(ErrorCode::kNotEnoughMemory)) {
        throw;
      }
      spared_lost_.emplace_back(number, spared->second);
    }
  }

  void AddStoredRecord(uint32_t number, ConstByteSpan stored, bool zeroed) {
    std::optional<FileRecord> record;
    NamingRecord(volume_, number, record, [&] {
      try {
        record = LoadIfInUse(number, stored);
      } catch (const Error& error) {
        // A record whose first sector holds the zeros of a Skip could not be read: it is not
        // called damaged.
        const bool unread =
            zeroed && error.Is(ErrorCode::kFileRecordCorrupted) &&
            std::ranges::all_of(stored.first(kSectorSize), [](uint8_t byte) { return byte == 0; });
        if (!unread) throw;
        throw Error(make_error_wtext({ErrorCode::kFileRecordCorrupted},
                                     CatalogueText(texts::kErrorFileRecordUnread)));
      }
    });
    if (!record) {
      ++counters_.free_records;
      indexes_.NoteNoFile(number);
      return;
    }
    NoteRecordReadAsTheFiles(*record);
    // The file's name is that of its base record.
    std::optional<FileRecord> base;
    if (record->is_base()) {
      base = *record;
    } else {
      try {
        base = volume_.LoadRecord(record->BaseRecord());
      } catch (const Common::Error& error) {
        if (error.Is(ErrorCode::kCanceled)) throw;
      }
    }
    NamingRecord(volume_, number, base, [&] { AddRecord(std::move(*record)); });
  }

  // A file whose record's header describes the update sequence wrongly is read by the array in its
  // usual place, and one whose record names another as its base, though it holds the file's own
  // standard information and name, by that record, as the file roads read them: named, the record
  // kept as it stands.
  void NoteRecordReadAsTheFiles(const FileRecord& record) {
    Processor::String text;
    if (const std::optional<MisplacedSequence>& misplaced = record.misplaced_sequence()) {
      const TextId field = misplaced->offset_wrong && misplaced->count_wrong
                               ? texts::kSequenceFieldsBoth
                               : (misplaced->offset_wrong ? texts::kSequenceOffsetField
                                                          : texts::kSequenceCountField);
      text = Processor::format_message(CatalogueText(texts::kMisplacedSequenceImageKept),
                                       Processor::String(CatalogueText(field)));
    } else if (record.names_other_base()) {
      const FileReference base = record.header().base;
      text = Processor::format_message(CatalogueText(texts::kOtherBaseImageKept),
                                       uint64_t{base.record_high} << 32 | base.record.value());
    } else {
      return;
    }
    const std::u16string path = PathOf(volume_, record);
    contents_.kept_entries.emplace_back(
        (path.empty()
             ? Processor::format_message(CatalogueText(texts::kErrorFoundInRecord), text,
                                         uint64_t{record.number()})
             : Processor::format_message(CatalogueText(texts::kErrorFoundInFile), text,
                                         Processor::String(path), uint64_t{record.number()}))
            .View());
  }

  std::optional<FileRecord> LoadIfInUse(uint32_t number, ConstByteSpan stored) const {
    const bool marked = contents_.mft_bitmap.Test(number);
    try {
      FileRecord record = FileRecord::Load(number, stored);
      if (record.in_use() != marked) Throw(ErrorCode::kMftBitmapCorrupted);
      if (marked) return record;
    } catch (const NoFileRecordMagic&) {
      if (marked) throw;
    }
    return std::nullopt;
  }

  void AddRecord(FileRecord record) {
    if (!contents_.mft_bitmap.Test(record.BaseRecord())) Throw(ErrorCode::kInvalidFileReference);
    bool depends_on_layout = false;
    for (const Attribute& attribute : record.Attributes()) {
      depends_on_layout |= !attribute.resident() || attribute.type() == AttributeType::kIndexRoot ||
                           attribute.Is(AttributeType::kAttributeList);
      if (attribute.resident()) continue;
      AddTo(counters_.required,
            ClaimExtent(attribute, volume_.geometry(), referenced_, counters_, &shared_));
    }
    contents_.records_to_rewrite.SetBit(record.number(), depends_on_layout);
    if (!record.is_base()) indexes_.NoteNoFile(record.number());
    if (record.is_base()) AddFile(AttributeContext(volume_, std::move(record)));
  }

  // Names the owners of the clusters that runs named twice, by path and record, as the driver's
  // listings name them: two files with the first cluster that they share; more, each with every
  // other file that it shares clusters with; a file whose own runs name a cluster twice, with the
  // lowest such cluster.
  [[noreturn]] void ThrowSharedClusters() {
    // By cluster, the base record of each extent that claims it.
    std::vector<std::pair<uint32_t, uint32_t>> owners;
    Bitmap all(volume_.records());
    all.SetRange(0, all.size());
    volume_.ForEachRecord(all, [&](uint32_t number, ConstByteSpan stored) {
      try {
        const FileRecord record = FileRecord::Load(number, stored);
        if (!record.in_use()) return;
        for (const Attribute& attribute : record.Attributes()) {
          if (attribute.resident()) continue;
          for (const ClusterRun& run : attribute.ReadRuns(volume_.geometry())) {
            if (run.sparse()) continue;
            for (auto at = shared_.lower_bound(run.lcn);
                 at != shared_.end() && *at - run.lcn < run.length; ++at) {
              owners.emplace_back(*at, record.BaseRecord());
            }
          }
        }
      } catch (const NoFileRecordMagic&) {
      } catch (const Error& error) {
        // The first pass named what cannot be read here.
        if (error.Is(ErrorCode::kCanceled)) throw;
      }
    });
    std::ranges::sort(owners);
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    std::optional<std::pair<uint32_t, uint32_t>> first_pair;  // A cluster and a lower owner.
    for (size_t at = 1; at < owners.size() && !first_pair; ++at) {
      if (owners[at].first == owners[at - 1].first) first_pair = owners[at - 1];
    }
    std::map<uint32_t, std::set<uint32_t>> others;
    std::set<uint32_t> crowded;
    NoteSharersOfPlaces(owners, kMostOthersTold, others, crowded);
    const auto said = [](TextId text, auto... values) {
      return Processor::format_message(CatalogueText(text), values...);
    };
    const auto shown = [&](uint32_t number) {
      std::u16string path;
      try {
        path = PathOf(volume_, volume_.LoadRecord(number));
      } catch (const Error& error) {
        if (error.Is(ErrorCode::kCanceled)) throw;
      }
      if (path.empty()) return said(texts::kClusterOwnerRecord, uint64_t{number});
      return said(texts::kClusterOwnerFile, Processor::String(path), uint64_t{number});
    };
    if (others.empty()) {
      // Records that the first pass read and this one cannot.
      if (owners.empty()) Throw(ErrorCode::kSharedBlocks);
      // One file alone, at two places of its runs: its lowest such cluster, as the driver names
      // it.
      throw Error(
          make_error_wtext({ErrorCode::kSharedBlocks},
                           said(texts::kClusterNamedTwiceByFile, shown(owners.front().second),
                                uint64_t{owners.front().first})));
    }
    Processor::String text;
    if (others.size() == 2) {
      text = said(texts::kClusterOfTwoFiles, uint64_t{first_pair->first}, shown(first_pair->second),
                  shown(*others.at(first_pair->second).begin()));
    } else {
      text = SeveralSharersText(others, crowded, kMostOthersTold, texts::kFileSharesClustersWith,
                                texts::kClustersOfSeveralFiles, shown);
    }
    throw Error(make_error_wtext({ErrorCode::kSharedBlocks}, text));
  }

  void AddFile(AttributeContext file) {
    list_sectors_ += file.list_sectors();
    uint32_t names = 0;
    std::vector<IndexChecker::NameInFolder> in_folders;
    for (const Attribute& name : file.EnumAttrs(AttributeType::kFileName)) {
      names += CountsAsName(name, volume_.records());
      const std::optional<std::u16string> text = NameOfKey(name.value());
      in_folders.push_back(
          {LoadRecord<FileName>(name.value(), 0).parent.record, text ? NameKey(*text) : 0});
    }
    indexes_.NoteFile(file.base().reference(), in_folders, file.base().is_directory());
    if (CountsAsDirectory(file.base())) {
      ++counters_.directories;
    } else if (MayCountAsFile(file.base()) && names != 0) {
      ++counters_.files;
      counters_.names += names - 1;
      const std::vector<Attribute> data = file.EnumAttrs(AttributeType::kData);
      for (const Attribute& extent : data) counters_.file_bytes += BytesOfExtent(extent);
      NoteSizesAgainstRuns(file.base(), data);
    }
    for (const Attribute& root : file.EnumAttrs(AttributeType::kIndexRoot)) {
      // The index of names is a folder's alone: a record that holds one without saying that it
      // is a folder's is one that no reader takes for the folder that its files name.
      if (root.name() == kDirectoryIndexName && !file.base().is_directory()) {
        Throw(ErrorCode::kFileRecordCorrupted);
      }
      if (check_index_blocks_) {
        indexes_.Check(root, file);
      } else {
        CheckIndexRoot(root, volume_.geometry());
      }
    }
  }

  // The unnamed data of a file whose sizes disagree with its runs, which a reading of the files
  // takes it by: data longer than they hold, kept up to their end, or an allocated size that is
  // damaged (see IsAllocatedSizeDamaged), or an initialized size past the data's, where the file is
  // kept whole. The volume is kept as it was read, and the file named.
  void NoteSizesAgainstRuns(const FileRecord& base, const std::vector<Attribute>& data) {
    std::optional<NonResidentHeader> first;
    std::vector<std::pair<uint64_t, uint64_t>> extents;  // lowest and highest VCN
    for (const Attribute& extent : data) {
      if (extent.resident() || !extent.name().empty()) continue;
      if (extent.lowest_vcn() == 0) first = extent.extent();
      extents.emplace_back(extent.lowest_vcn(), extent.extent().highest_vcn.value());
    }
    if (!first || (first->common.flags & AttributeHeader::kCompressionMask) != 0) return;
    // As the file roads count them: up to the first gap.
    std::ranges::sort(extents);
    uint64_t clusters = 0;
    for (const auto& [lowest, highest] : extents) {
      if (lowest != clusters) break;
      clusters = highest + 1;
    }
    const uint64_t held = clusters * volume_.geometry().cluster_bytes();
    Processor::String text;
    if (first->data_size > held) {
      text = Processor::format_message(CatalogueText(texts::kErrorDataPastClusters),
                                       first->data_size.value(), held);
    } else if (IsAllocatedSizeDamaged(*first, held, volume_.geometry().cluster_bytes())) {
      text = Processor::format_message(CatalogueText(texts::kErrorAllocatedSizeWrong),
                                       first->allocated_size.value(), held);
    } else if (first->initialized_size > first->data_size) {
      text = Processor::format_message(CatalogueText(texts::kErrorInitializedPastData),
                                       first->initialized_size.value(), first->data_size.value());
    } else {
      return;
    }
    const std::u16string path = PathOf(volume_, base);
    contents_.kept_entries.emplace_back(
        (path.empty() ? Processor::format_message(CatalogueText(texts::kErrorFoundInRecord), text,
                                                  uint64_t{base.number()})
                      : Processor::format_message(CatalogueText(texts::kErrorFoundInFile), text,
                                                  Processor::String(path), uint64_t{base.number()}))
            .View());
  }

  const Volume& volume_;
  Contents& contents_;
  FoundDamage& damage_;
  Counters& counters_;
  bool check_index_blocks_;
  IndexChecker indexes_;
  Bitmap referenced_;
  // Clusters that runs named after others had named them.
  std::set<uint32_t> shared_;
  std::map<uint32_t, std::u16string> spared_;
  std::vector<std::pair<uint32_t, std::u16string>> spared_lost_;
  uint32_t list_sectors_ = 0;
};

// An entry of the root folder's index, with where it lies: the block's number, none for the
// index root, and the entry's offset in the block or in the root's value.
struct RootEntry {
  FileReference file;
  ConstByteSpan key;
  std::optional<uint32_t> block;
  size_t offset;
  bool in_leaf;
  bool out_of_order;  // Its name lies out of the order of the others: it is damage.
};

// Every entry of the folder's index but the ends of its nodes. Where `upcase` is given, the order
// of their names is checked, as the file roads check it.
void VisitFolderEntries(const Volume& volume, uint32_t record,
                        const std::function<void(const RootEntry&)>& visit,
                        const UpcaseTable* upcase = nullptr,
                        std::u16string_view index_name = kDirectoryIndexName) {
  const auto visit_node = [&](const IndexNode& node, std::optional<uint32_t> block,
                              ConstByteSpan bytes) {
    const std::vector<size_t> out_of_order =
        upcase ? EntriesOutOfOrder(NamesOfEntries(node), *upcase) : std::vector<size_t>();
    for (size_t at = 0; at < node.entries.size(); ++at) {
      const auto& [file, key] = node.entries[at];
      if (at + 1 == node.entries.size() && key.empty()) continue;
      const size_t offset = static_cast<size_t>(key.data() - bytes.data()) - sizeof(IndexEntry);
      visit(
          {file, key, block, offset, node.is_leaf(), std::ranges::binary_search(out_of_order, at)});
    }
  };
  AttributeContext folder(volume, record);
  const auto root = folder.FindAttr(AttributeType::kIndexRoot, index_name);
  if (!root) Throw(ErrorCode::kIndexCorrupted);
  const CheckedIndexRoot top = CheckIndexRoot(*root, volume.geometry());
  visit_node(top.node, std::nullopt, root->value());
  if (!top.node.is_leaf()) {
    IndexAllocation::Load(folder, index_name, top.shape)
        .VisitAll(volume, [&](uint32_t number, ByteSpan block, const IndexNode& node) {
          visit_node(node, number, block);
        });
  }
}

void VisitRootEntries(const Volume& volume, const std::function<void(const RootEntry&)>& visit,
                      const UpcaseTable* upcase = nullptr) {
  VisitFolderEntries(volume, kRootRecord, visit, upcase);
}

bool LeadsIntoMft(const Volume& volume, const FileReference& file) {
  return file.record < volume.records() && file.record_high == 0;
}

// One entry of the root folder: see CheckRootEntries.
void CheckRootEntry(const Volume& volume, const RootEntry& entry, const FileReference& root,
                    std::vector<std::u16string>& kept, FoundDamage& damage) {
  std::optional<std::u16string> name = NameOfKey(entry.key);
  if (name && name->empty()) name.reset();
  // Counted from 1, as the listing counts them.
  const auto said = [&](TextId in_block, TextId in_root) {
    return entry.block
               ? Processor::format_message(CatalogueText(in_block), *entry.block + 1, entry.offset)
               : Processor::format_message(CatalogueText(in_root), entry.offset);
  };
  Processor::String text;
  if (!name) {
    text = said(texts::kErrorRootEntryDamaged, texts::kErrorRootTopEntryDamaged);
  } else if (entry.out_of_order) {
    text = said(texts::kErrorRootEntryOutOfOrder, texts::kErrorRootTopEntryOutOfOrder);
  } else if (!LeadsIntoMft(volume, entry.file)) {
    text = Processor::format_message(
        CatalogueText(texts::kErrorRootEntryPastMft), Processor::String(*name),
        uint64_t{entry.file.record_high} << 32 | entry.file.record, volume.records());
  } else {
    return;
  }
  if ((!name || entry.out_of_order) && kept.size() < IndexChecker::kMostKeptEntries) {
    if (const std::optional<std::u16string> own = NameFromRecord(volume, entry.file, root)) {
      kept.emplace_back(Processor::format_message(CatalogueText(texts::kErrorEntryNameFromRecord),
                                                  text, Processor::String(*own),
                                                  uint64_t{entry.file.record})
                            .View());
      return;
    }
  }
  damage.Add(make_error_wtext({ErrorCode::kIndexCorrupted}, text));
}

// One entry of the root folder that cannot be followed stops the reading of the volume, naming
// the entry: the search for swap and hibernation files would pass it over, and the volume is then
// stored sector by sector as other damage is. An entry whose key holds no whole name, or a name
// out of the order of the others, where its file's record confirms it, is named in `kept`
// instead: the file is kept by the record's name. So is a damaged $UpCase.
void CheckRootEntries(const Volume& volume, std::vector<std::u16string>& kept,
                      FoundDamage& damage) {
  FileReference root;
  try {
    root = AttributeContext(volume, kRootRecord).base().reference();
  } catch (const Error& error) {
    if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    // The walk over the records has named the root's record where it read them all.
    if (!damage.empty()) return;
    ThrowFoundIn(error, volume, kRootRecord, std::nullopt);
  }
  // Names are then ordered by the standard table, as the file roads order them.
  const VolumeUpcase upcase = LoadUpcase(volume);
  if (upcase.damage) kept.push_back(*upcase.damage);
  VisitRootEntries(
      volume, [&](const RootEntry& entry) { CheckRootEntry(volume, entry, root, kept, damage); },
      &upcase.table);
}

// The root's entries with the names of swap and hibernation files. Only leaves are looked at, and
// an entry that cannot be followed is not one of them.
std::vector<FileReference> FindSkippedFiles(const Volume& volume) {
  std::vector<FileReference> found;
  VisitRootEntries(volume, [&](const RootEntry& entry) {
    if (!entry.in_leaf || !LeadsIntoMft(volume, entry.file)) return;
    const std::optional<std::u16string> name = NameOfKey(entry.key);
    if (name && found.size() < kMostSkippedFiles && IsSkippedFile(*name, /*whole_list=*/true)) {
      found.push_back(entry.file);
    }
  });
  return found;
}

class VolumeScan {
 public:
  VolumeScan(const Volume& volume, ReadMode mode, const Counters* previous)
      : volume_(volume), mode_(mode), previous_(previous) {}

  Contents Run() {
    LoadUsedClusters();
    const uint32_t used = contents_.used_clusters.Count();
    if (HasFlag(mode_, ReadMode::kQuick)) {
      counters_.required.fill(used);
      ExcludeSystemStreams(Clusters::kKeep);
    } else {
      ReadInFull();
    }
    counters_.free_clusters = volume_.geometry().clusters - used;
    if (HasFlag(mode_, ReadMode::kSkipSwapFiles)) ExcludeSkippedFiles();
    return std::move(contents_);
  }

 private:
  // A bitmap that cannot be read is named as the file that holds it.
  void LoadUsedClusters() {
    try {
      contents_.used_clusters = LoadClusterBitmap(volume_);
    } catch (const Error& error) {
      if (!error.Is(ErrorCode::kRead)) throw;
      std::optional<FileRecord> record;
      try {
        record = volume_.LoadRecord(kBitmapRecord);
      } catch (const Common::Error& unread) {
        if (unread.Is(ErrorCode::kCanceled)) throw;
      }
      ThrowFoundIn(error, volume_, kBitmapRecord, record);
    }
  }

  enum class Clusters { kKeep, kRelease };

  // The entries kept by their records, as the processor names them.
  std::u16string KeptEntriesText() const {
    std::u16string text;
    for (const std::u16string& entry : contents_.kept_entries) {
      Processor::String shown(entry);
      if (!text.empty()) {
        text += u"; ";
        shown = resizer::InSmall(shown);
      }
      text += shown.View();
    }
    return text;
  }

  void ReadInFull() {
    FoundDamage damage;
    contents_.mft_bitmap = LoadMftBitmap(volume_);
    if (contents_.mft_bitmap.Count(0, kFirstUserRecord) != kFirstUserRecord) {
      Throw(ErrorCode::kMftBitmapCorrupted);
    }
    contents_.records_to_rewrite = contents_.mft_bitmap;

    const bool recall = previous_ && (previous_->state_flags & fs_state::kUnreferencedBlocks) == 0;
    if (recall) {
      RecallCounters();
    } else {
      RecordScan scan(volume_, contents_, /*check_index_blocks=*/!previous_, damage);
      scan.Spare(ExtendListers());
      scan.Run();
      for (const auto& [number, name] : scan.spared_lost()) {
        contents_.kept_entries.emplace_back(
            (name == kQuotas
                 ? Processor::format_message(CatalogueText(texts::kQuotaRecordLostKept),
                                             uint64_t{number})
                 : Processor::format_message(CatalogueText(texts::kErrorExtendRecordLostKept),
                                             uint64_t{number}, Processor::String(name)))
                .View());
        lost_listers_.insert(number);
      }
    }
    Collecting(damage, [&] { CheckRootEntries(volume_, contents_.kept_entries, damage); });
    Collecting(damage, [&] { NoteDamagedMirror(); });
    Collecting(damage, [&] {
      if (auto secure = SecureDamageText(volume_)) contents_.kept_entries.push_back(*secure);
    });
    Collecting(damage, [&] { NoteDamagedExtend(); });
    // Every damage is named, with the entries that the volume kept besides.
    damage.ThrowIfAny(KeptEntriesText());
    ExcludeSystemStreams(Clusters::kRelease);
    if (recall) counters_.required = previous_->required;
    if (contents_.used_clusters.Count() != counters_.required[0]) {
      ThrowInternal("ReqBlocks miscalculated");
    }
  }

  // $Extend names the indexes of object ids and reparse points, which only list what the files'
  // own records hold: one whose index makes no sense costs no file, and the volume is kept by its
  // used clusters with it named, as the file roads read the volume without it. Where $Extend's own
  // index makes no sense, none of them is found. A record of theirs that cannot be read at all
  // was named by the walk over the records.
  // $Extend, and the records of the indexes of object ids and reparse points that its index names.
  static std::map<uint32_t, std::u16string> ListersOf(const Volume& volume) {
    std::map<uint32_t, std::u16string> records{{kExtendRecord, u"$Extend"}};
    try {
      VisitFolderEntries(volume, kExtendRecord, [&](const RootEntry& entry) {
        const std::optional<std::u16string> name = NameOfKey(entry.key);
        if (name && IsSparedExtendFile(*name) && LeadsIntoMft(volume, entry.file) &&
            entry.file.record >= kFirstUserRecord) {
          records.emplace(entry.file.record, *name);
        }
      });
    } catch (const Error& error) {
      if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    }
    return records;
  }
  std::map<uint32_t, std::u16string> ExtendListers() const { return ListersOf(volume_); }

  void NoteDamagedExtend() {
    const auto readable = [&](uint32_t record, std::u16string_view name,
                              const std::function<void()>& read) {
      try {
        read();
        return true;
      } catch (const Error& error) {
        if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal) ||
            error.Is(ErrorCode::kNotEnoughMemory)) {
          throw;
        }
      }
      contents_.kept_entries.emplace_back(
          (name == kQuotas
               ? Processor::format_message(CatalogueText(texts::kQuotaIndexKept), uint64_t{record})
               : Processor::format_message(CatalogueText(texts::kErrorExtendIndexKept),
                                           uint64_t{record}, Processor::String(name)))
              .View());
      return false;
    };
    if (lost_listers_.contains(kExtendRecord)) return;
    std::map<std::u16string, uint32_t, std::less<>> files;
    const bool listed = readable(kExtendRecord, u"$Extend", [&] {
      VisitFolderEntries(volume_, kExtendRecord, [&](const RootEntry& entry) {
        const std::optional<std::u16string> name = NameOfKey(entry.key);
        if (!name || !IsSparedExtendFile(*name)) return;
        if (!LeadsIntoMft(volume_, entry.file)) Throw(ErrorCode::kIndexCorrupted);
        files.emplace(*name, entry.file.record);
      });
    });
    if (!listed) return;
    for (const auto& [name, index] : {std::pair{kObjectIds, std::u16string_view(u"$O")},
                                      std::pair{kReparsePoints, std::u16string_view(u"$R")},
                                      std::pair{kQuotas, std::u16string_view(u"$O")},
                                      std::pair{kQuotas, std::u16string_view(u"$Q")}}) {
      const auto file = files.find(name);
      if (file == files.end() || lost_listers_.contains(file->second)) continue;
      // Named once, whichever of its indexes makes no sense.
      const bool read = readable(file->second, name, [&] {
        VisitFolderEntries(
            volume_, file->second, [](const RootEntry&) {}, nullptr, index);
      });
      if (!read) lost_listers_.insert(file->second);
    }
  }

  // $MFTMirr repeats the MFT's first records, from which a lost record 0 is read, and a volume
  // whose copies make no records or differ from the MFT's is one that its own checker refuses:
  // named, and kept as it is, as the volume's checker alone may write the copies from the MFT.
  // Where record 0 was read through the mirror, that is named already. The header's fields that a
  // write-back renews are not compared.
  void NoteDamagedMirror() {
    const Geometry& geometry = volume_.geometry();
    const uint32_t count = volume_.mft().mirror_records;
    if (count == 0 || volume_.first_record_from_mirror()) return;
    const AlignedBuffer copies = volume_.device().LoadSectors(
        geometry.mirror_cluster * geometry.cluster_sectors, count * geometry.record_sectors);
    const size_t size = geometry.record_bytes();
    for (uint32_t number = 0; number < count; ++number) {
      std::optional<FileRecord> own;
      try {
        own = volume_.LoadRecord(number);
      } catch (const Common::Error& error) {
        // Named where the record is read.
        if (error.Is(ErrorCode::kCanceled)) throw;
        continue;
      }
      bool same = false;
      try {
        const FileRecord copy =
            FileRecord::Load(number, copies.span().subspan(number * size, size));
        const size_t begin = own->header().first_attribute;
        const size_t end = own->header().bytes_in_use;
        same = copy.header().first_attribute == begin && copy.header().bytes_in_use == end &&
               std::ranges::equal(copy.image().subspan(begin, end - begin),
                                  own->image().subspan(begin, end - begin));
      } catch (const Common::Error& error) {
        if (error.Is(ErrorCode::kCanceled)) throw;
      }
      if (same) continue;
      contents_.kept_entries.emplace_back(
          Processor::format_message(CatalogueText(texts::kErrorMirrorDamaged),
                                    uint64_t{geometry.mirror_cluster}, uint64_t{number})
              .View());
      return;
    }
  }

  void RecallCounters() {
    counters_ = *previous_;
    if (!counters_.middle_boot_copy) return;
    const uint32_t middle = volume_.geometry().clusters / 2;
    if (!contents_.used_clusters.Test(middle)) {
      ThrowInternal("backup boot sector is not marked as used");
    }
    contents_.used_clusters.SetBit(middle, false);
  }

  void ExcludeSystemStreams(Clusters clusters) {
    using enum AttributeType;
    ExcludeAttribute(kMftRecord, kBitmap, {}, clusters);
    counters_.log_clusters = ExcludeAttribute(kLogFileRecord, kData, {}, clusters);
    ExcludeAttribute(kBitmapRecord, kData, {}, clusters);
    counters_.bad_clusters =
        ExcludeAttribute(kBadClusRecord, kData, kBadClustersName, Clusters::kRelease);
  }

  // Takes an attribute out of the required clusters and returns how many it has.
  uint32_t ExcludeAttribute(uint32_t record, AttributeType type, std::u16string_view name,
                            Clusters clusters) {
    AttributeContext file(volume_, record);
    RequiredClusters counts{};
    for (const Attribute& extent : file.Extents(type, name)) {
      const Runs runs = extent.ReadRuns(volume_.geometry());
      AddTo(counts, CountRequiredClusters(runs, extent.lowest_vcn()));
      if (clusters == Clusters::kRelease) Release(runs);
    }
    RequiredClusters& required = counters_.required;
    std::ranges::transform(required, counts, required.begin(), std::minus{});
    return counts[0];
  }

  // They leave the image, but a resized volume must still have room for them.
  void ExcludeSkippedFiles() {
    for (const FileReference& reference : FindSkippedFiles(volume_)) {
      AttributeContext file(volume_, reference.record);
      file.base().CheckReference(reference);
      const std::optional<Attribute> data = file.FindAttr(AttributeType::kData);
      if (!data || !data->IsPlainStream()) continue;
      for (const Attribute& extent : file.Extents(AttributeType::kData, {})) {
        Release(extent.ReadRuns(volume_.geometry()));
      }
    }
  }

  void Release(const Runs& runs) {
    for (const ClusterRun& run : runs) {
      if (!run.sparse()) contents_.used_clusters.SetRange(run.lcn, run.lcn + run.length, false);
    }
  }

  const Volume& volume_;
  ReadMode mode_;
  const Counters* previous_;
  std::set<uint32_t> lost_listers_;
  Contents contents_;
  Counters& counters_ = contents_.counters;
};

}  // namespace

namespace {

// The files of $Extend that a reading of the records meets: object ids, quotas, reparse points and
// the like. Entries of its index beyond these are damage that the full reading names.
constexpr size_t kMostExtendFiles = 64;

void LoadSystemRecord(const Volume& volume, uint32_t number) {
  try {
    volume.LoadRecord(number);
  } catch (const Error& error) {
    if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    ThrowFoundIn(error, volume, number, std::nullopt);
  }
}

// The records of $Extend's files, which the full reading needs as it needs the first records: one
// that cannot be read is named so before the volume's reading, as the listing of the volume tells.
// An index of $Extend that cannot be read, or an entry that leads out of the MFT, is the full
// reading's to name.
void CheckExtendFiles(const Volume& volume) {
  std::set<uint32_t> files;
  try {
    VisitFolderEntries(volume, kExtendRecord, [&](const RootEntry& entry) {
      // The indexes of object ids and reparse points only list what the files' records hold, and
      // the quotas hold no file's data: the full reading names one that cannot be read, and keeps
      // the volume without it.
      const std::optional<std::u16string> name = NameOfKey(entry.key);
      if (name && IsSparedExtendFile(*name)) return;
      if (LeadsIntoMft(volume, entry.file) && entry.file.record >= kFirstUserRecord &&
          files.size() < kMostExtendFiles) {
        files.insert(entry.file.record);
      }
    });
  } catch (const Error& error) {
    if (error.Is(ErrorCode::kCanceled) || error.Is(ErrorCode::kInternal)) throw;
    return;
  }
  for (const uint32_t number : files) LoadSystemRecord(volume, number);
}

}  // namespace

void CheckSystemRecords(const Volume& volume) {
  // $Extend only lists the files whose indexes it names: the full reading names it where it cannot
  // be read, and keeps the volume without it.
  for (uint32_t number = kMftRecord + 1; number < kExtendRecord; ++number) {
    LoadSystemRecord(volume, number);
  }
  CheckExtendFiles(volume);
}

Contents ScanVolume(const Volume& volume, ReadMode mode, const Counters* previous) {
  return VolumeScan(volume, mode, previous).Run();
}

}  // namespace resizer::ntfs
