/*
 * Puts disks on a test machine, opens a partition table and a disk list over them and checks what
 * the user would see: columns, cell texts, header widths and the order of sorting. The engine is
 * initialised first, then the disks are added, then the UI and the browser start, and only then is
 * a list made in the UI's shell. Lists fill their rows as events run, so tests go to idle before
 * reading them. Expected values come from the partition layout given to the machine or from
 * running blkid on its image.
 */
#include "app/disks/da_lists.h"

#include <gmock/gmock.h>

#include "gui/browser/column_header.h"
#include "gui/toolkit/font.h"
#include "operations/model/factories.h"
#include "operations/model/object_texts.h"
#include "operations/model/regions.h"
#include "support/command.h"
#include "support/machine/disk_views.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"

namespace {

using support::VolumeType;
using testing::ElementsAre;

// The factory is called by TestUi while it starts, so the UI runs the disk application itself,
// wrapped for tests, and the browser can be created from it.
support::TestUiOptions DaOptions() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }};
}

class DaListsTest : public testing::Test {
 protected:
  // The engine must be initialised and the disks added before this call. The browser comes second
  // because it is created from the running application.
  void Start() {
    ui_ = std::make_unique<support::TestUi>(DaOptions());
    browser_ = CvDaBrowser::create(ui_->app());
  }
  // The browser reference goes before the UI whose application it was created from. Written out,
  // this order does not hang on the order of the fields.
  ~DaListsTest() override {
    browser_ = nullptr;
    ui_.reset();
  }
  // Over a disk of FAT16 volumes: the active partition, another primary and a logical one in an
  // extended partition.
  void StartWithPrimariesAndALogical() {
    da_api_init();
    // Each entry gives start, sector count and type. The second primary starts where the first
    // ends (2048 + 32768 = 34816). The extended partition covers 67584 to 112640, and the logical
    // one inside it ends at 102400. The disk has 131072 sectors, so room stays free behind both,
    // which gives the tests a row without a letter.
    machine_.AddDisk(64 * kMiB, {{{2048, 32768, 0x06, true}, VolumeType::kFat16},
                                 {{34816, 32768, 0x06}, VolumeType::kFat16},
                                 {{67584, 45056, 0x05}},
                                 {{69632, 32768, 0x06}, VolumeType::kFat16}});
    Start();
  }
  template <class List>
  List* Make(uint32_t options) {
    // The list becomes a child of the shell and is not deleted here. A second call adds another
    // list to the same shell, so two lists can be compared side by side.
    auto* list = new List(ui_->shell(), browser_, LAYOUT_FILL | options);
    ui_->Show();
    return list;
  }
  // Gives the rows group by group, in the order of the children, which is what the sorting test
  // reads after a sort. Children that are no items are left out, and a list without rows gives an
  // empty vector.
  static std::vector<CvBrowserViewItem*> Rows(const CvBrowserView& list) {
    std::vector<CvBrowserViewItem*> rows;
    for (CvBrowserViewGroup* group : list.groups()) {
      for (CvTerminal* child : group->children()) {
        if (auto* row = dynamic_cast<CvBrowserViewItem*>(child)) rows.push_back(row);
      }
    }
    return rows;
  }
  // Collects the columns' key names, not their visible header texts, in header order and with
  // hidden columns included.
  static std::vector<std::u16string> Keys(const CvIconList& list) {
    std::vector<std::u16string> keys;
    for (int index = 0; index < list.header()->getNumItems(); ++index) {
      keys.emplace_back(list.header()->column(index).name.view());
    }
    return keys;
  }
  // Goes from the row to its browser item, to the engine object behind it, and asks that for the
  // wanted interface. The result is null when the object does not offer it, which is how tests
  // tell partitions from other rows. A row with another type of item would throw std::bad_cast.
  template <class Face>
  static Processor::AutoRef<Face> Object(const CvBrowserViewItem& row) {
    return Processor::Query<Face>(dynamic_cast<CvDaBrowserItem&>(*row.item()).object());
  }

  // Declared first and so destroyed last: the disks outlive the UI and the browser that look at
  // them.
  support::TestMachine machine_;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvDaBrowser> browser_;
};

TEST_F(DaListsTest, ANewTableHasItsColumnsAndSortsByLetter) {
  da_api_init();
  machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16}});
  Start();
  auto* table = Make<CvDaPartitionList>(CvDaPartitionList::DALIST_RECURSIVE);
  EXPECT_THAT(
      Keys(*table),
      ElementsAre(u"NAME", u"PATH", u"FLAGS", u"LETTER", u"LABEL", u"CAPACITY", u"FREE",
                  u"FREEPERCENT", u"USED", u"USEDPERCENT", u"TYPE", u"TYPENUMBER", u"NUMBER",
                  u"BEGIN", u"END", u"LETTER95", u"LETTER9X", u"NUMBERXP", u"NUMBERLINUX"));
  // Direction 1 is ascending and -1 descending.
  EXPECT_EQ(table->sortColumn(), CvDaPartitionList::COLUMN_LETTER);
  EXPECT_EQ(table->sortDirection(), 1);
  // Shown by default: name, flags, capacity, free space and type.
  std::vector<std::u16string> shown;
  for (int index = 0; index < table->header()->getNumItems(); ++index) {
    const CvColumnInfo& column = table->header()->column(index);
    if (!(column.flags & CvColumnInfo::kHidden)) shown.emplace_back(column.name.view());
  }
  EXPECT_THAT(shown, ElementsAre(u"NAME", u"FLAGS", u"CAPACITY", u"FREE", u"TYPE"));

  auto* disks = Make<CvDaDiskList>(0);
  EXPECT_THAT(Keys(*disks), ElementsAre(u"NAME", u"CAPACITY", u"MODEL", u"NUMBER", u"IFACE"));
  // Null names no particular computer, yet the list is built, and after idle it holds the
  // machine's one disk.
  EXPECT_TRUE(disks->showComputerOf(nullptr));
  ui_->RunToIdle();
  ASSERT_EQ(Rows(*disks).size(), 1u);
  // This refers to the item of a row in the list that is about to be rebuilt from it. The row is
  // looked up again afterwards instead of being kept.
  const CvBrowserItem& disk = *Rows(*disks)[0]->item();
  // The same computer again: nothing to do; through its disk: built anew.
  EXPECT_FALSE(disks->showComputerOf(disks->rootItem()));
  EXPECT_TRUE(disks->showComputerOf(&disk));
  ui_->RunToIdle();
  ASSERT_EQ(Rows(*disks).size(), 1u);
  auto* row = dynamic_cast<CvIconItem*>(Rows(*disks)[0]);
  EXPECT_FALSE(row->getCellText(CvDaDiskList::COLUMN_CAPACITY).empty());
}

// Every shown column, of the table and of the disk list, keeps a gap behind its header text, so
// that "Свободно" never meets "Тип", nor "Флаги" "Емкость"; a cell wider than that still fits.
// So it is over a disk with partitions, over one whose table is empty and over a blank one.
enum class ListedDisk { kPartitions, kEmptyTable, kBlank };

class DaListsHeaderTest : public DaListsTest, public testing::WithParamInterface<ListedDisk> {};

TEST_P(DaListsHeaderTest, EachHeaderTextKeepsAGapToTheNextColumn) {
  switch (GetParam()) {
    case ListedDisk::kPartitions:
      StartWithPrimariesAndALogical();
      break;
    case ListedDisk::kEmptyTable:
      da_api_init();
      machine_.AddDisk(64 * kMiB, {});
      Start();
      break;
    case ListedDisk::kBlank:
      da_api_init();
      machine_.AddBlankDisk(64 * kMiB);
      Start();
      break;
  }
  auto* table = Make<CvDaPartitionList>(CvDaPartitionList::DALIST_RECURSIVE);
  table->setViewStyle(VIEW_STYLE_DETAILS, false);
  ui_->RunToIdle();
  ui_->Screenshot("partition_list_headers_" + std::to_string(int(GetParam())));
  auto* disks = Make<CvDaDiskList>(0);
  ui_->RunToIdle();
  for (CvIconList* list : {static_cast<CvIconList*>(table), static_cast<CvIconList*>(disks)}) {
    // Without this the cell check below would pass on an empty list. The other two disks may leave
    // a list without rows.
    if (GetParam() == ListedDisk::kPartitions) {
      ASSERT_FALSE(Rows(*list).empty());
    }
    CvHeader& header = *list->header();
    const UiFont& font = *header.getFont();
    // The gap is two letters wide in the header's own font, so it grows with the font. It must be
    // above zero, or the check would only ask that the text fits.
    const int gap = font.getTextWidth(u"xx");
    ASSERT_GT(gap, 0);
    int checked = 0;
    for (int index = 0; index < header.getNumItems(); ++index) {
      const CvColumnInfo& column = header.column(index);
      if (!header.isItemShown(index) || column.text.empty()) continue;
      // With a left pad of 4, a border of 1 and a text of 50, the text ends at 55. A gap of 12 and
      // a right pad of 4 then ask for a column of at least 71.
      const int text_end =
          header.getPadLeft() + header.getBorderWidth() + font.getTextWidth(column.text);
      EXPECT_GE(header.shownItemSize(index), text_end + gap + header.getPadRight())
          << column.text.toUtf8();
      for (CvBrowserViewItem* node : Rows(*list)) {
        auto* row = dynamic_cast<CvIconItem*>(node);
        const UiString cell = row->getCellText(column.id);
        // The label column is exempt from the width check. Cell texts are measured in the header's
        // font, as the header text is.
        if (column.id != CvColumnInfo::kLabelColumn && !cell.empty()) {
          EXPECT_LE(font.getTextWidth(cell), header.shownItemSize(index)) << cell.toUtf8();
        }
      }
      ++checked;
    }
    // Hidden and untitled columns are skipped above, so a minimum count shows that the loop did
    // measure something in each list.
    EXPECT_GE(checked, 4);
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, DaListsHeaderTest,
                         testing::Values(ListedDisk::kPartitions, ListedDisk::kEmptyTable,
                                         ListedDisk::kBlank));

// The table's rows against sfdisk and blkid, on the machine of the disk views.
TEST_F(DaListsTest, RowsShowWhatTheToolsReadFromTheDisk) {
  da_api_init();
  support::AddDiskViewDisks(machine_);
  Start();
  // Groups without rows are asked for because the end of the test reads their descriptions once no
  // region is shown.
  auto* table = Make<CvDaPartitionList>(CvDaPartitionList::DALIST_RECURSIVE |
                                        CvDaListView::DALIST_EMPTY_GROUPS);
  ui_->RunToIdle();
  std::map<uint64_t, std::string> labels;  // by start, as blkid reads them
  for (const support::PartitionEntry& entry : support::DataPartitions(machine_.Image(0))) {
    // blkid takes its offset in bytes, so sector 2048 becomes 1048576. The newline that ends its
    // output is kept in the map.
    labels[entry.start] =
        support::OutputOf({"blkid", "--probe", "--offset", std::to_string(entry.start * 512), "-s",
                           "LABEL", "-o", "value", machine_.Image(0).string()});
  }
  int checked = 0;
  // The labels were read from the first image only, and partitions on different disks may start at
  // the same sector. Rows are therefore held to the disk of the first row.
  const uint32_t first_disk = Object<DaProcessor::DiskSpace>(*Rows(*table).at(0))->GetDiskHandle();
  for (CvBrowserViewItem* node : Rows(*table)) {
    auto* row = dynamic_cast<CvIconItem*>(node);
    const auto partition = Object<DaProcessor::Partition>(*node);
    if (!partition || partition->GetDiskHandle() != first_disk) continue;
    const auto found = labels.find(partition->GetBegin());
    ASSERT_NE(found, labels.end()) << partition->GetBegin();
    // The engine reads no label of swap.
    if (partition->GetType() != 0x82) {
      // The newline matches the one left in blkid's output.
      EXPECT_EQ(row->getCellText(CvDaPartitionList::COLUMN_LABEL).toUtf8() + "\n", found->second);
    }
    ++checked;
  }
  // The swap partition is counted too, since the counter stands outside the label check.
  EXPECT_EQ(checked, 4);
  // The GPT disk's inside is one unsupported row.
  int unsupported = 0;
  for (CvBrowserViewItem* node : Rows(*table))
    unsupported += CvDaBrowser::isUnsupportedRegion(*node->item());
  EXPECT_GE(unsupported, 1);
  // With no region shown, each disk is a group that says why it has no rows.
  browser_->setUnavailableKind(static_cast<int>(DaProcessor::HolderType::kDiskSpace), false, true);
  ui_->RunToIdle();
  EXPECT_TRUE(Rows(*table).empty());
  std::vector<std::u16string> said;
  for (CvBrowserViewGroup* group : table->groups()) {
    if (auto* icon_group = dynamic_cast<CvIconGroup*>(group)) {
      said.emplace_back(icon_group->description().view());
    }
  }
  EXPECT_THAT(said, testing::Contains(u"Диск пуст."));
}

TEST_F(DaListsTest, SortsPastTwoToTheThirtyOneSectorsAsTheRegionsLie) {
  da_api_init();
  constexpr uint64_t kTiB = uint64_t{1} << 40;
  // 1.9 TiB, sparse: a partition of 2^31 sectors and one that begins and ends past them.
  const uint64_t big = uint64_t{1} << 31;
  // The second partition begins at sector 2147487744, which is negative when read as a signed
  // 32-bit number, and the third at 3647489792. Both still fit in 32 unsigned bits.
  machine_.AddDisk(kTiB * 19 / 10, {{{2048, big, 0x83}},
                                    {{big + 4096, 1'500'000'000, 0x83}},
                                    {{big + 4096 + 1'500'000'000 + 2048, 4096, 0x06}}});
  Start();
  auto* table = Make<CvDaPartitionList>(CvDaPartitionList::DALIST_RECURSIVE);
  ui_->RunToIdle();
  std::vector<CvBrowserViewItem*> partitions;
  for (CvBrowserViewItem* row : Rows(*table)) {
    if (Object<DaProcessor::Partition>(*row)) partitions.push_back(row);
  }
  ASSERT_EQ(partitions.size(), 3u);
  // Ordered here by start, apart from the table's own sort, because that sort is what the test
  // examines.
  std::ranges::sort(partitions, {}, [](CvBrowserViewItem* row) {
    return Object<DaProcessor::DiskSpace>(*row)->GetBegin();
  });
  CvBrowserViewItem& first = *partitions[0];
  CvBrowserViewItem& second = *partitions[1];
  CvBrowserViewItem& small = *partitions[2];
  EXPECT_EQ(table->compareItems(first, second, CvDaPartitionList::COLUMN_BEGIN), -1);
  EXPECT_EQ(table->compareItems(second, first, CvDaPartitionList::COLUMN_BEGIN), 1);
  EXPECT_EQ(table->compareItems(first, second, CvDaPartitionList::COLUMN_END), -1);
  EXPECT_EQ(table->compareItems(small, second, CvDaPartitionList::COLUMN_END), 1);
  // The first holds 2147483648 sectors against 1500000000. Taken as signed 32-bit numbers, the
  // larger one would compare as the smaller.
  EXPECT_EQ(table->compareItems(first, second, CvDaPartitionList::COLUMN_CAPACITY), 1);
  EXPECT_EQ(table->compareItems(small, first, CvDaPartitionList::COLUMN_CAPACITY), -1);
  EXPECT_EQ(table->compareItems(first, first, CvDaPartitionList::COLUMN_CAPACITY), 0);
  // Unformatted: no free space is known, so the used amounts are the sizes... or nothing.
  EXPECT_EQ(table->compareItems(first, second, CvDaPartitionList::COLUMN_FREE), 0);
  // Each way of the sort keeps the rows in the order of their start or its reverse.
  for (int direction : {1, -1}) {
    table->setSort(CvDaPartitionList::COLUMN_BEGIN, direction);
    table->sortNodes();
    std::vector<uint32_t> begins;
    for (CvBrowserViewItem* row : Rows(*table)) {
      if (Object<DaProcessor::Partition>(*row)) {
        begins.push_back(Object<DaProcessor::DiskSpace>(*row)->GetBegin());
      }
    }
    // An empty vector counts as sorted, so the size is checked first.
    ASSERT_EQ(begins.size(), 3u);
    if (direction == 1) {
      EXPECT_TRUE(std::ranges::is_sorted(begins));
    } else {
      EXPECT_TRUE(std::ranges::is_sorted(begins, std::greater<>()));
    }
  }
}

TEST_F(DaListsTest, FlagsAndLettersSortAsTheUserExpects) {
  StartWithPrimariesAndALogical();
  auto* table = Make<CvDaPartitionList>(CvDaPartitionList::DALIST_RECURSIVE);
  ui_->RunToIdle();
  CvBrowserViewItem* active = nullptr;
  CvBrowserViewItem* primary = nullptr;
  CvBrowserViewItem* logical = nullptr;
  CvBrowserViewItem* lettered = nullptr;
  CvBrowserViewItem* unlettered = nullptr;
  for (CvBrowserViewItem* row : Rows(*table)) {
    const auto partition = Object<DaProcessor::Partition>(*row);
    // Free space has no letter.
    if (CvDaBrowser::isFreeSpace(*row->item())) unlettered = row;
    if (!partition) continue;
    // The active partition is a primary one as well, so it has to be recognised before the test
    // for primaries. A partition that is neither active nor lettered fills no slot.
    if (partition->IsActive()) {
      active = row;
    } else if (partition->IsPrimary() && partition->GetLetter()) {
      primary = row;
    } else if (partition->GetLetter()) {
      logical = row;
    }
    if (partition->GetLetter()) lettered = row;
  }
  // On failure the five digits stand in the order of the condition: 11011 means that no logical
  // partition was found.
  ASSERT_TRUE(active && primary && logical && lettered && unlettered)
      << !!active << !!primary << !!logical << !!lettered << !!unlettered;
  EXPECT_EQ(table->compareItems(*logical, *primary, CvDaPartitionList::COLUMN_FLAGS), -1);
  EXPECT_EQ(table->compareItems(*primary, *active, CvDaPartitionList::COLUMN_FLAGS), -1);
  // Rows with a letter come before those without, and two without one are equal.
  EXPECT_EQ(table->compareItems(*lettered, *unlettered, CvDaPartitionList::COLUMN_LETTER), -1);
  EXPECT_EQ(table->compareItems(*unlettered, *unlettered, CvDaPartitionList::COLUMN_LETTER), 0);
  // Without the option, the master boot record is no row; with it, it is, and the columns stay.
  for (CvBrowserViewItem* row : Rows(*table)) EXPECT_FALSE(CvDaBrowser::isMbr(*row->item()));
  auto* with_mbr = Make<CvDaPartitionList>(CvDaPartitionList::DALIST_RECURSIVE |
                                           CvDaPartitionList::DALIST_MBR_ROWS);
  ui_->RunToIdle();
  int mbrs = 0;
  for (CvBrowserViewItem* row : Rows(*with_mbr)) mbrs += CvDaBrowser::isMbr(*row->item());
  EXPECT_EQ(mbrs, 1);
  EXPECT_EQ(with_mbr->header()->getNumItems(), CvDaPartitionList::COLUMN_COUNT);
}

// A computer that calls partitions by Linux device names shows their mount paths and orders them
// by their Linux numbers under NAME.
TEST_F(DaListsTest, ADeviceNamesComputerShowsPathsAndSortsNamesByLinuxNumber) {
  StartWithPrimariesAndALogical();
  // da_api_set names no object and acts on the selected one, so the computer is selected first.
  // Both steps precede the table, which is then built for the new kind.
  DaProcessor::CreateComputerObject()->Select();
  da_api_set(DaId::computer_value, DaProcessor::kDeviceNamesKind);
  auto* table = Make<CvDaPartitionList>(CvDaPartitionList::DALIST_RECURSIVE);
  ui_->RunToIdle();
  EXPECT_TRUE(table->isKind3());
  // The column is looked up by its id, and a negative index would mean it is absent. By default it
  // is hidden, as the first test shows.
  const int path = table->header()->columnIndex(CvDaPartitionList::COLUMN_PATH);
  ASSERT_GE(path, 0);
  EXPECT_FALSE(table->header()->column(path).flags & CvColumnInfo::kHidden);
  std::vector<CvBrowserViewItem*> partitions;
  for (CvBrowserViewItem* row : Rows(*table)) {
    if (CvDaBrowser::isPartition(*row->item())) partitions.push_back(row);
  }
  ASSERT_EQ(partitions.size(), 3u);
  // Nine ordered pairs are compared, each row with itself included, so equality and both
  // directions are covered.
  for (CvBrowserViewItem* a : partitions) {
    for (CvBrowserViewItem* b : partitions) {
      const auto number = [&](CvBrowserViewItem* row) {
        return Object<DaProcessor::Partition>(*row)->GetNumber();
      };
      // This is the sign of the difference: 1 for numbers 5 and 2, -1 for 2 and 5, and 0 for the
      // same number.
      EXPECT_EQ(table->compareItems(*a, *b, CvDaPartitionList::COLUMN_NAME),
                (number(a) > number(b)) - (number(a) < number(b)));
    }
  }
}

}  // namespace
