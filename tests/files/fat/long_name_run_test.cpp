#include <functional>

#include "files/fat/fat_names.h"
#include "files/fat/long_name_run.h"

namespace fat {
namespace {

using Slots = std::vector<LongNameSlot>;

// A name of three slots, as a folder holds them: its last part first.
const std::u16string kName = u"A long name of three slots, kept.txt";

struct RunCase {
  const char* name;
  std::function<void(Slots&)> change;
  bool names;
};

// The short entry after a run of slots is named by it only where the run is whole and in order.
TEST(LongNameRun, NamesTheEntryAfterItOnlyWhereItIsWhole) {
  const std::optional<ShortName> alias = MakeShortName(u"ALONGN~1.TXT");
  ASSERT_TRUE(alias);
  const RunCase cases[] = {
      {"whole", [](Slots&) {}, true},
      {"after a stray slot", [](Slots& slots) { slots.insert(slots.begin(), slots.back()); }, true},
      {"a slot lost", [](Slots& slots) { slots.erase(slots.begin() + 1); }, false},
      {"out of order", [](Slots& slots) { std::swap(slots[1], slots[2]); }, false},
      {"a slot naming a cluster", [](Slots& slots) { slots[1].cluster = 5; }, false},
      {"made for another name", [](Slots& slots) { ++slots[2].checksum; }, false},
      {"its last part unmarked", [](Slots& slots) { slots[0].order &= ~LongNameSlot::kLastPart; },
       false},
      {"begun again after its first slot",
       [](Slots& slots) { slots.insert(slots.begin() + 1, slots[0]); }, true},
  };
  for (const RunCase& test : cases) {
    Slots slots = MakeLongNameSlots(kName, *alias);
    ASSERT_EQ(slots.size(), 3u);
    test.change(slots);
    LongNameRun run;
    for (const LongNameSlot& slot : slots) run.Take(slot);
    DirEntry entry{};
    entry.name = *alias;
    EXPECT_EQ(run.Names(entry), test.names) << test.name;
    EXPECT_EQ(run.TakeNameOf(entry), test.names ? kName : u"ALONGN~1.TXT") << test.name;
    // The run is over once it has named an entry.
    EXPECT_FALSE(run.Names(entry)) << test.name;
  }
}

}  // namespace
}  // namespace fat
