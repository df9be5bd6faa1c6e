#include "app/wizards/add_disk_wizard.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

#include "app/disks/da_graph_view.h"
#include "app/disks/da_lists.h"
#include "app/disks/resizer.h"
#include "app/disks/size_spinners.h"
#include "engine/core/da_api.h"
#include "gui/application/progress_dialog.h"
#include "gui/application/status_record.h"
#include "gui/dialogs/dialog_hooks.h"
#include "gui/lists/text_field.h"
#include "gui/richtext/text_view.h"
#include "gui/wizard/wizard_button.h"
#include "mover_fixture.h"
#include "support/disk_images.h"

namespace {

using platform::Key;
using support::PartitionEntry;
using support::VolumeType;
using wizards_test::MoverFixture;

std::string VolumeLabel(const support::Path& disk, const support::PartitionEntry& entry) {
  const support::Path volume = disk.string() + ".volume";
  support::ExtractPartition(disk, entry, volume);
  std::string label = support::OutputOf({"fatlabel", volume.string()});
  while (!label.empty() && (label.back() == '\n' || label.back() == ' ')) label.pop_back();
  return label;
}

class AddDiskWizardTest : public MoverFixture {
 protected:
  void SetUp() override {
    machine_.AddDisk(
        64 * kMiB,
        {{{2048, 98304, 0x06}, VolumeType::kFat16, support::FileTree{{"a.txt", Bytes(12, 0x41)}}}});
  }
  void Start() { StartWizard<CvAddDiskWizard>(); }
  CvDaDiskList& DiskList() {
    auto* list = wizards_test::FindIn<CvDaDiskList>(wizard_.get());
    EXPECT_NE(list, nullptr);
    return *list;
  }
  // A click on the disk's row of the list, or on its block of the map.
  template <class View>
  void ClickDisk(size_t index) {
    auto* view = wizards_test::FindIn<View>(wizard_.get());
    ASSERT_NE(view, nullptr);
    const auto disk = wizards_test::DiskItem(DiskList().daBrowser(), index);
    ASSERT_TRUE(disk);
    CvTerminal* node = view->nodeOfItem(disk.get());
    ASSERT_NE(node, nullptr);
    ui_->Click(*view, node->toWindow({node->getWidth() / 2, node->getHeight() / 2}));
    Settle();
  }
  // On the page that offers another partition: none, and on to the summary.
  void OnToTheSummaryWithNoOther() {
    ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_NEW_PARTITION);
    if (static_cast<CvAddDiskWizard&>(*wizard_).createFlag()) ToggleCheck();
    Next();
    ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_SUMMARY);
  }
  // Proceed on the summary: the run says the disk was added, which holds one logical FAT32 drive,
  // as the type page proposes, in an extended partition. Answers that drive.
  PartitionEntry ProceedToOneLogicalDrive() {
    std::string closing;
    AnswerBox(&closing);
    Next();
    EXPECT_EQ(closing, "Новый диск успешно добавлен.");
    const support::Path& disk = machine_.Image(1);
    const auto table = support::ReadPartitionTable(disk);
    if (table.size() != 2) {
      ADD_FAILURE() << testing::PrintToString(table);
      return {};
    }
    EXPECT_EQ(table[0].type, 0x05);
    EXPECT_EQ(table[1].type, 0x0B);
    EXPECT_TRUE(support::SfdiskIsClean(disk));
    EXPECT_TRUE(support::PartitionHolds(disk, table[1], VolumeType::kFat32, {}));
    return table[1];
  }
};

TEST_F(AddDiskWizardTest, PartitionsAndFormatsAnEmptyDisk) {
  machine_.AddBlankDisk(128 * kMiB);
  const std::string first = DiskHash(0);
  Start();
  Shot("add_disk_welcome");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET);
  Shot("add_disk_target");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_NEW_PARTITION);
  Shot("add_disk_new_partition");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_FREE_SPACE);
  Shot("add_disk_free_space");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_FILE_SYSTEM);
  Shot("add_disk_file_system");
  // The greyed file systems are named below the choices with the reason.
  EXPECT_THAT(wizards_test::AllTextIn(wizard_.get()),
              testing::HasSubstr(
                  "Эти файловые системы Corvane Stelvarin не создает: XFS, JFS, Linux Reiser4."));
  {
    // Its line is laid out as every reason line: the icon at its own width, the text right beside
    // it and as wide as the rest of the row.
    CvTextView* why = nullptr;
    for (CvTextView* view : wizards_test::AllIn<CvTextView>(wizard_.get())) {
      if (UiString(view->textLayout().wholeText()).toUtf8().starts_with("Эти файловые")) why = view;
    }
    ASSERT_NE(why, nullptr);
    const UiWindow* icon = why->getPrev();
    ASSERT_NE(icon, nullptr);
    const UiRectangle icon_at = icon->bounds();
    const UiRectangle text_at = why->bounds();
    EXPECT_LE(icon_at.w, 40) << icon_at.x << " " << text_at.x;
    EXPECT_GE(text_at.x, icon_at.x + icon_at.w);
    EXPECT_LE(text_at.x, icon_at.x + icon_at.w + 8);
    EXPECT_GE(text_at.x + text_at.w, why->getParent()->bounds().w - 8);
  }
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_PARTITION_TYPE);
  Shot("add_disk_type");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_SIZE);
  Shot("add_disk_size");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_LABEL);
  Shot("add_disk_label");
  TypeIntoField(u"DATA");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_NEW_PARTITION);
  Shot("add_disk_new_partition_again");
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_SUMMARY);
  Shot("add_disk_summary");
  const PartitionEntry drive = ProceedToOneLogicalDrive();
  EXPECT_EQ(VolumeLabel(machine_.Image(1), drive), "DATA");
  // The free region begins at the second track, but a logical partition's table goes to a
  // cylinder's start: the extended partition and its first table begin at the second cylinder,
  // the drive one track later.
  const auto table = support::ReadPartitionTable(machine_.Image(1));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].start, 16065u);
  EXPECT_EQ(drive.start, 16065u + 63u);
  EXPECT_EQ(DiskHash(0), first);
}

// The second pass of the loop takes the free region that the first one left, which its free-space
// page chose: two partitions, one behind the other.
TEST_F(AddDiskWizardTest, TheSecondPartitionGoesIntoTheFreeRegionThatTheFirstLeft) {
  machine_.AddBlankDisk(128 * kMiB);
  Start();
  Next();
  Next();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_NEW_PARTITION);
    for (int step = 0; step < 4; ++step) Next();
    ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_SIZE);
    if (pass == 0) {
      FocusField(1);
      Press(Key::kEnd);
      for (int key = 0; key < 12; ++key) Press(Key::kBackspace);
      ui_->Type(u"40");
      // Away from the field, which takes the size and would keep Enter.
      Press(Key::kTab);
      Shot("add_disk_first_of_two");
      ui_->Click(*wizard_->nextButton());
      Settle();
    } else {
      Next();
    }
    ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_LABEL);
    Next();
  }
  ASSERT_NO_FATAL_FAILURE(OnToTheSummaryWithNoOther());
  std::string closing;
  AnswerBox(&closing);
  Next();
  EXPECT_EQ(closing, "Новый диск успешно добавлен.");
  const support::Path& disk = machine_.Image(1);
  EXPECT_TRUE(support::SfdiskIsClean(disk));
  auto table = support::ReadPartitionTable(disk);
  std::erase_if(table, [](const PartitionEntry& entry) { return entry.type == 0x05; });
  std::ranges::sort(table, {}, &PartitionEntry::start);
  ASSERT_EQ(table.size(), 2u) << testing::PrintToString(table);
  // The first of the 40 MB typed, in whole cylinders with its table's track; the second from the
  // cylinder after it to the disk's last whole one.
  constexpr uint32_t kCylinder = 255 * 63;
  SCOPED_TRACE(testing::PrintToString(table));
  EXPECT_EQ(table[0].size + 63, 6 * kCylinder);
  EXPECT_EQ(table[1].start, table[0].start + table[0].size + 63);
  EXPECT_EQ(table[1].start + table[1].size, 128 * kMiB / 512 / kCylinder * kCylinder);
  for (const PartitionEntry& entry : table) {
    EXPECT_TRUE(support::PartitionHolds(disk, entry, VolumeType::kFat32, {}));
  }
}

}  // namespace

namespace {

// A wizard run before, such as the clone, ends its verb with a record that asks for no busy
// dialog, and closes the computer: opening it again takes long, and its busy dialog goes once the
// computer is open, not staying empty over the disks page.
TEST_F(AddDiskWizardTest, TheBusyDialogOfOpeningTheComputerAgainGoesOnceItIsOpen) {
  machine_.AddBlankDisk(32 * kMiB);
  OpenUi(true);
  // As in the program, whose main window runs.
  app().setRunning(true);
  app().closeComputer({});
  app().notify({.flags = StatusRecord::kQuiet | StatusRecord::kNoDialog});
  WizardFixture::Start(std::make_unique<CvAddDiskWizard>(ui_->shell()));
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET);
  const auto dialogs = wizards_test::AllIn<CvProgressDialog>(ui_->app()->getRootWindow());
  EXPECT_TRUE(std::ranges::none_of(dialogs, [](UiWindow* dialog) { return dialog->shown(); }));
}

TEST_F(AddDiskWizardTest, AMachineWithOneDiskStaysOnTheWelcomePage) {
  Start();
  std::string text;
  AnswerBox(&text);
  Next();
  EXPECT_THAT(text, testing::HasSubstr("Найден только один жесткий диск"));
  EXPECT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_WELCOME);
}

// The size page's bar, as the user reads it: the three fields in bytes, and which columns of the
// bar are hatched free space. The picture is compared with where the fields put the partition.
class AddDiskSizeBar : public AddDiskWizardTest {
 protected:
  struct Fields {
    double before = 0, size = 0, after = 0;
    double total() const { return before + size + after; }
  };

  void OpenSizePage() {
    machine_.AddBlankDisk(128 * kMiB);
    Start();
    for (int page = 0; page < 6; ++page) Next();
    ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_SIZE);
    const auto bars = wizards_test::AllIn<CvDaResizer>(wizard_.get());
    ASSERT_EQ(bars.size(), 1u);
    bar_ = bars.front();
  }

  // "7,813 Мб" and the like, in bytes.
  static double Bytes(const CvSpinnerDA& spinner) {
    std::string text = spinner.getField()->getText().toUtf8();
    std::erase(text, ' ');
    for (size_t at; (at = text.find("\u00A0")) != std::string::npos;) text.erase(at, 2);
    std::ranges::replace(text, ',', '.');
    size_t digits = 0;
    const double number = std::stod(text, &digits);
    const std::string unit = text.substr(digits);
    for (const auto& [name, scale] : {std::pair{"байт", 1.0}, std::pair{"Кб", 1024.0},
                                      std::pair{"Мб", 1048576.0}, std::pair{"Гб", 1073741824.0}}) {
      if (unit == name) return number * scale;
    }
    ADD_FAILURE() << "no unit in " << text;
    return 0;
  }
  Fields Read() {
    Fields fields;
    for (CvSpinnerDA* spinner : wizards_test::AllIn<CvSpinnerDA>(wizard_.get())) {
      if (dynamic_cast<CvSpinnerDAFreeBefore*>(spinner)) {
        fields.before = Bytes(*spinner);
      } else if (dynamic_cast<CvSpinnerDAFreeAfter*>(spinner)) {
        fields.after = Bytes(*spinner);
      } else if (spinner->setProperty() == DaId::size) {
        fields.size = Bytes(*spinner);
      }
    }
    return fields;
  }

  // Each column of the bar: whether it shows the grey checks of free space from a quarter to three
  // quarters of its height, where a block's face and text never make them.
  std::vector<bool> Hatched() {
    const platform::Picture screen = ui_->Capture();
    const UiPoint origin = bar_->translateToRoot({0, 0});
    const int height = bar_->getHeight();
    std::vector<bool> columns(size_t(bar_->getWidth()), false);
    for (int x = 0; x + 2 < bar_->getWidth(); ++x) {
      bool checks = true;
      for (int y = height / 4; checks && y < 3 * height / 4; ++y) {
        const auto at = [&](int dx, int dy) {
          return screen.At(origin.x + x + dx, origin.y + y + dy);
        };
        checks = at(0, 0) != at(1, 0) && at(0, 0) == at(2, 0) && at(0, 0) != at(0, 1);
      }
      columns[size_t(x)] = checks;
    }
    return columns;
  }
  // The column of a point of the free region, `share` of the way along: the bar keeps a margin
  // and a handle at either end.
  int ColumnAt(double share) const {
    const int inset = CvFollowBox::kMargin + CvFollowBox::kHandleWidth;
    return inset + int(share * (bar_->getWidth() - 2 * inset));
  }
  // The partition's columns are its block, those around it free space, as far as the fields say.
  void ExpectTheBarShows(const Fields& fields, const std::vector<bool>& hatched) {
    const double total = fields.total();
    const int start = ColumnAt(fields.before / total);
    const int end = ColumnAt((fields.before + fields.size) / total);
    // Alignment and rounding move an edge by a few columns; the handles take 6 more.
    constexpr int kSlack = 10;
    for (int x = start + kSlack; x < end - kSlack; ++x) {
      ASSERT_FALSE(hatched[size_t(x)])
          << "column " << x << " of the partition " << start << "-" << end;
    }
    for (const auto& [from, to] : {std::pair{ColumnAt(0), start}, std::pair{end, ColumnAt(1)}}) {
      for (int x = from + kSlack; x < to - kSlack; ++x) {
        ASSERT_TRUE(hatched[size_t(x)]) << "column " << x << " of free space " << from << "-" << to;
      }
    }
  }
  GrPoint InBar(int x) const {
    const UiPoint point = bar_->translateToRoot({x, bar_->getHeight() / 2});
    return {point.x, point.y};
  }
  // The bytes that `columns` of the bar stand for on a disk of `total` bytes.
  double BytesIn(int columns, double total) const {
    return double(columns) / (bar_->getWidth() - 2 * (CvFollowBox::kMargin + 6)) * total;
  }
  // Drags the bar from column `from` by `by` columns and reads the fields where the drag left them.
  Fields DragBy(int from, int by, const char* shot) {
    ui_->Drag(InBar(from), InBar(from + by));
    Settle();
    const Fields fields = Read();
    Shot(shot);
    return fields;
  }

  CvDaResizer* bar_ = nullptr;
};

// The bar drew hatching and an empty box at every size: it now draws the partition where the
// fields put it, follows a size typed in, and a drag of the block moves the partition and one of
// its end's handle resizes it, which the fields then show.
TEST_F(AddDiskSizeBar, DrawsThePartitionWhereItsFieldsPutItAndADragMovesIt) {
  OpenSizePage();
  const Fields whole = Read();
  ASSERT_GT(whole.size, 100.0 * kMiB);
  const std::vector<bool> at_whole = Hatched();
  ExpectTheBarShows(whole, at_whole);
  Shot("add_disk_bar_whole");

  FocusField(1);
  Press(Key::kEnd);
  for (int key = 0; key < 12; ++key) Press(Key::kBackspace);
  ui_->Type(u"40");
  Press(Key::kTab);
  const Fields small = Read();
  // 40 MB, in whole cylinders.
  EXPECT_NEAR(small.size, 40.0 * kMiB, 8.0 * kMiB);
  EXPECT_NEAR(small.before, whole.before, 1.0);
  const std::vector<bool> at_small = Hatched();
  ExpectTheBarShows(small, at_small);
  Shot("add_disk_bar_small");
  // Where the partition's end was, the block gave way to free space.
  const int small_end = ColumnAt((small.before + small.size) / small.total());
  const int whole_end = ColumnAt((whole.before + whole.size) / whole.total());
  for (int x = small_end + 10; x < whole_end - 10; ++x) {
    ASSERT_FALSE(at_whole[size_t(x)]) << x;
    ASSERT_TRUE(at_small[size_t(x)]) << x;
  }

  // The block dragged to the right by a third of the bar.
  const int from = (ColumnAt(small.before / small.total()) + small_end) / 2;
  const int by = bar_->getWidth() / 3;
  const Fields moved = DragBy(from, by, "add_disk_bar_dragged");
  EXPECT_EQ(moved.size, small.size);
  const double step = BytesIn(by, small.total());
  EXPECT_NEAR(moved.before, small.before + step, 8.0 * kMiB);
  EXPECT_NEAR(moved.after, small.after - step, 8.0 * kMiB);
  const std::vector<bool> at_moved = Hatched();
  ExpectTheBarShows(moved, at_moved);
  // Where the block began, free space now.
  const int moved_start = ColumnAt(moved.before / moved.total());
  for (int x = ColumnAt(small.before / small.total()) + 10; x < moved_start - 10; ++x) {
    ASSERT_FALSE(at_small[size_t(x)]) << x;
    ASSERT_TRUE(at_moved[size_t(x)]) << x;
  }

  // The end's handle dragged to the right by a sixth: the start stays, the size grows.
  const int end_handle = ColumnAt((moved.before + moved.size) / moved.total()) + 2;
  const int longer = bar_->getWidth() / 6;
  ui_->MoveTo(InBar(end_handle).x, InBar(end_handle).y);
  const Fields resized = DragBy(end_handle, longer, "add_disk_bar_resized");
  EXPECT_EQ(resized.before, moved.before);
  const double grown = BytesIn(longer, small.total());
  EXPECT_NEAR(resized.size, moved.size + grown, 8.0 * kMiB);
  EXPECT_NEAR(resized.after, moved.after - grown, 8.0 * kMiB);
  ExpectTheBarShows(resized, Hatched());

  // Next queues the partition where the drags put it.
  ui_->Click(*wizard_->nextButton());
  Settle();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_LABEL);
  EXPECT_NEAR(double(da_api_get(DaId::full_begin).Number()) * 512, resized.before + 63 * 512,
              1.0 * kMiB);
  EXPECT_NEAR(double(da_api_get(DaId::full_size).Number()) * 512, resized.size, 1.0 * kMiB);
}

// The free space before the partition, typed and left by Return or by Tab: the field shows the
// next cylinder's boundary up, as the page says, whichever key left it, and the partition is made
// there; the summary says the size made.
struct GapCase {
  int mib;
  platform::Key key;
};
void PrintTo(const GapCase& gap, std::ostream* out) {
  *out << gap.mib << (gap.key == Key::kEnter ? " Return" : " Tab");
}

class AddDiskGapField : public AddDiskSizeBar, public testing::WithParamInterface<GapCase> {
 protected:
  // The page's field of the free space before, or with `size` of the partition's size.
  CvSpinnerDA* Field(bool size) {
    for (CvSpinnerDA* spinner : wizards_test::AllIn<CvSpinnerDA>(wizard_.get())) {
      const bool before = dynamic_cast<CvSpinnerDAFreeBefore*>(spinner) != nullptr;
      if (size ? spinner->setProperty() == DaId::size : before) return spinner;
    }
    return nullptr;
  }
  void Enter(CvSpinnerDA& field, std::u16string_view text, Key key) {
    FocusOn(field.getField());
    ASSERT_EQ(Focused(), field.getField());
    Press(Key::kEnd);
    for (int key = 0; key < 12; ++key) Press(Key::kBackspace);
    ui_->Type(text);
    Press(key);
    Settle();
  }
};

TEST_P(AddDiskGapField, GoesUpToTheNextCylinderWhicheverKeyLeavesIt) {
  constexpr uint64_t kCylinder = 255 * 63;
  constexpr uint64_t kFreeBegin = 63;  // the free region begins at the second track
  const GapCase gap = GetParam();
  OpenSizePage();
  CvSpinnerDA* size = Field(true);
  CvSpinnerDA* before = Field(false);
  ASSERT_NE(size, nullptr);
  ASSERT_NE(before, nullptr);
  Enter(*size, u"20", Key::kTab);
  const std::string digits = std::to_string(gap.mib);
  const std::u16string typed(digits.begin(), digits.end());
  Enter(*before, typed, gap.key);
  Shot("add_disk_gap_" + std::to_string(gap.mib) + (gap.key == Key::kEnter ? "_return" : "_tab"));
  // The smallest boundary that leaves at least the gap typed.
  const uint64_t asked = kFreeBegin + uint64_t(gap.mib) * kMiB / 512;
  const uint64_t boundary = (asked + kCylinder - 1) / kCylinder * kCylinder;
  const double shown = Read().before;
  EXPECT_NEAR(shown, double(boundary - kFreeBegin) * 512, 0.01 * kMiB);
  EXPECT_GE(shown, double(gap.mib) * kMiB - 0.01 * kMiB);
  // Leaving the field once more changes nothing.
  Press(Key::kTab);
  Settle();
  EXPECT_EQ(Read().before, shown);
  const double size_shown = Read().size;

  ui_->Click(*wizard_->nextButton());
  Settle();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_LABEL);
  Next();
  ASSERT_NO_FATAL_FAILURE(OnToTheSummaryWithNoOther());
  const std::string summary = wizards_test::AllTextIn(wizard_.get());
  const PartitionEntry drive = ProceedToOneLogicalDrive();
  // sfdisk's table: the extended partition and its table at the boundary, the drive a track on.
  const auto table = support::ReadPartitionTable(machine_.Image(1));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].start, boundary);
  EXPECT_EQ(drive.start, boundary + 63);
  // The size field counts the drive's table track with it; the summary says the drive's own.
  EXPECT_NEAR(double(drive.size + 63) * 512, size_shown, 0.01 * kMiB);
  const std::string made = UiString(DaProcessor::FormatSize(double(drive.size) * 512)).toUtf8();
  EXPECT_THAT(summary, testing::HasSubstr("Размер:\t" + made)) << summary;
}

INSTANTIATE_TEST_SUITE_P(TypedAndLeft, AddDiskGapField,
                         testing::Values(GapCase{20, Key::kEnter}, GapCase{20, Key::kTab},
                                         GapCase{50, Key::kEnter}, GapCase{50, Key::kTab},
                                         GapCase{80, Key::kEnter}, GapCase{80, Key::kTab}),
                         [](const testing::TestParamInfo<GapCase>& info) {
                           return std::to_string(info.param.mib) +
                                  (info.param.key == Key::kEnter ? "Return" : "Tab");
                         });

class AddDiskWithoutDisks : public MoverFixture {};

// The computer check says so, in the program's box; a second box, which nobody answers here,
// would fail the test.
TEST_F(AddDiskWithoutDisks, AMachineWithoutDisksSaysSoOnceAndStaysOnTheWelcomePage) {
  cvInstallDialogHooks();
  StartWizard<CvAddDiskWizard>();
  std::string text;
  AnswerBox(&text);
  Next();
  EXPECT_THAT(text, testing::HasSubstr("Не найдено ни одного жесткого диска"));
  EXPECT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_WELCOME);
}

// A disk that can only be read takes nothing. The target page greys its row and says why as it
// opens, before any Next; neither the keys nor a click make it the target.
TEST_F(AddDiskWizardTest, ADiskThatCanOnlyBeReadIsGreyedOnTheTargetPageWithTheReason) {
  machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x83}, VolumeType::kExt2, {}}},
                   support::TestMachine::Access::kReadOnly);
  const std::string second = DiskHash(1);
  Start();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET);
  Shot("add_disk_read_only");
  CvDaBrowser& disks = DiskList().daBrowser();
  EXPECT_TRUE(disks.isEnabled(*wizards_test::DiskItem(disks, 0)));
  ClickDisk<CvDaDiskList>(1);
  ClickDisk<CvDaGraphView>(1);
  ExpectReadOnlyPassedOver(disks, 1, 0, 1);
  // Still the writable disk, whose partitions the next page asks about.
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET_PARTITIONS);
  Press(Key::kEscape);
  EXPECT_EQ(DiskHash(1), second);
}

class AddDiskOntoReadOnlyDisks : public AddDiskWizardTest {
 protected:
  void SetUp() override {}
};

// With no disk to write, the page says so of each at once, proposes none, and Next stays off:
// Enter does nothing, and no box is left to say it.
TEST_F(AddDiskOntoReadOnlyDisks, NoWritableDiskIsProposedAndNextStaysOffWithTheReasons) {
  for (int disk = 0; disk < 2; ++disk) {
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16, {}}},
                     support::TestMachine::Access::kReadOnly);
  }
  Start();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET);
  Shot("add_disk_nothing_writable");
  EXPECT_EQ(wizards_test::ShownReasons(*wizard_),
            wizards_test::ReadOnlyReason(1) + "\n" + wizards_test::ReadOnlyReason(2));
  ExpectNoDiskProposed(DiskList().daBrowser());
  ClickDisk<CvDaDiskList>(0);
  ExpectNoDiskProposed(DiskList().daBrowser());
  EXPECT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET);
}

TEST_F(AddDiskWizardTest, DeletingTheOldPartitionsWaitsForProceedAndCancelKeepsEveryDisk) {
  machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x83}, VolumeType::kExt2, {}}});
  const std::string first = DiskHash(0);
  const std::string second = DiskHash(1);
  Start();
  Next();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET_PARTITIONS);
  Shot("add_disk_target_partitions");
  // Keeping them is no way on.
  EXPECT_FALSE(wizard_->nextButton()->isEnabled());
  ChooseRadio(0);
  ASSERT_EQ(static_cast<CvAddDiskWizard&>(*wizard_).deleteChoice(), 1);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_NEW_PARTITION);
  // Back undoes the deletion, and Next queues it once again.
  Back();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET_PARTITIONS);
  Next();
  // One partition, then no more.
  for (int step = 0; step < 6; ++step) Next();
  ASSERT_NO_FATAL_FAILURE(OnToTheSummaryWithNoOther());
  Shot("add_disk_summary");
  // It makes partitions, and moves no data.
  const std::string said = wizards_test::AllTextIn(wizard_.get());
  EXPECT_THAT(said, testing::HasSubstr("Corvane Stelvarin готов к установке нового диска."));
  EXPECT_THAT(said, testing::Not(testing::HasSubstr("переносу данных")));
  // The deletion, once, and the new partition.
  EXPECT_EQ(wizards_test::PendingOperations(), (std::vector<DaId>{DaId::clear_disk, DaId::create}));
  Press(Key::kEscape);
  EXPECT_FALSE(wizard_->shown());
  wizard_->destroy();
  wizard_.reset();
  EXPECT_EQ(DiskHash(0), first);
  EXPECT_EQ(DiskHash(1), second);
}

}  // namespace

namespace {

// A look for the Keepvault, as the Keepvault wizard and the backup's places make, walks the holders
// of the computer open then; the next wizard opens the computer again under another handle, and its
// walks of the holders must still find them. Here the disk's only partition is that logical
// Keepvault, deleted with the rest: the free disk is offered for a new partition, which the run
// makes.
TEST_F(AddDiskWizardTest, AfterALookForTheKeepvaultTheDeletedDiskTakesANewPartition) {
  machine_.AddDisk(128 * kMiB,
                   {{{2048, 260096, 0x05}},
                    {{4096, 131072, 0xBC}, VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}});
  const std::string first = DiskHash(0);
  StartAfterALookForTheKeepvault<CvAddDiskWizard>();
  auto& wizard = static_cast<CvAddDiskWizard&>(*wizard_);
  Next();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET_PARTITIONS);
  ChooseRadio(0);
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_NEW_PARTITION);
  Shot("add_disk_keepvault_deleted");
  ASSERT_TRUE(wizard.creatableSpace());
  ASSERT_TRUE(wizard.createFlag());
  for (int step = 0; step < 6; ++step) Next();
  ASSERT_NO_FATAL_FAILURE(OnToTheSummaryWithNoOther());
  EXPECT_EQ(wizards_test::PendingOperations(), (std::vector<DaId>{DaId::clear_disk, DaId::create}));
  ProceedToOneLogicalDrive();
  EXPECT_EQ(DiskHash(0), first);
}

TEST_F(AddDiskWizardTest, ADiskWithDataButNoPartitionTableIsNeverTakenForEmpty) {
  machine_.AddBlankDisk(64 * kMiB);
  {
    // Data from sector 0 on, without the table's signature.
    Bytes data = support::RandomContent(1 * kMiB, 9);
    data[510] = 0;
    std::fstream image(machine_.Image(1), std::ios::in | std::ios::out | std::ios::binary);
    image.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  const std::string second = DiskHash(1);
  Start();
  Next();
  ASSERT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET);
  Next();
  EXPECT_EQ(wizard_->getCurrent(), CvAddDiskWizard::STEP_TARGET_PARTITIONS);
  Press(Key::kEscape);
  wizard_->destroy();
  wizard_.reset();
  EXPECT_EQ(DiskHash(1), second);
}

}  // namespace

namespace {

// A sector of the new disk that cannot be written, passed over at the question about it: the
// partition table, the new FAT32 volume's boot sector, its first table sector and a sector further
// into the volume, where Skip all passes over the rest; or its partition table, which cannot be
// read, passed over at the disk application's question, as the wizard asks only about writes. The
// run ends with errors that name the sector, never with the new disk told as added, nor with the
// box of a disk fault and the power-off.
struct FailedSector {
  const char* name;
  uint64_t sector;
  bool skip_all = false;  // else Skip
  bool read = false;      // else a write
};

std::ostream& operator<<(std::ostream& stream, const FailedSector& sector) {
  return stream << sector.name;
}

class AddDiskFailedSector : public AddDiskWizardTest,
                            public testing::WithParamInterface<FailedSector> {};

TEST_P(AddDiskFailedSector, EndsWithErrorsThatNameTheSkippedSector) {
  const FailedSector& fault = GetParam();
  support::TestMachine::Device& target = machine_.AddBlankDisk(128 * kMiB);
  const std::string first = DiskHash(0);
  Start();
  // One logical FAT32 drive over the whole disk, as the pages propose.
  for (int step = 0; step < 8; ++step) Next();
  ASSERT_NO_FATAL_FAILURE(OnToTheSummaryWithNoOther());
  target.FailSectors(
      fault.read ? platform::memory::Transfers::kReads : platform::memory::Transfers::kWrites,
      fault.sector);
  std::vector<uint32_t> buttons;
  const std::vector<std::string> boxes = EnterAnsweringBoxes(
      [&](const std::string& text) {
        if (text.find("Ошибка при") == std::string::npos) return Key::kEnter;
        // From Retry to Skip, or on to Skip all.
        ui_->Press(Key::kTab);
        if (fault.skip_all) ui_->Press(Key::kTab);
        return Key::kSpace;
      },
      std::string("add_disk_failed_") + fault.name + "_", &buttons);
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  const std::string sector = wizards_test::SectorText(fault.sector);
  EXPECT_THAT(boxes[0], testing::HasSubstr(
                            fault.read ? "Ошибка при чтении сектора " + sector + " на диске 2"
                                       : "Ошибка при записи в сектор " + sector + " нового диска"));
  EXPECT_EQ(buttons[0], MessageBoxRequest::kRetry | MessageBoxRequest::kSkip |
                            MessageBoxRequest::kSkipAll | MessageBoxRequest::kCancel);
  EXPECT_THAT(boxes[1], testing::HasSubstr("Операция завершена с ошибками."));
  EXPECT_THAT(boxes[1],
              testing::HasSubstr(std::string(fault.read ? "которые не удалось прочитать: "
                                                        : "в которые не удалось записать: ") +
                                 sector + " на диске 2"));
  if (fault.skip_all) {
    EXPECT_THAT(boxes[1], testing::HasSubstr("все следующие сбойные секторы диска 2"));
  }
  EXPECT_EQ(powered_off, 0);
  EXPECT_EQ(DiskHash(0), first);
}

INSTANTIATE_TEST_SUITE_P(PartitionTableAndVolume, AddDiskFailedSector,
                         testing::Values(FailedSector{"PartitionTable", 0},
                                         FailedSector{"BootSector", 16128},
                                         FailedSector{"FirstTableSector", 16160},
                                         FailedSector{"FurtherInSkipAll", 17000, true},
                                         FailedSector{"UnreadPartitionTable", 0, false, true}),
                         testing::PrintToStringParamName());

}  // namespace
