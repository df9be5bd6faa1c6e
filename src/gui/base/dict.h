// Hash tables whose keys are texts, compared without regard to case. An empty key is fatal.
#pragma once

#include <cstdint>
#include <memory>
#include <ranges>
#include <vector>

#include "gui/base/object.h"
#include "gui/base/string.h"

// 28 bits.
int32_t hashText(const UiString& text);

struct UiDictEntry {
  static constexpr int32_t kNeverUsed = -1;
  static constexpr int32_t kRemoved = -2;

  UiString key;  // as it was first spelled
  std::shared_ptr<void> data;
  int32_t hash = kNeverUsed;
  bool mark = false;  // a marked entry is replaced only by a marked one

  bool used() const { return hash >= 0; }
};

class UiDict : public UiObject {
  UI_CLASS(UiDict);

 public:
  // Each returns the data that the key has afterwards. `insert` leaves an existing entry alone.
  void* insert(const UiString& key, std::shared_ptr<void> data, bool mark = false);
  void* replace(const UiString& key, std::shared_ptr<void> data, bool mark = false);
  void remove(const UiString& key);
  // Null when the key is absent.
  void* find(const UiString& key) const;
  void clear();

  int size() const { return used_count_; }
  // In the table's order, which is not that of insertion.
  auto entries() const { return slots_ | std::views::filter(&UiDictEntry::used); }

  // The keys only: loaded entries have no data.
  void save(UiStream& stream) const override;
  void load(UiStream& stream) override;

 private:
  static constexpr size_t kFewestSlots = 4;

  // The slot that holds `key`, or else the one that should take it.
  size_t slotFor(const UiString& key, int32_t hash) const;
  void* store(const UiString& key, std::shared_ptr<void> data, bool mark, bool overwrite);
  // Leaves the table between a quarter and a half full.
  void resize();

  std::vector<UiDictEntry> slots_{kFewestSlots};  // a power of two, and never all used
  int used_count_ = 0;
};

class UiStringDict : public UiDict {
  UI_CLASS(UiStringDict);

 public:
  const UiString* insert(const UiString& key, const UiString& text, bool mark = false) {
    return static_cast<UiString*>(UiDict::insert(key, std::make_shared<UiString>(text), mark));
  }
  const UiString* replace(const UiString& key, const UiString& text, bool mark = false) {
    return static_cast<UiString*>(UiDict::replace(key, std::make_shared<UiString>(text), mark));
  }
  const UiString* find(const UiString& key) const {
    return static_cast<UiString*>(UiDict::find(key));
  }
};
