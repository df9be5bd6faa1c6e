// A journal may come from a script, so nothing in it is trusted: every id is translated to the
// object that its line describes, and one that no line describes names nothing.
#include <set>

#include "disks/holders/boot_record.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "engine/core/archive_computer.h"
#include "engine/core/commands.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/journal_text.h"
#include "engine/core/properties.h"
#include "engine/core/replay.h"
#include "framework/text/format_message.h"
#include "texts/commit.h"

using namespace engine;

namespace {

using Result = DaJournalResult;

constexpr uint32_t kNoSuchObject = UINT32_MAX;

// Ends the reading; with kDone, after a cancel.
struct Stop {
  Result result;
};

void Expect(bool condition, Result otherwise) {
  if (!condition) throw Stop{otherwise};
}

class Words {
 public:
  explicit Words(std::string_view text) : rest_(text) {}

  std::string_view Next() {
    const std::string_view word = Peek();
    Expect(!word.empty(), Result::kEndedEarly);
    rest_ = {word.end(), rest_.end()};
    return word;
  }

  // The next word, left to be read; empty at the end.
  std::string_view Peek() const {
    const auto separates = [](char c) { return static_cast<uint8_t>(c) <= ' ' || c == '='; };
    const auto begin = std::ranges::find_if_not(rest_, separates);
    return {begin, std::find_if(begin, rest_.end(), separates)};
  }

  static uint32_t ToNumber(std::string_view word) {
    const std::optional<uint32_t> number = journal::ParseNumber(word);
    Expect(number.has_value(), Result::kDamaged);
    return *number;
  }

  uint32_t Number() { return ToNumber(Next()); }

 private:
  std::string_view rest_;
};

// From the journal's ids to those of the model.
class IdMap {
 public:
  void Bind(uint32_t written, uint32_t actual) {
    Expect(written != 0 && actual_.emplace(written, actual).second, Result::kDamaged);
    taken_.insert(actual);
  }

  bool Knows(uint32_t written) const { return actual_.contains(written); }
  bool IsTaken(uint32_t actual) const { return taken_.contains(actual); }

  uint32_t Translate(uint32_t written) const {
    if (written == 0) return 0;
    return Knows(written) ? actual_.at(written) : kNoSuchObject;
  }

 private:
  std::map<uint32_t, uint32_t> actual_;
  std::set<uint32_t> taken_;
};

class JournalReader {
 public:
  JournalReader(std::string_view text, ErrorRef& error) : words_(text), error_(error) {}

  void Read() {
    while (words_.Next() != "[state]") {
    }
    ReadState();
    LockVolumes();
    CheckVolumes();
    for (std::string_view name = words_.Next(); name != "commit"; name = words_.Next()) {
      ReadCommand(da_api_id_of(name));
      Expect(!state_.cancel, Result::kDone);
    }
    state_.consistency = false;
  }

 private:
  struct CheckedPartition {
    uint32_t id;
    bool was_sound;
  };

  void ReadState() {
    keeps_places_ = KeepsPlaces(words_);
    bool has_version = false;
    for (std::string_view word = words_.Next(); word != "[commands]"; word = words_.Next()) {
      if (word == "version") {
        has_version = journal::ParseNumber(words_.Next()) == journal::kVersion;
        Expect(has_version, Result::kWrongVersion);
      } else if (word == "id_new") {
        first_new_id_ = words_.Number();
      } else if (word == "computer" || word == "archive") {
        ReadComputer(word == "archive");
      } else if (word == "disk" || word == "easy_volumes") {
        ReadDisk(word == "easy_volumes");
      } else if (word == "lock_mbr") {
        if (!disk_) MissingDisk(disk_id_);
        if (holder* root = disk_->GetRootTableHolder()) to_lock_.push_back(root);
      } else if (word == "trace") {
        state_.trace_disk = words_.Number();
        state_.trace_sector = words_.Number();
      } else {
        ReadPartition(Words::ToNumber(word));
      }
    }
    Expect(has_version, Result::kWrongVersion);
  }

  void ReadComputer(bool archive) {
    in_archive_ = archive;
    disk_ = nullptr;
    computer_ = archive ? disks::NextComputer(
                              nullptr, [](const da_computer& each) { return AsArchive(&each); })
                        : disks::GetDefaultComputer();
    computers_.Bind(words_.Number(), computer_ ? computer_->Handle() : kNoSuchObject);
  }

  // The plan names a disk that the machine does not have: the user is told which.
  [[noreturn]] void MissingDisk(uint32_t id) {
    error_ = make_error_wtext(Fdisk::DeviceError::kNoDevice,
                              Processor::format_message(texts::kPlannedDiskMissing, id));
    throw Stop{Result::kDiskNotFound};
  }

  // The plan could be carried out on either of two disks that it cannot tell apart: the user is
  // told, and nothing is done.
  [[noreturn]] void AmbiguousDisk(uint32_t id) {
    error_ = make_error_wtext(Fdisk::DeviceError::kNoDevice,
                              Processor::format_message(texts::kPlannedDiskAmbiguous, id));
    throw Stop{Result::kDiskNotFound};
  }

  // What the line of a local disk says of it.
  struct DiskLine {
    uint32_t id = 0;
    uint32_t sector_size = 0;
    uint32_t crc = 0;                 // Of sector 0.
    std::optional<uint32_t> sectors;  // Older journals lack it.
  };

  static DiskLine ReadLocalDisk(Words& words) {
    DiskLine line{.id = words.Number(), .sector_size = words.Number(), .crc = words.Number()};
    if (words.Peek() == journal::kDiskSectors) {
      words.Next();
      line.sectors = words.Number();
    }
    return line;
  }

  // A local disk is known by its first sector and, unless the journal is older, its size.
  static bool Describes(const DiskLine& line, stddisk& disk) {
    if (disk.IsEasyVolDisk() || disk.sector_size() != line.sector_size) return false;
    if (line.sectors && disk.sector_count() != *line.sectors) return false;
    disk.marks.data = disks::SectorZeroCrc32(disk);
    return disk.marks.data == line.crc;
  }

  // Whether each local disk that the plan describes is where it was when the plan was made: only
  // then does its place tell it from a disk that is alike, as a clone and its original are, or two
  // empty disks. A disk that went or came before it would shift the places. Damage is left to the
  // reading proper.
  static bool KeepsPlaces(Words words) {
    try {
      bool archive = false;
      for (std::string_view word = words.Next(); word != "[commands]"; word = words.Next()) {
        if (word == "computer" || word == "archive") archive = word == "archive";
        if (word != "disk" || archive) continue;
        const DiskLine line = ReadLocalDisk(words);
        stddisk* there = nullptr;
        if (const da_computer* local = disks::GetDefaultComputer()) {
          const std::vector<stddisk*> attached = local->Disks();
          const auto found = std::ranges::find(attached, line.id, &stddisk::GetOrdinal);
          if (found != attached.end()) there = *found;
        }
        if (!there || !Describes(line, *there)) return false;
      }
      return true;
    } catch (const Stop&) {
      return false;
    }
  }

  void ReadDisk(bool easy) {
    DiskLine line;
    uint32_t item = 0;
    if (easy || in_archive_) {
      line.id = words_.Number();
      line.sector_size = easy ? 0 : words_.Number();
      item = easy && !in_archive_ ? 0 : words_.Number();
    } else {
      line = ReadLocalDisk(words_);
    }
    disk_id_ = line.id;
    const auto matches = [&](stddisk* disk) {
      if (disks_.IsTaken(disk->GetOrdinal()) || disk->IsEasyVolDisk() != easy) return false;
      if (in_archive_) {
        return (easy || disk->sector_size() == line.sector_size) && AsArchive(disk)->Item() == item;
      }
      return easy || Describes(line, *disk);
    };
    std::vector<stddisk*> candidates = computer_ ? computer_->Disks() : std::vector<stddisk*>{};
    std::erase_if(candidates, std::not_fn(matches));
    if (candidates.size() > 1) {
      const auto placed = std::ranges::find(candidates, line.id, &stddisk::GetOrdinal);
      if (!keeps_places_ || placed == candidates.end()) AmbiguousDisk(line.id);
      candidates = {*placed};
    }
    on_easy_disk_ = easy;
    disk_ = candidates.empty() ? nullptr : candidates.front();
    disks_.Bind(line.id, disk_ ? disk_->GetOrdinal() : kNoSuchObject);
  }

  // Reads what tells a partition from the others on its disk.
  std::function<bool(const holder&)> ReadPlace() {
    if (on_easy_disk_) {
      return [guid = journal::DecodeBytes(words_.Next())](const holder& item) {
        return item.LdmVolGuid() && std::ranges::equal(*item.LdmVolGuid(), guid);
      };
    }
    const uint32_t type = words_.Number();
    const uint32_t begin = words_.Number();
    const uint32_t size = words_.Number();
    return [=](const holder& item) {
      return item.Type() == type && item.Begin() == begin && item.Size() == size;
    };
  }

  void ReadPartition(uint32_t id) {
    const auto is_at_place = ReadPlace();
    const char letter = words_.Next().front();
    const uint32_t lock_or_item = words_.Number();
    const uint32_t flags = words_.Number();
    if (!disk_ && lock_or_item != 0) MissingDisk(disk_id_);
    if (!disk_) on_missing_disk_.emplace(id, disk_id_);

    const std::vector<holder*> chain = disk_ ? disks::ChainHolders(*disk_) : std::vector<holder*>{};
    const auto found = std::ranges::find_if(chain, [&](const holder* item) {
      return item->IsPartition() && !partitions_.IsTaken(item->Id()) && is_at_place(*item) &&
             (!in_archive_ || AsArchive(item)->Item() == lock_or_item);
    });
    Expect(found != chain.end() || lock_or_item == 0, Result::kPartitionNotFound);
    partitions_.Bind(id, found == chain.end() ? kNoSuchObject : (*found)->Id());
    if (found == chain.end()) return;

    holder& partition = **found;
    if (letter != journal::kNoLetter &&
        HasFlag(computer_->Flags(), disks::ComputerFlags::kCanSetLetter)) {
      partition.ChangeLetter(letter, !in_archive_);
    }
    if (!in_archive_ && lock_or_item != 0) to_lock_.push_back(&partition);
    if ((flags & journal::kWasChecked) != 0) {
      to_check_.push_back({partition.Id(), (flags & journal::kWasSound) != 0});
    }
  }

  void LockVolumes() {
    for (holder* item : to_lock_) {
      Expect(disks::LockHolder(*item, disks::LockBits::kLock), Result::kCannotLock);
      Expect(!state_.cancel, Result::kDone);
    }
  }

  void CheckVolumes() {
    std::vector<holder*> items;
    for (const CheckedPartition& checked : to_check_) items.push_back(FindPartition(checked.id));
    Expect(CheckPartitions(items, CheckReport::kSilent), Result::kDone);
    for (const CheckedPartition& checked : to_check_) {
      if (checked.was_sound)
        error_ = Region::Of(*FindPartition(checked.id)).Information().read_error;
      Expect(!error_, Result::kFileSystemError);
    }
  }

  uint32_t TranslatePartition(uint32_t id) const {
    if (partitions_.Knows(id)) return partitions_.Translate(id);
    if (id == kDaContextPartition) return id;
    // Created partitions get their ids in the same order again, from wherever the counter is now.
    const bool is_created = first_new_id_ && id > *first_new_id_ && (id - *first_new_id_) % 2 == 0;
    return is_created ? id - *first_new_id_ + disks::SavedOperationIdCounter()
                      : partitions_.Translate(id);
  }

  DaValue TranslateHolder(uint32_t position) const {
    const stddisk* disk = state_.selection.FindDisk();
    const holder* item =
        disk && position != 0 ? disks::FindOverlappingHolder(*disk, position - 1) : nullptr;
    const bool is_it = item && !item->IsPartition() && item->Begin() == position - 1;
    return is_it ? DaValue(NameOf(*item)) : DaValue();
  }

  DaValue ReadValue(Operand operand) {
    const std::string_view word = words_.Next();
    switch (operand) {
      case Operand::kComputer:
        return computers_.Translate(Words::ToNumber(word));
      case Operand::kDisk: {
        const uint32_t written = Words::ToNumber(word);
        const uint32_t disk = disks_.Translate(written);
        // A plan acts only on a disk that a line of it describes and that the machine has as
        // described: any other number would land on whatever disk is attached.
        if (disk == kNoSuchObject) MissingDisk(written);
        return disk;
      }
      case Operand::kPartition: {
        const uint32_t written = Words::ToNumber(word);
        if (const auto missing = on_missing_disk_.find(written); missing != on_missing_disk_.end())
          MissingDisk(missing->second);
        return TranslatePartition(written);
      }
      case Operand::kHolder:
        return TranslateHolder(Words::ToNumber(word));
      case Operand::kFsType: {
        const std::optional<resizer::FsType> type = da_fs_type_of_name(word);
        Expect(type.has_value(), Result::kDamaged);
        return *type;
      }
      case Operand::kId:
        return da_api_id_of(word);
      case Operand::kLabel:
        return journal::DecodeBytes(word);
      case Operand::kText:
        return journal::DecodeText(word);
      case Operand::kRecord:
        return word == "0" ? DaValue() : DaValue(journal::DecodeBytes(word));
      default:
        return Words::ToNumber(word);
    }
  }

  void ReadCommand(DaId id) {
    const Command* command = FindCommand(id);
    const bool is_check = state_.consistency && id != DaId::consistency;
    // To pass over a command would make those behind it act on something else.
    Expect(id != DaId::unknown && (command || is_check), Result::kDamaged);
    const Operand operand =
        command ? command->operand : (id == DaId::context_op ? Operand::kId : Operand::kNumber);
    Expect(operand != Operand::kRefused, Result::kDamaged);
    DaValue value = journal::TakesValue(id) ? ReadValue(operand) : DaValue();

    if (is_check) {
      DaValue actual;
      Attempt(id, [&] { actual = ReadProperty(id); });
      Expect(actual == value, Result::kInconsistent);
    } else {
      RunCommand(id, std::move(value), false);
    }
  }

  Engine& state_ = State();
  Words words_;
  ErrorRef& error_;

  IdMap computers_;
  IdMap disks_;
  IdMap partitions_;
  std::optional<uint32_t> first_new_id_;
  std::vector<holder*> to_lock_;
  std::vector<CheckedPartition> to_check_;

  const da_computer* computer_ = nullptr;
  stddisk* disk_ = nullptr;
  uint32_t disk_id_ = 0;  // the journal's, of the disk line read last
  // The journal's partitions that lie on a disk the machine lacks, and that disk.
  std::map<uint32_t, uint32_t> on_missing_disk_;
  bool in_archive_ = false;
  bool on_easy_disk_ = false;
  bool keeps_places_ = false;
};

}  // namespace

DaJournalResult da_api_read_state(const char* text, ErrorRef& error) {
  Engine& state = State();
  error = {};
  if (!text) return Result::kNoText;
  if (state.mode != Mode::kPlan) return Result::kInconsistent;
  if (state.depth == 0) state.cancel = false;

  const EntryScope scope;
  Result result = Result::kDamaged;
  Attempt(DaId::unknown, [&] {
    ResetEngine();
    // The commands must not act on whatever happens to be selected.
    const Selection before = std::exchange(state.selection, {});
    try {
      JournalReader(text, error).Read();
      result = Result::kDone;
    } catch (const Stop& stop) {
      result = stop.result;
      ResetEngine();
    }
    if (state.selection.computer == 0) state.selection = before;
  });
  state.error = DaError::kNone;
  return result;
}
