// The subkeys of one key, in whichever kind of list the hive keeps them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "installed/registry/hive_file.h"

namespace hive {

// A view for one operation: it does not notice changes made through another.
class Subkeys {
 public:
  Subkeys(HiveFile& hive, CellOffset key);

  uint32_t size() const { return record_.subkey_count; }
  CellOffset At(uint32_t index) const;
  std::optional<CellOffset> Find(std::u16string_view name) const;
  // The name must be new.
  CellOffset Create(std::u16string_view name);
  // False when there is no such subkey, or when it has subkeys itself.
  bool Delete(std::u16string_view name);

 private:
  struct Entry {
    CellOffset cell;
    uint32_t hash;
  };

  struct List {
    CellOffset cell = kNoCell;
    ListKind kind;
    std::vector<Entry> entries;

    Bytes Serialise() const;
  };

  // An entry of leaves_.
  struct Place {
    size_t leaf;
    size_t entry;
  };

  List ReadList(CellOffset cell) const;
  std::optional<Place> Locate(std::u16string_view name) const;
  Place PlaceFor(std::u16string_view name) const;
  CellOffset AllocateKey(std::u16string_view name);
  void ReplaceLeaf(size_t leaf);
  void DropLeaf(size_t leaf);

  HiveFile& hive_;
  CellOffset key_;
  KeyRecord record_;
  std::optional<List> index_;  // Its entries are the cells of leaves_.
  std::vector<List> leaves_;
};

}  // namespace hive
