#include "disks/holders/table_holder.h"

#include <vector>

namespace disks {

table_holder* TableEntry::Table() const {
  return child && child->IsTable() ? static_cast<table_holder*>(child.get()) : nullptr;
}

holder* TableEntry::Partition() const {
  return child && child->IsPartition() ? child.get() : nullptr;
}

table_holder::~table_holder() {
  // Unlisted together first: one at a time, each would search its disk's list.
  std::vector<holder*> doomed{this};
  for (size_t next = 0; next < doomed.size(); ++next) {
    if (!doomed[next]->IsTable()) continue;
    for (const TableEntry& entry : static_cast<table_holder*>(doomed[next])->entries_) {
      if (entry.child) doomed.push_back(entry.child.get());
    }
  }
  UnlistTogether(doomed);

  std::vector<std::unique_ptr<holder>> behind;
  const auto take_tables = [&](table_holder& table) {
    for (TableEntry& entry : table.entries_) {
      if (entry.Table()) behind.push_back(std::move(entry.child));
    }
  };
  take_tables(*this);
  while (!behind.empty()) {
    const std::unique_ptr<holder> table = std::move(behind.back());
    behind.pop_back();
    take_tables(static_cast<table_holder&>(*table));
  }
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
