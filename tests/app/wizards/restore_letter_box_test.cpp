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

std::vector<std::string> Letters(char from, char to) {
  std::vector<std::string> letters;
  for (char letter = from; letter <= to; ++letter) letters.push_back(std::string{letter, ':'});
  return letters;
}

// One disk with two FAT16 volumes, C: and D:, there before the application opens the engine.
struct Machine {
  Machine() {
    da_api_init();
    machine.AddDisk(64 * kMiB, {{{2048, 32768, 0x06, true}, VolumeType::kFat16},
                                {{34816, 40960, 0x06}, VolumeType::kFat16}});
  }
  support::TestMachine machine;
};

// The second volume is the engine's selection.
class LetterBox : public testing::Test {
 protected:
  LetterBox() : ui_(DaOptions()) {
    browser_ = CvDaBrowser::create(ui_.app());
    auto disks = browser_->createIterator(nullptr);
    EXPECT_TRUE(disks && disks->isValid());
    const std::unique_ptr<CvBrowserItem> disk = disks->current()->clone();
    std::vector<std::unique_ptr<CvBrowserItem>> partitions;
    for (auto walk = browser_->createIterator(disk.get()); walk && walk->isValid(); walk->next()) {
      if (CvDaBrowser::isPartition(*walk->current()))
        partitions.push_back(walk->current()->clone());
    }
    EXPECT_EQ(partitions.size(), 2u);
    CvDaBrowser::holderOf(*partitions.back())->Select();
  }
  ~LetterBox() override { browser_ = nullptr; }
  std::string Hash() { return support::OutputOf({"sha256sum", machine_.machine.Image(0)}); }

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
  CvRestoreLetterBox* box_ = nullptr;
};

TEST_F(LetterBox, OffersTheFreeLettersAndTheOwnOneAndKeepsTheCallersWhenListed) {
  ASSERT_EQ(da_api_get(DaId::letter).As<char>(), 'D');
  std::vector<std::string> offered = {"D:"};
  for (const std::string& letter : Letters('E', 'Z')) offered.push_back(letter);

  struct Row {
    char caller;
    char shown;
  };
  for (const Row row : {Row{'F', 'F'}, Row{'D', 'D'}, Row{'C', 'D'}, Row{'A', 'D'}, Row{0, 'D'}}) {
    SCOPED_TRACE(row.caller);
    uint8_t letter = uint8_t(row.caller);
    ShownPage shown(ui_, Page(&letter));
    auto* box = box_->comboBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Entries(*box), offered);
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
  ui_.RunToIdle();
  EXPECT_TRUE(box->isPaneShown());
  ui_.Press(Key::kDown);
  ui_.Press(Key::kEnter);
  ui_.RunToIdle();
  EXPECT_EQ(letter, 'F');
  EXPECT_EQ(box_->listIndex(), 2);
  // The same entry again is no change.
  EXPECT_FALSE(box_->store(nullptr));

  const size_t count = box->getNumItems();
  box_->load();
  box_->load();
  EXPECT_EQ(size_t(box->getNumItems()), count);
  EXPECT_EQ(letter, 'F');
  // Looking at letters writes nothing.
  EXPECT_EQ(Hash(), before);
}

}  // namespace
