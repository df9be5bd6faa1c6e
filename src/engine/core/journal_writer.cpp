#include <sstream>

#include "disks/holders/boot_record.h"
#include "disks/holders/holder_ids.h"
#include "disks/holders/locks.h"
#include "disks/holders/lookups.h"
#include "disks/holders/partition_chain.h"
#include "engine/core/archive_computer.h"
#include "engine/core/fs_vocabulary.h"
#include "engine/core/journal_text.h"
#include "engine/core/planner.h"
#include "engine/core/replay.h"

using namespace engine;

namespace {

using disks::LockBits;

bool IsLocked(const holder* item) { return item->Volume() && item->LockState() != LockBits::kNone; }

bool WasChecked(const holder& item) {
  const virt_fs* fs = FsOf(item);
  return fs && fs->analysis && fs->analysis->depth == FsAnalysis::Depth::kChecked;
}

// A volume that only counts as locked may have been written since its check.
void CheckDeferredVolumesAgain() {
  std::vector<holder*> items = disks::AllHolders();
  std::erase_if(items, [](const holder* item) {
    return !HasFlag(item->LockState(), LockBits::kDeferred) || !WasChecked(*item);
  });
  CheckPartitions(items, CheckReport::kSilent);
}

class JournalWriter {
 public:
  DaJournalResult Write() {
    Engine& state = State();
    state.history.DropUndone();
    Replay(Mode::kPlan, [this](size_t position) { WriteStep(position); });
    ResetModel();

    std::vector<da_computer*> locked = disks::Computers();
    std::erase_if(locked, [](const da_computer* computer) {
      return std::ranges::none_of(disks::AllHolders(computer), IsLocked);
    });
    if (locked.size() > 1) return DaJournalResult::kSeveralComputers;
    const da_computer* machine = locked.empty() ? disks::GetDefaultComputer() : locked.front();
    if (!machine) return DaJournalResult::kNoComputer;
    CheckDeferredVolumesAgain();

    text_ << "[state]\nversion " << journal::kVersion << "\nid_new "
          << disks::SavedOperationIdCounter() << '\n';
    const da_computer* archive = disks::NextComputer(
        nullptr, [](const da_computer& computer) { return AsArchive(&computer); });
    for (const da_computer* computer : disks::Computers()) {
      if (computer == machine || computer == archive) WriteComputer(*computer);
    }
    text_ << "trace " << state.trace_disk << ' ' << state.trace_sector << "\n[commands]\n"
          << commands_.str() << "commit\n";
    return DaJournalResult::kDone;
  }

  std::string text() const { return text_.str(); }

 private:
  void WriteComputer(const da_computer& computer) {
    text_ << (AsArchive(&computer) ? "archive " : "computer ") << computer.Handle() << '\n';
    for (stddisk* disk : computer.Disks()) {
      WriteDisk(*disk);
      for (const holder* item : disks::ChainHolders(*disk)) {
        if (item->IsPartition()) WritePartition(*item);
        if (item->IsTable() && IsLocked(item)) text_ << "lock_mbr\n";
      }
    }
  }

  void WriteDisk(stddisk& disk) {
    text_ << (disk.IsEasyVolDisk() ? "easy_volumes " : "disk ") << disk.GetOrdinal() << ' ';
    if (!disk.IsEasyVolDisk()) text_ << disk.sector_size() << ' ';
    if (const archive_disk* archived = AsArchive(&disk)) {
      text_ << archived->Item();
    } else if (!disk.IsEasyVolDisk()) {
      text_ << disks::SectorZeroCrc32(disk) << '\n'
            << journal::kDiskSectors << ' ' << disk.sector_count();
    }
    text_ << '\n';
  }

  void WritePartition(const holder& item) {
    if (!item.OwnerDisk()->IsEasyVolDisk()) {
      text_ << item.Id() << ' ' << +item.Type() << ' ' << item.Begin() << ' ' << item.Size();
    } else if (const std::optional<disks::VolumeGuid> guid = item.LdmVolGuid()) {
      text_ << item.Id() << ' ' << journal::EncodeBytes(*guid);
    } else {
      return;
    }
    const char letter = item.AssignedLetter();
    const bool sound = !Region::Of(item).Information().read_error;
    text_ << ' ' << (disks::IsDriveLetter(letter) ? letter : journal::kNoLetter) << ' '
          << (AsArchive(&item) ? AsArchive(&item)->Item() : ToNumber(item.LockState())) << ' '
          << ((WasChecked(item) ? journal::kWasChecked : 0) | (sound ? journal::kWasSound : 0))
          << '\n';
  }

  // Only once an entry has run is it known whether it closed the context; its line waits till then.
  void WriteStep(size_t position) {
    const std::span<const HistoryEntry> entries = State().history.Active();
    const OpContext* context = RecordedContext();
    if (position != 0) {
      const HistoryEntry& entry = entries[position - 1];
      if (open_ && (!context || context->serial != open_->serial) && entry.id != DaId::delete_) {
        WriteChecks(*open_);
      }
      WriteCommand(entry.id, entry.value);
    }
    open_ = context ? std::optional(*context) : std::nullopt;
    if (position == entries.size() && open_) WriteChecks(*open_);
  }

  void WriteChecks(const OpContext& context) {
    if (context.IsFilled()) {
      WriteCommand(DaId::consistency, journal::kPins);
      WriteCommand(DaId::begin, context.layout.placement->begin);
      WriteCommand(DaId::size, context.layout.placement->full_size());
    }
    WriteCommand(DaId::consistency, journal::kChecks);
    WriteCommand(DaId::is_context_filled, context.IsFilled());
    if (context.IsFilled()) {
      WriteCommand(DaId::context_op, context.OperationKind());
      WriteCommand(DaId::full_begin, context.layout.placement->full_begin());
      WriteCommand(DaId::full_size, context.layout.placement->full_size());
    }
    WriteCommand(DaId::consistency, 0);
  }

  void WriteCommand(DaId id, const DaValue& value) {
    // Free space and tables have no id: they go by their disk and their first sector, from 1.
    if (const DaHolder* name = id == DaId::holder ? value.Find<DaHolder>() : nullptr) {
      WriteCommand(DaId::cur_disk, name->disk);
      return WriteCommand(id, name->begin + 1);
    }
    commands_ << da_api_name_of(id);
    if (journal::TakesValue(id)) commands_ << ' ' << ValueText(id, value);
    commands_ << '\n';
  }

  static std::string ValueText(DaId id, const DaValue& value) {
    const Command* command = FindCommand(id);
    std::string word;
    switch (id == DaId::context_op ? Operand::kId : command ? command->operand : Operand::kNumber) {
      case Operand::kId:
        word = da_api_name_of(value.As<DaId>());
        break;
      case Operand::kFsType:
        word = da_fs_type_name(value.As<resizer::FsType>());
        break;
      case Operand::kLabel:
        word = journal::EncodeBytes(value.Array<resizer::LabelBytes>());
        break;
      case Operand::kText:
        word = journal::EncodeText(value.Text());
        break;
      case Operand::kRecord:
        word = value.Find<Bytes>() ? journal::EncodeBytes(value.Data()) : "0";
        break;
      default:
        word = std::to_string(value.Number());
    }
    // An empty word would make the next command the value.
    return word.empty() ? "0" : word;
  }

  std::ostringstream text_;
  std::ostringstream commands_;
  std::optional<OpContext> open_;
};

}  // namespace

DaJournalResult da_api_write_state(std::string& text, bool keep_plan) {
  if (State().depth == 0) State().cancel = false;
  const EntryScope scope;
  DaJournalResult result = DaJournalResult::kInconsistent;
  const auto write = [&] {
    JournalWriter writer;
    result = writer.Write();
    const bool done = result == DaJournalResult::kDone;
    if (done) text += writer.text();
    if (keep_plan || !done) {
      Replay(Mode::kPlan);
    } else {
      ResetEngine();
    }
  };
  if (State().mode == Mode::kPlan) Attempt(DaId::unknown, write);
  return result;
}
