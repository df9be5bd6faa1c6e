/*
 * Combines two FAT volumes that have been read into one tree and one set of space needs, turning
 * the second volume's root into a directory inside the first's. The constructor adds up the
 * counters, joins the trees if both exist and a folder name was given, then derives the cluster
 * needs from the size of the new root. For the folder, the wished name is cleaned, checked against
 * the root's names and turned into directory entries. Extents keep their volume pointers, so the
 * merged tree is usable only while the volumes behind them live.
 */
#include "imaging/fat/merge_source.h"

#include <bit>

#include "files/fat/fat_names.h"
#include "imaging/volume/errors.h"
#include "runtime/base/arithmetic.h"
#include "runtime/base/up_case.h"

namespace resizer {
namespace fat {
namespace {

using ::fat::LongNameSlot;

constexpr size_t kMaxFolderName = 255;
constexpr std::u16string_view kForbiddenInFolderName = u"\"*/:<>?\\|";
constexpr std::string_view kReplacedInShortNames = "+,;=[]";
constexpr size_t kShortBase = ::fat::kShortBaseLength;
constexpr size_t kShortExtension = sizeof(ShortName) - kShortBase;
constexpr char16_t kLastAscii = 0x7F;

bool IsReplaced(char16_t unit) {
  return unit < u' ' || kForbiddenInFolderName.find(unit) != kForbiddenInFolderName.npos;
}

std::u16string UpperCase(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& unit : upper) unit = UpCaseUnit(unit);
  return upper;
}

std::u16string ToUnits(uint32_t number) {
  const std::string digits = std::to_string(number);
  return {digits.begin(), digits.end()};
}

uint32_t DecimalDigits(uint32_t number) {
  uint32_t digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// The long names and short names of a directory, upper-cased, and its short names as stored.
struct TakenNames {
  // Long and short names share this list, because a new long name must not equal a stored short
  // name either.
  std::vector<std::u16string> names;
  std::vector<ShortName> short_names;

  explicit TakenNames(std::span<const Tree::Entry> entries) {
    std::vector<DirEntry> stored;
    // The long-name helpers take spans of bare directory entries, so these are first copied out of
    // the tree's wider records.
    for (const Tree::Entry& entry : entries) stored.push_back(entry.stored);
    for (size_t index = 0; index < stored.size(); ++index) {
      const DirEntry& entry = stored[index];
      if (IsLongName(entry)) {
        if (const size_t pieces = LongNameLength(std::span(stored).subspan(index))) {
          names.push_back(UpperCase(LongNameOf(std::span(stored).subspan(index, pieces))));
        }
        continue;
      }
      if (IsLabel(entry)) continue;
      names.push_back(UpperCase(DottedName(entry.name)));
      short_names.push_back(entry.name);
    }
  }

  static std::u16string LongNameOf(std::span<const DirEntry> pieces) {
    std::u16string name;
    // FAT stores the last piece of a long name first, hence the backward walk. A name that fills
    // its pieces exactly, such as 26 units in two, has no terminating zero and ends with the loop.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
      auto slot = std::bit_cast<LongNameSlot>(*piece);
      for (size_t i = 0; i < LongNameSlot::kUnits; ++i) {
        const char16_t unit = slot.unit(i);
        if (unit == 0) return name;
        name += unit;
      }
    }
    return name;
  }

  bool HasName(std::u16string_view name) const {
    return std::ranges::find(names, UpperCase(name)) != names.end();
  }
  bool HasShortName(const ShortName& name) const {
    return std::ranges::find(short_names, name) != short_names.end();
  }
};

// Each try starts again from the wished name, so the third is "Data (3)" and not "Data (2) (3)".
// The loop ends because the directory holds a finite number of names.
std::u16string FreeLongName(std::u16string_view folder, const TakenNames& taken) {
  std::u16string name(folder);
  for (uint32_t number = 2; taken.HasName(name); ++number) {
    const std::u16string suffix = u" (" + ToUnits(number) + u")";
    // The suffix takes its room from the name: a folder of 255 units keeps 251 of them before "
    // (2)".
    std::u16string base(folder.substr(0, kMaxFolderName - suffix.size()));
    // The cut can leave blanks or dots at the end of the base. If nothing else is left, npos + 1
    // is 0 and the base becomes empty.
    base.erase(base.find_last_not_of(u". ") + 1);
    name = base + suffix;
  }
  return name;
}

struct ShortBasis {
  std::string base;
  std::string extension;
  bool lossless = true;
  bool lower_case = false;

  // "PHOTOS" is exact and needs no long name. "Photos" loses no character, but only a long name
  // can keep its case.
  bool exact() const { return lossless && !lower_case; }
};

// Appends at most `room` letters to `part` and records in `basis` what was lost on the way. Blanks
// and dots are dropped, not replaced: "My Data" gives "MYDATA" and is no longer lossless.
void AppendShortPart(std::u16string_view text, size_t room, std::string& part, ShortBasis& basis) {
  for (const char16_t unit : text) {
    if (unit == u' ' || unit == u'.') {
      basis.lossless = false;
      continue;
    }
    char letter = '_';
    // The range test has to come first: the cast would cut U+012B down to "+".
    if (unit > kLastAscii ||
        kReplacedInShortNames.find(static_cast<char>(unit)) != kReplacedInShortNames.npos) {
      basis.lossless = false;
    } else if (unit >= u'a' && unit <= u'z') {
      letter = static_cast<char>(unit - u'a' + 'A');
      basis.lower_case = true;
    } else {
      letter = static_cast<char>(unit);
    }
    // Tested only when another letter is due, so text that just fills the room stays lossless:
    // "DOCUMENT" does, "DOCUMENTS" does not.
    if (part.size() == room) {
      basis.lossless = false;
      return;
    }
    part += letter;
  }
}

// Splits at the last dot: "archive.tar.gz" gives the base "ARCHIVET" and the extension "GZ", while
// ".profile" is all base and gives "PROFILE".
ShortBasis MakeShortBasis(std::u16string_view name) {
  size_t dot = name.rfind(u'.');
  // A name made of blanks and dots before its last dot has no extension.
  if (dot != name.npos && name.find_first_not_of(u". ") >= dot) dot = name.npos;
  ShortBasis basis;
  AppendShortPart(name.substr(0, dot), kShortBase, basis.base, basis);
  if (dot != name.npos)
    AppendShortPart(name.substr(dot + 1), kShortExtension, basis.extension, basis);
  if (basis.base.empty()) {
    basis.base = "_";
    basis.lossless = false;
  }
  return basis;
}

ShortName JoinShortName(std::string_view base, std::string_view extension) {
  ShortName name;
  name.fill(' ');
  std::ranges::copy(base, name.begin());
  std::ranges::copy(extension, name.begin() + kShortBase);
  return name;
}

ShortName FreeShortName(const ShortBasis& basis, const TakenNames& taken) {
  // Lower case alone does not call for a tail: "Photos" is stored as "PHOTOS" if that is free,
  // next to its long name.
  if (basis.lossless) {
    const ShortName name = JoinShortName(basis.base, basis.extension);
    if (!taken.HasShortName(name)) return name;
  }
  for (uint32_t number = 1;; ++number) {
    const std::string tail = "~" + std::to_string(number);
    // A longer tail shortens the base, so that both fit the eight characters: "ARCHIVET" becomes
    // "ARCHIV~1", and later "ARCHI~10".
    const std::string base = basis.base.substr(0, kShortBase - tail.size()) + tail;
    const ShortName name = JoinShortName(base, basis.extension);
    if (!taken.HasShortName(name)) return name;
  }
}

DirEntry MakeDotEntry(std::string_view name) {
  ShortName stored;
  stored.fill(' ');
  std::ranges::copy(name, stored.begin());
  return MakeEntry(stored, DosAttribute::kDirectory);
}

// `k` stands for clusters of 1 << k sectors, as in Needs::clusters. 17 entries are 544 bytes, thus
// two clusters for k = 0 and one for k = 1.
uint32_t ClustersOfEntries(uint32_t entries, size_t k) {
  return DivideRoundingUp(uint64_t{entries} * sizeof(DirEntry), kSectorSize << k);
}

}  // namespace

std::u16string CleanFolderName(const std::optional<std::u16string>& name) {
  if (!name) return {};
  // Units from the first null on are ignored. Without a null, find gives npos and the length limit
  // decides.
  std::u16string clean = name->substr(0, std::min(name->find(u'\0'), kMaxFolderName));
  size_t end = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    if (IsReplaced(clean[i])) {
      clean[i] = u'_';
    } else if (clean[i] != u' ' && clean[i] != u'.') {
      end = i + 1;
    }
  }
  clean.resize(end);
  // A name that was given never comes out empty, since the constructor takes an empty result to
  // mean that there is no name.
  return clean.empty() ? u"_" : clean;
}

// With no name yet, the longest possible one is assumed. The 3 is the blank and the two brackets
// of the suffix, whose number has no more digits than `root_entries`. For 10 units and 20 entries
// that is 15 units, so two pieces and the short entry: 3.
uint32_t RootEntriesForFolder(std::u16string_view folder, uint32_t root_entries) {
  const size_t length = folder.empty() ? kMaxFolderName : folder.size();
  const size_t longest = std::min(kMaxFolderName, length + 3 + DecimalDigits(root_entries));
  return DivideRoundingUp(longest, LongNameSlot::kUnits) + 1;
}

std::vector<DirEntry> MakeFolderEntries(std::u16string_view folder,
                                        std::span<const Tree::Entry> existing,
                                        std::u16string* taken_name) {
  const TakenNames taken(existing);
  const std::u16string name = FreeLongName(folder, taken);
  if (taken_name) *taken_name = name;
  const ShortBasis basis = MakeShortBasis(name);
  // The short name must be settled before the pieces are made, because each piece carries a
  // checksum of it. An exact name gets no tail here, as FreeLongName has already compared it with
  // the stored short names.
  const ShortName short_name = FreeShortName(basis, taken);

  std::vector<DirEntry> entries;
  if (!basis.exact()) {
    for (const LongNameSlot& slot : ::fat::MakeLongNameSlots(name, short_name)) {
      entries.push_back(std::bit_cast<DirEntry>(slot));
    }
  }
  entries.push_back(MakeEntry(short_name, DosAttribute::kDirectory));
  return entries;
}

}  // namespace fat

FATMergeProcessor::FATMergeProcessor(std::unique_ptr<FATProcessor> first,
                                     std::unique_ptr<FATProcessor> second,
                                     const std::optional<std::u16string>& folder)
    : first_(std::move(first)), second_(std::move(second)) {
  MergeCounters();
  const std::u16string name = fat::CleanFolderName(folder);
  const uint32_t root_entries = first_->GetNeeds().root_entries;
  if (first_->HasTree() && second_->HasTree() && !name.empty()) {
    MergeTrees(name);
    // The joined root is counted as it is, plus one for the label, which the tree leaves out. The
    // other branch can only estimate the folder's share.
    MergeNeeds(tree_->nodes[fat::Tree::kRoot].entries.size() + 1);
  } else {
    MergeNeeds(root_entries + fat::RootEntriesForFolder(name, root_entries));
  }
}

void FATMergeProcessor::MergeCounters() {
  sector_size_ = fat::kSectorSize;
  partition_sectors_ = fs_sectors_ = 0;
  device_ = first_->device();
  start_sector_ = first_->start_sector();
  block_size_ = std::min(first_->block_size(), second_->block_size());
  // Counts are converted to the smaller block size: 100 blocks of 4096 bytes and 50 of 8192 make
  // 200 of 4096. Cluster sizes are powers of two, so the division is exact; a sum beyond 32 bits
  // is capped.
  const auto scaled = [&](uint32_t first, uint32_t second) {
    const uint64_t sum = uint64_t{first} * (first_->block_size() / block_size_) +
                         uint64_t{second} * (second_->block_size() / block_size_);
    return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
  };
  blocks_ = scaled(first_->blocks(), second_->blocks());
  free_blocks_ = scaled(first_->free_blocks(), second_->free_blocks());
  bad_blocks_ = scaled(first_->bad_blocks(), second_->bad_blocks());
  state_flags_ = first_->state_flags() | second_->state_flags();
  CopyFileCounters(*first_);
  AddFileCounters(*second_);
  label_ = first_->label();
  identifier_ = first_->identifier();
}

void FATMergeProcessor::MergeTrees(const std::u16string& folder) {
  fat::Tree tree = first_->GetTree();
  const fat::Tree& second = second_->GetTree();
  const uint32_t offset = tree.nodes.size();
  // Taken by value, so that the second volume's own tree stays intact when the node is moved.
  for (fat::Tree::Node node : second.nodes) {
    for (fat::Tree::Entry& entry : node.entries) {
      // Node numbers shift by the size of the first tree: with 5 nodes there, node 3 becomes 8.
      // kNoNode must be left alone, or it would wrap round to a real node.
      if (entry.node != fat::Tree::kNoNode) entry.node += offset;
    }
    tree.nodes.push_back(std::move(node));
  }
  tree.bad_sectors.insert(tree.bad_sectors.end(), second.bad_sectors.begin(),
                          second.bad_sectors.end());
  tree.metadata.insert(tree.metadata.end(), second.metadata.begin(), second.metadata.end());

  std::vector<fat::Tree::Entry>& inside = tree.nodes[offset].entries;
  // A root has no "." and "..", but a subdirectory must begin with them.
  inside.insert(inside.begin(),
                {{fat::MakeDotEntry("."), offset}, {fat::MakeDotEntry(".."), fat::Tree::kRoot}});
  std::vector<fat::Tree::Entry>& root = tree.nodes[fat::Tree::kRoot].entries;
  // Built in full before the root grows, because growing may move the entries that the function
  // looks at.
  const std::vector<fat::DirEntry> named = fat::MakeFolderEntries(folder, root);
  for (const fat::DirEntry& entry : named) root.push_back({entry});
  // The short entry comes last and is the one that leads to the folder; the long-name pieces keep
  // kNoNode.
  root.back().node = offset;
  tree_ = std::move(tree);
}

void FATMergeProcessor::MergeNeeds(uint32_t root_entries) {
  const fat::Needs& first = first_->GetNeeds();
  const fat::Needs& second = second_->GetNeeds();
  // The second root loses its label and gains "." and "..".
  const uint32_t folder_entries = second.root_entries + 1;
  needs_.root_entries = root_entries;
  for (size_t k = 0; k < needs_.clusters.size(); ++k) {
    // Swaps each root's old share for its new one. With one-sector clusters, a first root growing
    // from 16 to 19 entries and a second from 16 to 17 add a cluster each, so 100 and 50 become
    // 152. Adding before subtracting keeps the unsigned sum from wrapping.
    needs_.clusters[k] =
        first.clusters[k] + second.clusters[k] + fat::ClustersOfEntries(root_entries, k) -
        fat::ClustersOfEntries(first.root_entries, k) + fat::ClustersOfEntries(folder_entries, k) -
        fat::ClustersOfEntries(second.root_entries, k);
  }
}

// A merge made without both trees or without a name serves for planning only and throws here.
const fat::Tree& FATMergeProcessor::GetTree() const {
  if (!tree_) ThrowInternal("unable to invert FAT");
  return *tree_;
}

bool FATMergeProcessor::Overlaps(const FSProcessor& other) const {
  return first_->Overlaps(other) || second_->Overlaps(other);
}

// Sectors are read through the parts and not through this object, so they must be told as well.
void FATMergeProcessor::DisableCancel() {
  FSProcessor::DisableCancel();
  first_->DisableCancel();
  second_->DisableCancel();
}

void FATMergeProcessor::ReadSuperblock() { ThrowInternal("a merged source cannot be read again"); }

void FATMergeProcessor::ReadControlStructures(ReadMode, const PartitionParameters*) {
  ThrowInternal("a merged source cannot be read again");
}

void FATMergeProcessor::CalculateParameters(const FormatParameters&, FSProcessor*) {
  ThrowInternal("a merged source cannot be a target");
}

void FATMergeProcessor::Resize(FSProcessor&) {
  ThrowInternal("a merged source cannot be a target");
}

void FATMergeProcessor::Format() { ThrowInternal("a merged source cannot be a target"); }

void FATMergeProcessor::GetBitmap(Bitmap&) { ThrowInternal("a merged source has no block bitmap"); }

}  // namespace resizer
