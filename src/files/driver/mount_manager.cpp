#include "files/driver/mount_manager.h"

#include <utility>

#include "files/driver/mount_directory.h"

MountManager::MountManager(bool may_end_under_use)
    : life_(std::make_shared<Life>(this, may_end_under_use)),
      root_(CreateObject(EntryKind::kNameSpaceRoot)) {}

MountManager::~MountManager() {
  {
    // Waits for the operations under way, which ask nothing meanwhile; later ones find no manager.
    life_->work.Await();
    const ExclusiveGuard guard(life_->lock);
    life_->manager = nullptr;
  }
  ClearHandlers();
}

std::unique_ptr<rio_dir> MountManager::CreateObject(EntryKind kind) {
  if (kind != EntryKind::kNameSpaceRoot) return nullptr;
  return std::make_unique<Directory>(life_, std::u16string());
}

std::shared_ptr<MountManager::DriveHandler> MountManager::GetHandler(char16_t letter) const {
  const size_t index = letter - u'A';
  return index < kLetterCount ? handlers_[index] : nullptr;
}

void MountManager::SetHandler(char16_t letter, std::shared_ptr<DriveHandler> handler) {
  // The old handler ends after the swap, because its destructor may come back here.
  const size_t index = letter - u'A';
  if (index < kLetterCount) handlers_[index].swap(handler);
}

void MountManager::ClearHandlers() {
  for (auto& handler : handlers_) handler.reset();
}

uint32_t MountManager::FreeLetterMask() const {
  uint32_t mask = 0;
  for (size_t index = 0; index < kLetterCount; ++index) {
    if (!handlers_[index]) mask |= 1u << index;
  }
  return mask;
}
