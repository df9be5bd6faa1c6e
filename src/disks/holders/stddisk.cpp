#include "disks/holders/stddisk.h"

#include <algorithm>
#include <bit>

#include "disks/holders/computer.h"
#include "disks/holders/lookups.h"
#include "disks/holders/plain_disk.h"

namespace disks {
namespace {

using Fdisk::IoCode;

uint32_t disk_counter = 0;

}  // namespace

stddisk::stddisk(da_computer* computer) : computer_(computer), ordinal_(++disk_counter) {}

stddisk::~stddisk() {
  ClearHolders();
  if (ordinal_ == disk_counter) --disk_counter;
}

ErrorRef stddisk::IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) {
  if (code == IoCode::kRead) speed_.CountRead(count);
  if (code == IoCode::kRead) sectors_read_ += count;
  if (code == IoCode::kWrite) sectors_written_ += count;
  if (code == IoCode::kWrite && first_sector == 0) sector_zero_written_ = true;
  return smart_op_disk::IoOp(code, first_sector, buffer, count);
}

ErrorRef stddisk::SpeedProbe(uint64_t first_sector, void* buffer, uint64_t count) {
  ErrorRef error = RawIo(IoCode::kRead, first_sector, buffer, count);
  if (!error) speed_.CountRead(count);
  return error;
}

std::optional<Fdisk::ConcurrentRead> stddisk::HandOverRead(uint64_t first_sector, uint64_t count) {
  std::optional<Fdisk::ConcurrentRead> read = smart_op_disk::HandOverRead(first_sector, count);
  if (read) {
    speed_.CountRead(count);
    sectors_read_ += count;
  }
  return read;
}

void stddisk::RegisterBriskRange(uint64_t first_sector, uint64_t count) {
  if (da_computer* computer = computer_ ? computer_ : GetDefaultComputer()) {
    computer->RegisterDiskRangeNotified(GetBriskApiNumber(), static_cast<uint32_t>(first_sector),
                                        static_cast<uint32_t>(count));
  }
}

uint32_t stddisk::GetDiskNum() const {
  if (!computer_) return 1;
  const std::vector<stddisk*> list = computer_->Disks();
  return static_cast<uint32_t>(std::ranges::find(list, this) - list.begin()) + 1;
}

void stddisk::SetModel(std::string_view text) {
  model_.clear();
  bool after_space = false;
  for (const char c : text) {
    const bool is_space = static_cast<uint8_t>(c) <= ' ';
    if (!is_space && after_space && !model_.empty()) model_ += ' ';
    if (!is_space) model_ += c;
    after_space = is_space;
  }
}

void stddisk::SetInterface(const DiskInterface& interface) {
  interface_ = interface;
  if (interface_.type > DiskInterface::kLastType) interface_.type = 0;
}

bool stddisk::SetSectorSize(uint32_t size) {
  if (!std::has_single_bit(size)) return false;
  sector_size_ = size;
  return true;
}

bool stddisk::IsReadWrite() const {
  return IsWritable() && computer_ && computer_->AllowsWriting();
}

uint32_t stddisk::TableSectorLimit() const {
  return static_cast<uint32_t>(std::min<uint64_t>(sector_count(), UINT32_MAX));
}

uint32_t stddisk::GetMsdosLimit() const { return ComputedMsdosLimit(*this); }

table_holder* stddisk::GetRootTableHolder() const {
  return Tables() ? Tables()->current.get() : nullptr;
}

uint8_t stddisk::GetUnsupported() const { return Tables() ? Tables()->state.unsupported : 0; }

void stddisk::SetUnsupported(uint8_t type) {
  if (Tables()) Tables()->state.unsupported = type;
}

uint8_t stddisk::GetLbaFlag() const { return Tables() ? Tables()->state.lba_flag : 0; }

void stddisk::SetLbaFlag(uint8_t flag) {
  if (Tables()) Tables()->state.lba_flag = flag;
}

bool stddisk::IsMbrExt() const { return Tables() && Tables()->has_mbr_extension; }

void stddisk::SetMbrExt(bool has_extension) {
  if (Tables()) Tables()->has_mbr_extension = has_extension;
}

bool stddisk::IsMigrated() const { return Tables() && Tables()->migrated; }

void stddisk::SetMigrated(bool migrated) {
  if (Tables()) Tables()->migrated = migrated;
}

uint32_t stddisk::GetNtSignature() const { return Tables() ? Tables()->nt_signature : 0; }

void stddisk::SetNtSignature(uint32_t signature) {
  if (Tables()) Tables()->nt_signature = signature;
}

CreationFlags stddisk::GetCreationFlags() const {
  return Tables() ? Tables()->creation : CreationFlags{};
}

void stddisk::ListHolder(holder& item) {
  holders_.insert(std::ranges::upper_bound(holders_, item.Begin(), {}, &holder::Begin), &item);
  item.listed_on_ = this;
  NoteHolderChange();
}

holder& stddisk::AdoptHolder(std::unique_ptr<holder> item) {
  holder& adopted = *adopted_holders_.emplace_back(std::move(item));
  ListHolder(adopted);
  return adopted;
}

void stddisk::DestroyAdoptedHolder(const holder& item) {
  std::erase_if(adopted_holders_, [&](const auto& adopted) { return adopted.get() == &item; });
}

void stddisk::ClearHolders() {
  for (holder* item : holders_) item->listed_on_ = nullptr;
  holders_.clear();
  adopted_holders_.clear();
  NoteHolderChange();
}

holder* stddisk::ListedHolderWithId(uint32_t id) const {
  if (id == 0) return nullptr;
  if (id_index_made_at_ != HolderChanges()) {
    id_index_.clear();
    for (holder* item : holders_) id_index_.try_emplace(item->Id(), item);
    id_index_made_at_ = HolderChanges();
  }
  const auto found = id_index_.find(id);
  return found == id_index_.end() ? nullptr : found->second;
}

bool stddisk::Lock(const std::string& owner) {
  if (lock_count_ == 0 && !LockDevice(owner)) return false;
  ++lock_count_;
  return true;
}

void stddisk::Unlock() {
  if (lock_count_ != 0 && --lock_count_ == 0) UnlockDevice();
}

bool stddisk::LockOnce(const std::string& owner) {
  locked_once_ = locked_once_ || Lock(owner);
  return locked_once_;
}

void stddisk::UnlockOnce() {
  if (std::exchange(locked_once_, false)) Unlock();
}

ErrorRef stddisk::FlushSectorZeroNotice() {
  if (!sector_zero_written_) return NoError;
  if (ErrorRef error = IoOp(IoCode::kSectorZeroWritten, 0, nullptr, 1)) return error;
  sector_zero_written_ = false;
  return NoError;
}

}  // namespace disks
