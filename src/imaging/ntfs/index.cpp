/*
 * Takes NTFS index nodes apart, checks them and renumbers their blocks for another cluster size.
 * The checker walks one index at a time and puts off leaves that need no further look at the tree,
 * so that Finish can read them in the order of their sectors. On the way it notes entries and the
 * names that file records give, and CheckEntriesLeadHome compares the two at the end. Finish
 * therefore has to run before that comparison, or the entries of leaves still waiting go unjudged.
 * Damage is thrown, handed to a callback or kept as text, depending on what can still be told of
 * it.
 */
#include "imaging/ntfs/index.h"

#include <algorithm>
#include <ranges>
#include <set>

#include "files/ntfs_format/fixups.h"
#include "framework/text/format_message.h"
#include "runtime/base/up_case.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace resizer::ntfs {
namespace {

constexpr size_t kRootNodeOffset = offsetof(IndexRoot, node);
constexpr size_t kBlockNodeOffset = offsetof(IndexBlockHeader, node);
constexpr uint32_t kUsualBlockSectors = 8;
// Bounds the list of waiting leaves: at this count PutOff has Finish read them at once.
constexpr size_t kMostLeavesPutOff = 0x7FFF;

[[noreturn]] void ThrowIndexCorrupted() { Throw(ErrorCode::kIndexCorrupted); }

void Require(bool condition) {
  if (!condition) ThrowIndexCorrupted();
}

// The bytes start at the node header, not at the root or block around it, and have to end where
// the node's allocated space ends. The keys returned are views into these bytes, so the node must
// not outlive them; the offsets of the children count from the same start.
IndexNode CheckIndexNode(ConstByteSpan bytes, uint32_t vcns_per_block) {
  const auto header = LoadRecord<IndexNodeHeader>(bytes, 0, ThrowIndexCorrupted);
  Require(header.allocated_size == bytes.size() && header.total_size <= bytes.size() &&
          header.entries_offset >= sizeof(header));
  const bool has_children = (header.flags & IndexNodeHeader::kHasSubNodes) != 0;
  const size_t overhead = sizeof(IndexEntry) + (has_children ? sizeof(le64) : 0);

  IndexNode node;
  // The reader covers the used part of the node alone, so an entry that runs past it throws
  // instead of taking in stale bytes behind it.
  ByteReader reader(bytes.first(header.total_size), ThrowIndexCorrupted);
  reader.Seek(header.entries_offset);
  for (bool last = false; !last;) {
    const auto entry = reader.ReadAt<IndexEntry>(reader.position());
    // All entries of a node have children or none has, as the node's flag says. The length has to
    // hold the header, the key and the child's number, which also makes each turn of the loop move
    // forward.
    Require(((entry.flags & IndexEntry::kHasSubNode) != 0) == has_children &&
            entry.length >= entry.key_length + overhead);
    const ConstByteSpan body = reader.ReadBytes(entry.length);
    node.entries.push_back({entry.file, body.subspan(sizeof(entry), entry.key_length)});
    if (has_children) {
      // The child's number fills the last 8 bytes of its entry, behind the key and any padding, so
      // it is found from the end of the entry, where the reader now stands.
      const size_t vcn_offset = reader.position() - sizeof(le64);
      const uint64_t vcn = reader.ReadAt<le64>(vcn_offset);
      // Children are stored as VCNs but kept as block numbers. With 4 VCNs to a block, VCN 12 is
      // block 3, and VCN 13 would point into the middle of a block.
      Require(vcn <= UINT32_MAX && vcn % vcns_per_block == 0);
      node.children.push_back({static_cast<uint32_t>(vcn / vcns_per_block), vcn_offset});
    }
    last = (entry.flags & IndexEntry::kLast) != 0;
  }
  // The entry flagged as the last has to end exactly where the used part does.
  Require(reader.AtEnd());
  return node;
}

// Takes the update sequence off.
IndexNode CheckIndexBlock(ByteSpan block, uint64_t number, uint32_t vcns_per_block) {
  const auto header = LoadRecord<IndexBlockHeader>(block);
  // The update sequence array is made of 2-byte words. The entries have to begin behind it, or
  // words of the array would be read as entries.
  const size_t array_end = header.protection.update_offset + header.protection.update_count * 2u;
  // The stored VCN tells whether the block belongs at this place in the index. UnprotectSectors
  // stands last because it changes the block, which should happen only once the header has passed.
  Require(header.protection.magic == IndexBlockHeader::kMagic &&
          header.vcn == number * vcns_per_block &&
          kBlockNodeOffset + header.node.entries_offset >= array_end &&
          UnprotectSectors(block, sizeof(header)));
  return CheckIndexNode(block.subspan(kBlockNodeOffset), vcns_per_block);
}

// The bytes have to start where those given to CheckIndexNode did, as the offsets of the children
// count from there. Block 3, stored as 12 with 4 VCNs to a block, becomes 3 with one.
void RenumberChildren(ByteSpan bytes, const IndexNode& node, uint32_t vcns_per_block) {
  for (const IndexNode::Child& child : node.children) {
    StoreRecord<le64>(bytes, child.vcn_offset, uint64_t{child.block} * vcns_per_block);
  }
}

}  // namespace

// Gives nothing for a key too short for its fixed part or for the units it claims, which includes
// the empty key at the end of a node. A claimed length of 0 gives an empty string instead, which
// callers have to turn away themselves.
std::optional<std::u16string> NameOfKey(ConstByteSpan key) {
  if (key.size() < sizeof(FileName)) return std::nullopt;
  const auto fixed = LoadRecord<FileName>(key, 0);
  if (key.size() < sizeof(FileName) + 2u * fixed.name_length) return std::nullopt;
  ByteReader reader(key.subspan(sizeof(FileName)));
  return reader.ReadUtf16(fixed.name_length);
}

// Stands in for a name where many are compared, so that the lists need not hold the text. Case
// counts: names that differ in case alone get different keys.
uint64_t NameKey(std::u16string_view name) {
  // FNV-1a over the units.
  uint64_t key = 0xCBF29CE484222325;
  for (const char16_t unit : name) {
    for (const uint8_t byte : {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)}) {
      key = (key ^ byte) * 0x100000001B3;
    }
  }
  return key;
}

// Yields a usable table in all cases but a cancel: the volume's own, or the standard one. The
// second value is a message for the user, and stays empty when the volume's table was taken, when
// the record could not be opened or when skipped sectors explain the loss.
VolumeUpcase LoadUpcase(const Volume& volume) {
  std::optional<AttributeContext> file;
  try {
    file.emplace(volume, kUpCaseRecord);
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kCanceled)) throw;
    return {UpcaseTable(MakeUpCaseTable()), std::nullopt};
  }
  std::optional<UpcaseTable> table;
  bool unread = false;
  const uint64_t zeroed = ZeroedSectorsOf([&] {
    try {
      StoredRunlist runlist;
      const uint64_t size = file->LoadRunlist(AttributeType::kData, {}, runlist);
      // The table has to be whole UTF-16 units and of bounded size before it is loaded. A size
      // that fails this throws nothing and leaves the table empty, so it is reported as damage
      // below.
      if (size != 0 && size <= UpcaseTable::kLargestSize && size % sizeof(char16_t) == 0) {
        table.emplace(volume.LoadStream(runlist, size).span().first(size));
      }
    } catch (const Common::Error& error) {
      if (error.Is(ErrorCode::kCanceled)) throw;
      // Tells a failed read from damaged contents, which get different messages.
      unread = error.Is(ErrorCode::kRead);
    }
  });
  if (table) return {std::move(*table), std::nullopt};
  // The sectors whose zeros a Skip gave are named as such.
  if (zeroed != 0) return {UpcaseTable(MakeUpCaseTable()), std::nullopt};
  const Processor::String said = Processor::format_message(
      CatalogueText(unread ? texts::kErrorSystemRecordUnreadStandardUsed
                           : texts::kErrorSystemRecordDamagedStandardUsed),
      uint64_t{kUpCaseRecord}, Processor::String(u"$UpCase"),
      Processor::String(CatalogueText(texts::kStandardUpcaseUsed)));
  return {UpcaseTable(MakeUpCaseTable()), std::u16string(said.View())};
}

// Keeps one place for each entry, even a nameless one, so that a position in the result is also a
// position in node.entries.
std::vector<std::optional<std::u16string>> NamesOfEntries(const IndexNode& node) {
  std::vector<std::optional<std::u16string>> names;
  for (const IndexNode::Entry& entry : node.entries) {
    std::optional<std::u16string> name = NameOfKey(entry.key);
    // An empty name is no name: the listing leaves such an entry out as one whose name is lost.
    if (name && name->empty()) name.reset();
    names.push_back(std::move(name));
  }
  return names;
}

// Compares the named entries alone, then turns the positions found back into places in the node.
// If entry 1 of four has no name, the named ones are 0, 2 and 3, and position 1 among them means
// entry 2. As those places ascend, the mapping keeps the order of the positions, on which the
// callers' binary searches rely.
std::vector<size_t> EntriesOutOfOrder(std::span<const std::optional<std::u16string>> names,
                                      const UpcaseTable& upcase) {
  std::vector<size_t> named;
  for (size_t at = 0; at < names.size(); ++at) {
    if (names[at]) named.push_back(at);
  }
  const std::optional<std::vector<size_t>> odd = KeysOutOfPlace(
      named.size(),
      [&](size_t a, size_t b) { return upcase.Collate(*names[named[a]], *names[named[b]]) < 0; });
  if (!odd) ThrowIndexCorrupted();
  std::vector<size_t> places;
  for (const size_t at : *odd) places.push_back(named[at]);
  return places;
}

namespace {

// A name of a folder's index, apart from the same name in another folder.
uint64_t FolderNameKey(uint32_t folder, uint64_t name) {
  // Adding 1 makes folder 0 change the key too. The steps that follow are those of the SplitMix64
  // finalizer, each of which can be undone, so two different name keys in one folder cannot fall
  // together here; across folders they may.
  uint64_t key = name ^ (uint64_t{folder} + 1) * 0x9E3779B97F4A7C15;
  key = (key ^ key >> 30) * 0xBF58476D1CE4E5B9;
  key = (key ^ key >> 27) * 0x94D049BB133111EB;
  return key ^ key >> 31;
}

}  // namespace

std::optional<std::u16string> NameFromRecord(const Volume& volume, const FileReference& file,
                                             const FileReference& folder) {
  // A reference without a sequence number cannot be told from one to a record used anew.
  if (file.sequence == 0 || file.record_high != 0 || file.record >= volume.records()) {
    return std::nullopt;
  }
  try {
    AttributeContext found(volume, file.record);
    // The sequence number has to agree as well, or the record has since been put to another use
    // and its name would belong to another file.
    if (!(found.base().reference() == file)) return std::nullopt;
    const bool directory = found.base().is_directory();
    for (const Attribute& attribute : found.EnumAttrs(AttributeType::kFileName)) {
      if (!attribute.resident()) continue;
      const std::optional<std::u16string> name = NameOfKey(attribute.value());
      const auto fields = LoadRecord<FileName>(attribute.value(), 0);
      // Takes a long name that the record places in this very folder, and whose folder flag agrees
      // with the record itself. A short name would do as no replacement for the entry's name.
      if (name && !name->empty() && fields.name_space != NameSpace::kDos &&
          fields.parent == folder &&
          ((fields.attributes & file_attribute::kHasNameIndex) != 0) == directory) {
        return name;
      }
    }
  } catch (const Common::Error& error) {
    // The name merely adds to a message about damage already found, so a record that cannot be
    // read gives no name rather than a second error. A cancel has to get through.
    if (error.Is(ErrorCode::kCanceled)) throw;
  }
  return std::nullopt;
}

// Without a block the bytes are the value of the index root, otherwise the whole index block, and
// offsets in messages count from their start. Damage to a name or its order is kept as text if the
// file's own record can supply the name; other damage throws. A throw also skips Watch, so no
// entry of that node is followed up later.
void IndexChecker::CheckFolderEntries(const IndexNode& node, ConstByteSpan bytes,
                                      std::optional<uint32_t> block, const FileReference& folder) {
  const std::vector<std::optional<std::u16string>> names = NamesOfEntries(node);
  const std::vector<size_t> out_of_order = EntriesOutOfOrder(names, Upcase());
  for (size_t at = 0; at < node.entries.size(); ++at) {
    const auto& [file, key] = node.entries[at];
    // The end of a node holds no key; any other entry holds a name.
    if (at + 1 == node.entries.size() && key.empty()) continue;
    // The key is a view into the bytes, right behind the entry's header, so stepping back by the
    // header gives the place of the entry.
    const size_t offset = static_cast<size_t>(key.data() - bytes.data()) - sizeof(IndexEntry);
    const bool odd = std::ranges::binary_search(out_of_order, at);
    const std::optional<std::u16string>& name = names[at];
    // Counted from 1, as the listing counts them.
    const auto said = [&](TextId in_block, TextId in_root) {
      return block ? Processor::format_message(CatalogueText(in_block), *block + 1, offset)
                   : Processor::format_message(CatalogueText(in_root), offset);
    };
    Processor::String text;
    // The missing name has to be tested first, since the later messages print it.
    if (!name) {
      text = said(texts::kErrorFolderEntryDamaged, texts::kErrorFolderTopEntryDamaged);
    } else if (odd) {
      text = said(texts::kErrorFolderEntryOutOfOrder, texts::kErrorFolderTopEntryOutOfOrder);
    } else if (file.record >= volume_.records() || file.record_high != 0) {
      // A record number has 48 bits, stored as 32 low and 16 high ones. A high part other than 0
      // is past the end of the MFT here, as records are counted in 32 bits.
      text = Processor::format_message(
          CatalogueText(texts::kErrorFolderEntryPastMft), Processor::String(*name),
          uint64_t{file.record_high} << 32 | file.record, volume_.records());
    } else if (file.record < kFirstUserRecord && folder.record >= kFirstUserRecord) {
      // The system files are named in the root and in their own folders alone: a user's folder
      // that names one, as the root, would lead round.
      text = Processor::format_message(CatalogueText(texts::kErrorFolderEntryNamesSystemRecord),
                                       Processor::String(*name), uint64_t{file.record});
    } else {
      continue;
    }
    // With these two kinds of damage the reference may still be good, so the record is asked for
    // the name. Beyond kMostKeptEntries the same damage throws.
    if ((!name || odd) && kept_entries_.size() < kMostKeptEntries) {
      if (const std::optional<std::u16string> own = NameFromRecord(volume_, file, folder)) {
        kept_entries_.push_back(
            {Processor::format_message(CatalogueText(texts::kErrorEntryNameFromRecord), text,
                                       Processor::String(*own), uint64_t{file.record}),
             folder.record});
        continue;
      }
    }
    throw Error(make_error_wtext({ErrorCode::kIndexCorrupted}, text));
  }
  Watch(node, bytes, block, folder, out_of_order);
}

// The root folder's entries are checked apart, which names a node out of order.
std::vector<size_t> IndexChecker::RootOutOfOrder(const IndexNode& node) {
  try {
    return EntriesOutOfOrder(NamesOfEntries(node), Upcase());
  } catch (const Error& error) {
    // EntriesOutOfOrder throws this when it cannot single out the misplaced entries. The empty
    // list then has Watch take the names as they stand, while other errors pass on.
    if (!error.Is(ErrorCode::kIndexCorrupted)) throw;
  }
  return {};
}

const UpcaseTable& IndexChecker::Upcase() {
  // Loaded at the first need and kept, so the table is read once for the checker however many
  // folders follow. The message that may come with it is dropped here.
  if (!upcase_) upcase_.emplace(LoadUpcase(volume_).table);
  return *upcase_;
}

// Notes where each entry leads, to be judged once the file records are known. The place is kept
// instead of the text of the name, and NameOfEntryAt reads the name again if a message needs it.
void IndexChecker::Watch(const IndexNode& node, ConstByteSpan bytes, std::optional<uint32_t> block,
                         const FileReference& folder, std::span<const size_t> out_of_order) {
  if (!watches_entries_) return;
  for (size_t at = 0; at < node.entries.size(); ++at) {
    const auto& [file, key] = node.entries[at];
    // The end of a node holds no key.
    if (at + 1 == node.entries.size() && key.empty()) continue;
    // A name out of order counts as lost: its text may be the damaged part, so it must not be held
    // against the file's record.
    std::optional<std::u16string> name =
        std::ranges::binary_search(out_of_order, at) ? std::nullopt : NameOfKey(key);
    if (name && name->empty()) name.reset();
    if (!name) damaged_folders_.push_back(folder.record);
    // The folder's damage is noted above this line, so that it also counts for entries that are
    // not watched themselves.
    if (key.empty() || file.record < kFirstUserRecord) continue;
    const size_t offset = static_cast<size_t>(key.data() - bytes.data()) - sizeof(IndexEntry);
    const uint64_t name_key = name ? NameKey(*name) : 0;
    const FileName fields = name ? LoadRecord<FileName>(key, 0) : FileName{};
    const bool dos = fields.name_space == NameSpace::kDos;
    const bool folder_key = (fields.attributes & file_attribute::kHasNameIndex) != 0;
    watched_.push_back({file.record, file.sequence, name.has_value(), dos, folder_key, name_key,
                        folder.record, block, static_cast<uint32_t>(offset)});
    if (name) index_names_.push_back(FolderNameKey(folder.record, name_key));
  }
}

void IndexChecker::NoteNoFile(uint32_t record) {
  if (watches_entries_) no_file_.push_back(record);
}

// Packs numbers so that plain sorting groups them by record. Record 30 with sequence number 2
// becomes 30 * 65536 + 2 = 1966082, and a search for 30 * 65536 lands on it. Names are packed
// likewise, with the record above the folder.
void IndexChecker::NoteFile(const FileReference& record, std::span<const NameInFolder> names,
                            bool directory) {
  if (!watches_entries_) return;
  files_.push_back(record.record);
  if (directory) folders_.push_back(record.record);
  sequences_.push_back(uint64_t{record.record} << 16 | record.sequence);
  for (const auto& [folder, name] : names) {
    names_in_folders_.emplace_back(uint64_t{record.record} << 32 | folder, name);
  }
}

// The sequence number of an entry's file's record, where the entry names another: one that the
// record has not reached, or an earlier use of it.
std::optional<uint16_t> IndexChecker::OtherSequence(const Watched& entry) const {
  // An entry with sequence number 0 states none, and one without a usable name is not judged by
  // its number.
  if (entry.sequence == 0 || !entry.named) return std::nullopt;
  // Relies on CheckEntriesLeadHome having sorted the list. The search may land on the next record,
  // hence the comparison of the upper bits.
  const auto own = std::ranges::lower_bound(sequences_, uint64_t{entry.record} << 16);
  if (own == sequences_.end() || *own >> 16 != entry.record) return std::nullopt;
  const auto sequence = static_cast<uint16_t>(*own);
  if (sequence == entry.sequence) return std::nullopt;
  return sequence;
}

// An entry whose record gives the file none of its name, but another in its folder that the
// index gives an entry of its own.
bool IndexChecker::LeadsToSibling(const Watched& entry) const {
  if (!entry.named || entry.dos) return false;
  const auto first = std::ranges::lower_bound(names_in_folders_,
                                              std::pair{uint64_t{entry.record} << 32, uint64_t{0}});
  const auto names = std::ranges::subrange(first, names_in_folders_.end()) |
                     std::views::take_while([&](const std::pair<uint64_t, uint64_t>& name) {
                       return name.first >> 32 == entry.record;
                     });
  bool sibling = false;
  for (const auto& [record_and_folder, name] : names) {
    // The entry's name in whatever folder clears it, even if a sibling was seen before, so the
    // loop has to look at all names until one matches.
    if (name == entry.name) return false;
    // The low 32 bits are the folder. The sibling counts if the record places it in the entry's
    // folder and that folder's index lists it as well.
    sibling =
        sibling || (static_cast<uint32_t>(record_and_folder) == entry.folder &&
                    std::ranges::binary_search(index_names_, FolderNameKey(entry.folder, name)));
  }
  return sibling;
}

// Stricter than the test in LeadsToSibling: name and folder have to come from the same name of the
// record.
bool IndexChecker::NamesAsTheEntry(const Watched& entry) const {
  const auto first = std::ranges::lower_bound(names_in_folders_,
                                              std::pair{uint64_t{entry.record} << 32, uint64_t{0}});
  for (auto at = first; at != names_in_folders_.end() && at->first >> 32 == entry.record; ++at) {
    if (at->second == entry.name && static_cast<uint32_t>(at->first) == entry.folder) return true;
  }
  return false;
}

// Another file's record that gives it the entry's name in the entry's folder. The names by folder
// are sorted only once an entry needs them.
bool IndexChecker::OtherFileNamedSo(const Watched& entry) {
  // Empty means not built yet. The list has to be built after the last NoteFile, and
  // CheckEntriesLeadHome clears it at its end.
  if (names_by_folder_.empty()) {
    for (const auto& [record_and_folder, name] : names_in_folders_) {
      names_by_folder_.emplace_back(FolderNameKey(static_cast<uint32_t>(record_and_folder), name),
                                    static_cast<uint32_t>(record_and_folder >> 32));
    }
    std::ranges::sort(names_by_folder_);
  }
  const uint64_t key = FolderNameKey(entry.folder, entry.name);
  // Several records may share a key, so the search goes on past the entry's own record.
  for (auto at = std::ranges::lower_bound(names_by_folder_, std::pair{key, uint32_t{0}});
       at != names_by_folder_.end() && at->first == key; ++at) {
    if (at->second != entry.record) return true;
  }
  return false;
}

namespace {

// The name that a file's record gives it in a folder, its long name where it has one there.
std::optional<std::u16string> NameInFolderOf(const Volume& volume, uint32_t record,
                                             uint32_t folder) {
  std::optional<std::u16string> found;
  try {
    AttributeContext file(volume, record);
    for (const Attribute& attribute : file.EnumAttrs(AttributeType::kFileName)) {
      if (!attribute.resident()) continue;
      const std::optional<std::u16string> name = NameOfKey(attribute.value());
      const auto fields = LoadRecord<FileName>(attribute.value(), 0);
      // The folder is given in 32 bits, so a parent with a high part is another one. The sequence
      // number of the parent is not compared.
      if (!name || fields.parent.record != folder || fields.parent.record_high != 0) continue;
      // A long name ends the search, while a short one is held in case no long one follows.
      if (fields.name_space != NameSpace::kDos) return name;
      found = name;
    }
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kCanceled)) throw;
  }
  return found;
}

}  // namespace

std::optional<std::u16string> IndexChecker::NameOfEntryAt(uint32_t folder,
                                                          std::optional<uint32_t> block,
                                                          uint32_t offset) const {
  // The offset has the base that Watch used: the value of the root, or the start of the block. The
  // bounds are checked again because the bytes are freshly read; a failure is caught below and
  // leaves the name empty.
  const auto name_at = [&](ConstByteSpan bytes) -> std::optional<std::u16string> {
    const auto entry = LoadRecord<IndexEntry>(bytes, offset, ThrowIndexCorrupted);
    Require(offset + sizeof(IndexEntry) + entry.key_length <= bytes.size());
    return NameOfKey(bytes.subspan(offset + sizeof(IndexEntry), entry.key_length));
  };
  std::optional<std::u16string> name;
  try {
    AttributeContext file(volume_, folder);
    const std::optional<Attribute> root =
        file.FindAttr(AttributeType::kIndexRoot, kDirectoryIndexName);
    if (!root) return std::nullopt;
    if (!block) return name_at(root->value());
    const IndexShape shape = CheckIndexRoot(*root, volume_.geometry()).shape;
    const IndexAllocation blocks = IndexAllocation::Load(file, kDirectoryIndexName, shape);
    // The batch read from the block on may hold damaged blocks behind it.
    blocks.VisitBatch(volume_, *block, [&](uint32_t number, ByteSpan bytes, const IndexNode&) {
      // The name is declared outside the try, so once found it survives an error from a later
      // block of the batch.
      if (number == *block) name = name_at(bytes);
    });
  } catch (const Common::Error& error) {
    if (error.Is(ErrorCode::kCanceled)) throw;
  }
  return name;
}

// The file is in the right folder but its record calls it something else, and nothing shows which
// name is right. The message gives both, so without either of them nothing is kept.
void IndexChecker::KeepUnderTheEntrysName(const Watched& entry) {
  if (kept_entries_.size() >= kMostKeptEntries) return;
  const std::optional<std::u16string> own = NameInFolderOf(volume_, entry.record, entry.folder);
  const std::optional<std::u16string> named =
      NameOfEntryAt(entry.folder, entry.block, entry.offset);
  if (!own || !named) return;
  // Counted from 1, as the listing counts them.
  const Processor::String text =
      entry.block ? Processor::format_message(CatalogueText(texts::kErrorFolderEntryOfOtherName),
                                              uint64_t{*entry.block} + 1, uint64_t{entry.offset},
                                              Processor::String(*named), uint64_t{entry.record},
                                              Processor::String(*own))
                  : Processor::format_message(CatalogueText(texts::kErrorFolderTopEntryOfOtherName),
                                              uint64_t{entry.offset}, Processor::String(*named),
                                              uint64_t{entry.record}, Processor::String(*own));
  kept_entries_.push_back({text, entry.folder});
}

// Judges the watched entries against the notes from the file records. Say an entry "a" in folder
// 30 leads to record 40, which calls itself "b" there. If the index of 30 also lists "b", the
// entry belongs to a sibling. If not, but another record is named "a" in 30 and that folder has a
// damaged entry, it belongs to the other file. Failing that, the file is kept under the entry's
// name.
void IndexChecker::CheckEntriesLeadHome() {
  // The helpers use binary searches, so the lists have to be sorted before the first entry is
  // judged.
  std::ranges::sort(no_file_);
  std::ranges::sort(files_);
  std::ranges::sort(names_in_folders_);
  std::ranges::sort(sequences_);
  std::ranges::sort(index_names_);
  std::ranges::sort(folders_);
  std::ranges::sort(damaged_folders_);
  const auto in_folder = [&](const Watched& entry) {
    const auto first = std::ranges::lower_bound(
        names_in_folders_, std::pair{uint64_t{entry.record} << 32 | entry.folder, uint64_t{0}});
    return first != names_in_folders_.end() &&
           first->first == (uint64_t{entry.record} << 32 | entry.folder);
  };
  // The first such entry of a folder names the folder's damage, as the listing names the rest.
  std::set<uint32_t> named;
  for (const Watched& entry : watched_) {
    if (named.contains(entry.folder)) continue;
    const bool no_file = std::ranges::binary_search(no_file_, entry.record);
    const std::optional<uint16_t> other = no_file ? std::nullopt : OtherSequence(entry);
    // Stands for two cases that set nothing else: the record is no file, or it gives the file no
    // name in this folder.
    Wrong wrong = Wrong::kLeadsAway;
    if (other) {
      wrong = Wrong::kSequence;
    } else if (!no_file) {
      // A record that could not be taken apart is told neither way.
      if (!std::ranges::binary_search(files_, entry.record)) continue;
      if (in_folder(entry)) {
        // The record, which holds the folder's index or the file's data, tells what it is; the
        // entry's key only repeats it.
        const bool of_kind = !entry.named || entry.dos ||
                             entry.folder_key == std::ranges::binary_search(folders_, entry.record);
        // Asked before the kind, since an entry that leads to its sibling may differ from it in
        // kind as well, and the sibling is the closer explanation.
        if (LeadsToSibling(entry)) {
          wrong = Wrong::kSibling;
        } else if (!of_kind) {
          wrong = Wrong::kKind;
        } else if (!entry.named || entry.dos || NamesAsTheEntry(entry)) {
          continue;
        } else if (OtherFileNamedSo(entry) &&
                   std::ranges::binary_search(damaged_folders_, entry.folder)) {
          wrong = Wrong::kOtherFile;
        } else {
          KeepUnderTheEntrysName(entry);
          continue;
        }
      }
    }
    const Error error(make_error_wtext({ErrorCode::kIndexCorrupted},
                                       EntryDamageText(entry, wrong, other.value_or(0))));
    // Without a callback the first damage ends the check, and the lists are left as they are. With
    // one, the check goes on to other folders until kMostKeptEntries of them are named.
    if (!name_damage_) throw error;
    name_damage_(error, entry.folder);
    named.insert(entry.folder);
    if (named.size() == kMostKeptEntries) break;
  }
  watched_.clear();
  names_by_folder_.clear();
  damaged_folders_.clear();
}

Processor::String IndexChecker::EntryDamageText(const Watched& entry, Wrong wrong, uint16_t own) {
  // Counted from 1, as the listing counts them.
  const uint64_t block = entry.block ? uint64_t{*entry.block} + 1 : 0;
  const uint64_t offset = entry.offset;
  const uint64_t record = entry.record;
  // Both texts of a pair take the same values in the same order, except that the one for a block
  // has the block's number in front.
  const auto said = [&](TextId in_block, TextId in_root, auto... values) {
    return entry.block
               ? Processor::format_message(CatalogueText(in_block), block, offset, record,
                                           values...)
               : Processor::format_message(CatalogueText(in_root), offset, record, values...);
  };
  if (wrong == Wrong::kLeadsAway) {
    return said(texts::kErrorFolderEntryLeadsAway, texts::kErrorFolderTopEntryLeadsAway);
  }
  if (wrong == Wrong::kSibling) {
    return said(texts::kErrorFolderEntryOfSibling, texts::kErrorFolderTopEntryOfSibling);
  }
  if (wrong == Wrong::kKind) {
    return said(texts::kErrorFolderEntryOfOtherKind, texts::kErrorFolderTopEntryOfOtherKind);
  }
  if (wrong == Wrong::kOtherFile) {
    return said(texts::kErrorFolderEntryOfOtherFile, texts::kErrorFolderTopEntryOfOtherFile);
  }
  const uint64_t named = entry.sequence;
  // What is left is a sequence number that differs, as OtherSequence returns nothing for equal
  // ones. With 5 in the record, an entry that says 7 is ahead of it, and one that says 3 means an
  // earlier use.
  if (entry.sequence > own) {
    return said(texts::kErrorFolderEntrySequenceAhead, texts::kErrorFolderTopEntrySequenceAhead,
                named, uint64_t{own});
  }
  return said(texts::kErrorFolderEntrySequencePassed, texts::kErrorFolderTopEntrySequencePassed,
              named, uint64_t{own});
}

CheckedIndexRoot CheckIndexRoot(const Attribute& root, const Geometry& geometry) {
  // Another type is a mistake of the caller, not damage to the volume, and is reported as such.
  if (root.type() != AttributeType::kIndexRoot) ThrowInternal("not index root");
  Require(root.resident());
  const auto header = LoadRecord<IndexRoot>(root.value(), 0, ThrowIndexCorrupted);
  const IndexShape shape{header.block_bytes / kSectorSize, header.vcns_per_block};
  // The stored VCNs per block have to match the cluster size, as all child numbers are divided by
  // them. Blocks of 4096 bytes are 8 sectors: 1 VCN with clusters of 8 sectors, but 8 with
  // clusters of 16, where VCNs count sectors.
  Require(header.block_bytes % kSectorSize == 0 && IsUnitSize(shape.block_sectors) &&
          shape.vcns_per_block == geometry.VcnsPerIndexBlock(shape.block_sectors));
  return {shape, CheckIndexNode(root.value().subspan(kRootNodeOffset), shape.vcns_per_block)};
}

IndexAllocation IndexAllocation::Load(AttributeContext& file, std::u16string_view name,
                                      IndexShape shape) {
  IndexAllocation blocks{.shape = shape};
  const Geometry& geometry = file.volume().geometry();
  const uint32_t block_bytes = shape.block_sectors * kSectorSize;
  const uint64_t size = file.LoadRunlist(AttributeType::kIndexAllocation, name, blocks.runlist);
  // The blocks have to be whole, fully mapped and no larger than the volume. This bounds the
  // bitmap loaded next, which has one bit for each block.
  Require(size != 0 && size % block_bytes == 0 && !blocks.runlist.HasHoles() &&
          geometry.ClustersFor(size) <=
              std::min<uint64_t>(blocks.runlist.end_vcn(), geometry.clusters));
  blocks.allocated =
      file.LoadAttributeData(AttributeType::kBitmap, name, size / block_bytes,
                             AttributeContext::Residence::kAny, ErrorCode::kIndexCorrupted);
  return blocks;
}

// The first block has to be allocated: the batch ends at the next free one, so a free start would
// give an empty batch and the caller's loop would stand still. Returns the block behind the last
// one visited.
uint64_t IndexAllocation::VisitBatch(const Volume& volume, uint64_t first,
                                     const Visitor& visit) const {
  const size_t size = shape.block_sectors * kSectorSize;
  // Free blocks are left out, since their contents need not be an index block. With blocks of 4096
  // bytes a batch holds at most 64.
  const uint64_t end = std::min(allocated.NextClear(first), first + kReadBatchBytes / size);
  AlignedBuffer batch((end - first) * size);
  volume.ReadStream(runlist, first * shape.block_sectors, batch);
  for (uint64_t number = first; number < end; ++number) {
    const ByteSpan block = batch.span().subspan((number - first) * size, size);
    // The visitor gets the bytes with the update sequence already taken off, and has to put it
    // back before writing them.
    visit(number, block, CheckIndexBlock(block, number, shape.vcns_per_block));
  }
  return end;
}

void IndexAllocation::VisitAll(const Volume& volume, const Visitor& visit) const {
  for (uint64_t number = allocated.NextSet(0); number < allocated.size();) {
    number = allocated.NextSet(VisitBatch(volume, number, visit));
  }
}

// Walks the blocks in the order of their numbers, not along the tree, and checks the tree by
// having parents claim their children.
void IndexChecker::Check(const Attribute& root, AttributeContext& file) {
  const CheckedIndexRoot top = CheckIndexRoot(root, volume_.geometry());
  const bool of_names = root.name() == kDirectoryIndexName;
  const bool of_folder = of_names && file.base().number() != kRootRecord;
  const FileReference folder = file.base().reference();
  // The root's entries are checked apart, but for where they lead.
  const auto check_entries = [&](const IndexNode& node, ConstByteSpan bytes,
                                 std::optional<uint32_t> block) {
    if (of_folder) CheckFolderEntries(node, bytes, block, folder);
    if (of_names && !of_folder && watches_entries_) {
      Watch(node, bytes, block, folder, RootOutOfOrder(node));
    }
  };
  check_entries(top.node, root.value(), std::nullopt);
  if (top.node.is_leaf()) return;
  const IndexAllocation blocks = IndexAllocation::Load(file, root.name(), top.shape);

  // Starts with all allocated blocks and loses each one that a parent claims. A second claim, or a
  // claim to a free block, finds the bit clear and fails, so no block can have two parents.
  Bitmap unreferenced = blocks.allocated;
  uint64_t unreferenced_count = unreferenced.Count();
  const auto claim_children = [&](const IndexNode& node) {
    for (const IndexNode::Child& child : node.children) {
      Require(unreferenced.Test(child.block));
      unreferenced.SetBit(child.block, false);
      --unreferenced_count;
    }
  };
  const auto check_block = [&](uint32_t number, ByteSpan block, const IndexNode& node) {
    claim_children(node);
    check_entries(node, block, number);
    // Block 0 is left out of the count when it is a leaf. PutOff makes the same exception, so the
    // count does not depend on which way a block was read.
    if (number != 0 || !node.is_leaf()) CountBlock(top.shape);
  };

  claim_children(top.node);
  for (uint64_t number = blocks.allocated.NextSet(0); number < blocks.allocated.size();) {
    // Once every block has a parent, those that are left can only be leaves.
    const bool put_off =
        unreferenced_count == 0 && PutOff(blocks, number, folder, of_folder, of_names);
    // A block that cannot wait is read with its neighbours, and these are then checked at once
    // too. For those put off, Finish still makes sure that they are leaves.
    const uint64_t end = put_off ? number + 1 : blocks.VisitBatch(volume_, number, check_block);
    number = blocks.allocated.NextSet(end);
  }
}

// Returns false for a block that has to be read through the runlist: one of unusual size, or one
// split over separate runs. For others it finds the sector on the volume, as Finish reads without
// the runlist.
bool IndexChecker::PutOff(const IndexAllocation& blocks, uint32_t number,
                          const FileReference& record, bool of_folder, bool of_names) {
  if (blocks.shape.block_sectors != kUsualBlockSectors) return false;
  const uint32_t cluster_sectors = volume_.geometry().cluster_sectors;
  const uint64_t offset = uint64_t{number} * kUsualBlockSectors;
  const ClusterRun run = blocks.runlist.Lookup(offset / cluster_sectors);
  // Clusters smaller than a block may lie apart: with clusters of 2 sectors, the run has to go on
  // for 4 of them. A cluster of 8 sectors or more holds the block whole.
  if (run.length * cluster_sectors < kUsualBlockSectors) return false;

  // The remainder matters for clusters larger than a block. With 16 sectors to a cluster, block 5
  // starts at sector 40 of the stream: VCN 2, and 8 sectors into it.
  const uint32_t sector = run.lcn * cluster_sectors + offset % cluster_sectors;
  leaves_.push_back({sector, number, record, of_folder, of_names});
  if (number != 0) CountBlock(blocks.shape);
  // Finish may thus run in the middle of an index, and damage it reports can belong to an earlier
  // one.
  if (leaves_.size() == kMostLeavesPutOff) Finish();
  return true;
}

void IndexChecker::CountBlock(const IndexShape& shape) {
  if (shape.block_sectors == 1) return;
  // Sizes are powers of two from 2 sectors up, so 8 sectors go to slot 2. A single sector would
  // give slot -1, which is why it returns above.
  sectors_by_size_[std::countr_zero(shape.block_sectors) - 1] += shape.block_sectors;
}

void IndexChecker::Finish() {
  constexpr size_t kSize = kUsualBlockSectors * kSectorSize;
  const uint32_t vcns_per_block = volume_.geometry().VcnsPerIndexBlock(kUsualBlockSectors);
  // Puts neighbouring leaves next to each other, even from different folders, so that one read can
  // take in several.
  std::ranges::sort(leaves_, {}, &Leaf::sector);
  AlignedBuffer batch(kReadBatchBytes);
  for (std::span<const Leaf> rest = leaves_; !rest.empty();) {
    size_t count = 1;
    // Joins leaves that follow one another without a gap, up to the 64 that the buffer holds.
    while (count < std::min(rest.size(), batch.size() / kSize) &&
           rest[count].sector == rest[count - 1].sector + kUsualBlockSectors) {
      ++count;
    }
    const uint64_t zeroed = ZeroedSectorsOf(
        [&] { volume_.device().ReadSectors(rest[0].sector, batch.span().first(count * kSize)); });
    for (size_t index = 0; index < count; ++index) {
      const ByteSpan block = batch.span().subspan(index * kSize, kSize);
      // The try covers a single leaf, so that damage to one does not keep the others of the batch
      // from being checked. Without a callback the error passes on and ends the work.
      try {
        // A block whose first sector holds the zeros of a Skip could not be read: it is not
        // called damaged. Counted from 1, as the listing counts them.
        if (zeroed != 0 &&
            std::ranges::all_of(block.first(kSectorSize), [](uint8_t byte) { return byte == 0; })) {
          throw Error(make_error_wtext(
              {ErrorCode::kIndexCorrupted},
              Processor::format_message(CatalogueText(texts::kErrorIndexBlockUnread),
                                        uint64_t{rest[index].number} + 1)));
        }
        const IndexNode node = CheckIndexBlock(block, rest[index].number, vcns_per_block);
        // Nothing would claim or visit the children of a block read here, so a node that has any
        // is refused.
        Require(node.is_leaf());
        if (rest[index].of_folder) {
          CheckFolderEntries(node, block, rest[index].number, rest[index].record);
        } else if (rest[index].of_names && watches_entries_) {
          Watch(node, block, rest[index].number, rest[index].record, RootOutOfOrder(node));
        }
      } catch (const Error& error) {
        if (!name_damage_ || error.Is(ErrorCode::kCanceled)) throw;
        name_damage_(error, rest[index].record.record);
      }
    }
    rest = rest.subspan(count);
  }
  leaves_.clear();
}

// Gives a changed copy and leaves the attribute alone. The check needs the old geometry, because
// the root still holds the old numbers; the offsets it finds hold for the copy too, which has the
// same layout.
Bytes RenumberIndexRoot(const Attribute& root, const Geometry& old_geometry,
                        uint32_t vcns_per_block) {
  const IndexNode node = CheckIndexRoot(root, old_geometry).node;
  Bytes renumbered = root.Copy();
  const ByteSpan value = WritableValue(renumbered);
  RecordAt<IndexRoot>(value).vcns_per_block = vcns_per_block;
  RenumberChildren(value.subspan(kRootNodeOffset), node, vcns_per_block);
  return renumbered;
}

// The blocks have to carry the shape they were loaded with, as VisitAll checks the stored numbers
// against it before they are changed. The size and place of the blocks stay the same, and each is
// written back where it was read.
void RenumberIndexBlocks(Volume& volume, const IndexAllocation& blocks, uint32_t vcns_per_block) {
  blocks.VisitAll(volume, [&](uint64_t number, ByteSpan block, const IndexNode& node) {
    RecordAt<IndexBlockHeader>(block).vcn = number * vcns_per_block;
    RenumberChildren(block.subspan(kBlockNodeOffset), node, vcns_per_block);
    // Has to follow the last change to the block, as the update sequence replaces bytes at the end
    // of each sector with its own and keeps the real ones in its array.
    Require(ProtectSectors(block));
    volume.WriteStream(blocks.runlist, number * blocks.shape.block_sectors, block);
  });
}

}  // namespace resizer::ntfs
