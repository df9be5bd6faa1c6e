#include "disks/holders/table_holder.h"

namespace disks {

table_holder* TableEntry::Table() const {
  return child && child->IsTable() ? static_cast<table_holder*>(child.get()) : nullptr;
}

holder* TableEntry::Partition() const {
  return child && child->IsPartition() ? child.get() : nullptr;
}

uint32_t table_holder::Number(uint32_t scheme) const {
  return scheme == 0 && IsPrimary() ? Index() + 1 : 0;
}

void table_holder::Put(uint8_t index, TableEntry entry) {
  if (entry.child) {
    entry.child->parent_ = this;
    entry.child->index_ = index;
  }
  entries_[index] = std::move(entry);
}

bool table_holder::MakeRoom(uint8_t index) {
  for (int empty = index; empty >= 0; --empty) {
    if (entries_[empty].stored.IsUsed()) continue;
    for (int i = empty; i < index; ++i) Put(i, Take(i + 1));
    return true;
  }
  for (int empty = index + 1; empty < kTableEntries; ++empty) {
    if (entries_[empty].stored.IsUsed()) continue;
    for (int i = empty; i > index; --i) Put(i, Take(i - 1));
    return true;
  }
  return false;
}

}  // namespace disks
