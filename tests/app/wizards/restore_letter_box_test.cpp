/*
 * Shows the restore wizard's drive letter box on a page of its own and checks which letters it
 * lists and what it writes to the caller's byte. The list depends on the engine's current
 * selection, so a test selects a disk or partition first and shows the page afterwards. Showing
 * the page may already replace the caller's letter; a pick by the user is written through the same
 * pointer. One fixture has a disk with two volumes and plenty of free letters, and the last test a
 * disk that uses them all up.
 */
#include "app/wizards/restore_letter_box.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/disks/da_browser.h"
#include "engine/core/da_api.h"
#include "gui/lists/combo_box.h"
#include "gui/wizard/page_items.h"
#include "page_harness.h"
#include "support/command.h"
#include "support/machine/test_machine.h"

namespace {

using platform::Key;
using support::VolumeType;
using wizards_test::ShownPage;

support::TestUiOptions DaOptions() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }};
}

// The texts of the list, in order.
std::vector<std::string> Entries(UiComboBox& box) {
  std::vector<std::string> entries;
  for (int i = 0; i < box.getNumItems(); ++i) entries.push_back(box.getItemText(i).toUtf8());
  return entries;
}

// Both ends are included: 'E' to 'Z' gives 22 entries.
std::vector<std::string> Letters(char from, char to) {
  std::vector<std::string> letters;
  for (char letter = from; letter <= to; ++letter) letters.push_back(std::string{letter, ':'});
  return letters;
}

// One disk with two FAT16 volumes, C: and D:, there before the application opens the engine.
struct Machine {
  // The engine is initialised before the disk is added, and both come before the application,
  // since Machine is declared ahead of the screen in the fixture.
  Machine() {
    da_api_init();
    machine.AddDisk(64 * kMiB, {{{2048, 32768, 0x06, true}, VolumeType::kFat16},
                                {{34816, 40960, 0x06}, VolumeType::kFat16}});
  }
  support::TestMachine machine;
};

// The second volume is the engine's selection unless a test selects another object.
class LetterBox : public testing::Test {
 protected:
  // Clones the disk and its partitions so that they outlive the iterators. The checks are EXPECT
  // because ASSERT cannot be used in a constructor; if a partition were missing, Select would
  // throw at its at().
  LetterBox() : ui_(DaOptions()) {
    browser_ = CvDaBrowser::create(ui_.app());
    auto disks = browser_->createIterator(nullptr);
    EXPECT_TRUE(disks && disks->isValid());
    disk_ = disks->current()->clone();
    for (auto walk = browser_->createIterator(disk_.get()); walk && walk->isValid(); walk->next()) {
      if (CvDaBrowser::isPartition(*walk->current()))
        partitions_.push_back(walk->current()->clone());
    }
    EXPECT_EQ(partitions_.size(), 2u);
    Select(2);
  }
  ~LetterBox() override { browser_ = nullptr; }
  std::string Hash() { return support::OutputOf({"sha256sum", machine_.machine.Image(0)}); }
  // 0 for the disk, else the partition of that number.
  void Select(size_t object) {
    // The selection is the engine's and not the browser's: it decides what da_api_get tells of the
    // letter, and so what the box offers.
    CvDaBrowser::holderOf(object == 0 ? *disk_ : *partitions_.at(object - 1))->Select();
  }

  // The box keeps the pointer and writes through it, so the byte must outlive the page; the tests
  // declare it before ShownPage for that reason. box_ is the box of the latest page made, and each
  // call replaces it.
  CvWizardPageRecord Page(uint8_t* letter) {
    box_ = new CvRestoreLetterBox(letter);
    auto* item = new CvWizardVerticalItem(nullptr, nullptr, u"Буква диска:");
    item->addSubitem(box_);
    CvWizardPageRecord record;
    record.rootItem = item;
    return record;
  }

  Machine machine_;
  support::TestUi ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
  std::unique_ptr<CvBrowserItem> disk_;
  std::vector<std::unique_ptr<CvBrowserItem>> partitions_;
  CvRestoreLetterBox* box_ = nullptr;
};

TEST_F(LetterBox, OffersTheFreeLettersAndTheOwnOneAndKeepsTheCallersWhenListed) {
  // C: and D: are taken; a partition's own letter is offered all the same, a disk has none.
  std::vector<std::string> free = Letters('E', 'Z');
  // The list runs in order of letters. C and D come before E, so a partition's own letter goes to
  // the front.
  std::vector<std::string> with_c = free, with_d = free;
  with_c.insert(with_c.begin(), "C:");
  with_d.insert(with_d.begin(), "D:");

  // `own` is the letter of the selected object, 0 for the disk; `caller` is the byte before the
  // page is shown and `shown` the byte after it.
  struct Row {
    size_t selected;
    char own;
    char caller;
    char shown;
    const std::vector<std::string>* offered;
  };
  // A listed letter is kept: D: with the caller's F stays F. One that is not listed gives way to
  // the object's own letter: for D: the caller's C, taken by the other volume, becomes D, and so
  // do A and 0. The disk has no own letter, so its C becomes the first free one, E.
  const Row rows[] = {
      {2, 'D', 'F', 'F', &with_d}, {2, 'D', 'D', 'D', &with_d}, {2, 'D', 'C', 'D', &with_d},
      {2, 'D', 'A', 'D', &with_d}, {2, 'D', 0, 'D', &with_d},   {1, 'C', 'D', 'C', &with_c},
      {1, 'C', 'Z', 'Z', &with_c}, {0, 0, 'C', 'E', &free},     {0, 0, 'G', 'G', &free},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.selected << " " << row.caller);
    Select(row.selected);
    // Shows that the selection reached the engine; otherwise the row would test the wrong object.
    ASSERT_EQ(da_api_get(DaId::letter).As<char>(), row.own);
    uint8_t letter = uint8_t(row.caller);
    ShownPage shown(ui_, Page(&letter));
    auto* box = box_->comboBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Entries(*box), *row.offered);
    // No key was pressed: the replacement happens while the page is being shown.
    EXPECT_EQ(letter, row.shown);
    EXPECT_EQ(box->getText(), UiString(std::u16string{char16_t(row.shown), u':'}));
  }
}

TEST_F(LetterBox, APickIsWrittenAndShowingAgainListsEachLetterOnce) {
  const std::string before = Hash();
  uint8_t letter = 'E';
  ShownPage shown(ui_, Page(&letter));
  auto* box = box_->comboBox();
  ASSERT_NE(box, nullptr);
  ui_.Screenshot("restore_letter_box");
  // The list drops down at the click; the user steps to the next letter and takes it.
  ui_.Click(*box);
  // The pane opens through events, so they must be worked off before the keys are sent to it.
  ui_.RunToIdle();
  EXPECT_TRUE(box->isPaneShown());
  ui_.Press(Key::kDown);
  ui_.Press(Key::kEnter);
  ui_.RunToIdle();
  EXPECT_EQ(letter, 'F');
  // D: is selected, so the list reads D:, E:, F: and so on. The caller's E stood at 1, and one
  // step down leads to F at 2.
  EXPECT_EQ(box_->listIndex(), 2);
  // The same entry again is no change.
  EXPECT_FALSE(box_->store(nullptr));

  // 23 entries, the own D: and the 22 free letters. load fills the list anew, and without clearing
  // it first the count would grow with each call.
  const size_t count = box->getNumItems();
  box_->load();
  box_->load();
  EXPECT_EQ(size_t(box->getNumItems()), count);
  EXPECT_EQ(letter, 'F');
  // Looking at letters writes nothing.
  EXPECT_EQ(Hash(), before);
}

// Twenty-four FAT12 volumes, which take every letter from C to Z: three primary and the rest
// logical.
struct FullMachine {
  // An MBR has four entries, so the fourth is an extended partition for the other 21 volumes. With
  // a step of 4096 + 2048 = 6144 sectors the primaries start at 2048, 8192 and 14336 and the
  // extended one at 20480. It spans 21 * 6144 + 2048 = 131072 sectors and ends at 151552, within
  // the disk's 262144. The gap before each logical volume leaves room for its own partition
  // record.
  FullMachine() {
    da_api_init();
    constexpr uint64_t kSize = 4096, kGap = 2048;
    std::vector<support::PartitionContent> partitions;
    uint64_t start = kGap;
    for (int i = 0; i < 3; ++i, start += kSize + kGap) {
      partitions.push_back({{start, kSize, 0x01}, VolumeType::kFat12});
    }
    const uint64_t logicals = 21;
    partitions.push_back({{start, logicals * (kSize + kGap) + kGap, 0x05}});
    for (uint64_t i = 0; i < logicals; ++i) {
      partitions.push_back({{start + kGap + i * (kSize + kGap), kSize, 0x01}, VolumeType::kFat12});
    }
    machine.AddDisk(128 * kMiB, partitions);
  }
  support::TestMachine machine;
};

TEST(LetterBoxWithoutLetters, ListsNothingAndLeavesTheCallersLetter) {
  FullMachine machine;
  support::TestUi ui(DaOptions());
  auto browser = CvDaBrowser::create(ui.app());
  auto disks = browser->createIterator(nullptr);
  ASSERT_TRUE(disks && disks->isValid());
  // Selecting the disk matters: a partition would still offer its own letter, and the list would
  // not be empty.
  CvDaBrowser::holderOf(*disks->current())->Select();
  ASSERT_EQ(da_api_get(DaId::free_letters).As<uint32_t>(), 0u);
  ASSERT_EQ(da_api_get(DaId::letter).As<char>(), 0);

  // K is taken by one of the volumes. With an empty list there is nothing to replace it with, so
  // it has to stay.
  uint8_t letter = 'K';
  auto* box = new CvRestoreLetterBox(&letter);
  auto* item = new CvWizardVerticalItem(nullptr, nullptr, u"Буква диска:");
  item->addSubitem(box);
  CvWizardPageRecord record;
  record.rootItem = item;
  {
    // The inner scope ends the page while the browser and the application are still there; the box
    // is not touched after it.
    ShownPage shown(ui, record);
    ASSERT_NE(box->comboBox(), nullptr);
    EXPECT_EQ(box->comboBox()->getNumItems(), 0);
    EXPECT_EQ(letter, 'K');
    // With no entry to take, store reports no change and must not write a letter.
    EXPECT_FALSE(box->store(nullptr));
    EXPECT_EQ(letter, 'K');
  }
  browser = nullptr;
}

}  // namespace
