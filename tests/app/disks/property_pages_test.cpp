/*
 * Compares the rows of the partition and disk property pages with what outside tools and the
 * partition table say of the same disk. Page selects a partition, has the engine check it if that
 * is still to be done, and returns the page's content; RowValue and CountIn take a value out of
 * it. On the other side, Volume cuts the partition out of the disk image for the checkers, and
 * NumberAfter and NumberBefore pick figures from their output. Both sides are compared as text, so
 * units and number format count too.
 */
#include "app/disks/property_pages.h"

#include <gmock/gmock.h>

#include <regex>
#include <set>

#include "engine/core/da_api.h"
#include "operations/engine_fixture.h"
#include "operations/model/object_texts.h"
#include "support/command.h"
#include "support/sample_disk.h"
#include "texts/disk_sheets.h"

namespace {

using namespace DaProcessor;
using support::OutputOf;
using support::PartitionEntry;

// The first number that follows `label` in a tool's output, as text.
std::string NumberAfter(const std::string& output, const std::string& label) {
  std::smatch found;
  // `label` is part of the pattern, so a caller has to escape special characters in it. Whatever
  // is not a digit is skipped, line breaks included: "Block size:   1024" gives "1024".
  if (!std::regex_search(output, found, std::regex(label + R"([^0-9]*([0-9]+))"))) return "?";
  return found[1];
}
// The number in front of `label`, as fsck.fat writes "32 reserved sectors".
std::string NumberBefore(const std::string& output, const std::string& label) {
  std::smatch found;
  // Exactly one space may stand between the number and the label.
  if (!std::regex_search(output, found, std::regex(R"(([0-9]+) )" + label))) return "?";
  return found[1];
}
// "787.5 Кб (1575 секторов)" -> "1575"
std::string CountIn(const UiString& value) {
  std::smatch found;
  const std::string text = value.toUtf8();
  // Takes the digits right behind the parenthesis and stops at the first other character, so the
  // page has to write the count without separators.
  return std::regex_search(text, found, std::regex(R"(\(([0-9]+))")) ? found[1].str() : "?";
}

// Brings identifiers to one form, so that "0b3c-12ef" and "0B3C12EF" compare equal. The cast
// matters because toupper is undefined for negative char values.
std::string Upper(std::string text) {
  std::erase(text, '-');
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The value of the row whose label is field `field` of `labels`, or "-" without such a row.
UiString RowValue(const CvDaPageContent& content, TextId labels, int field) {
  const UiString label = daLabelField(labels, field);
  for (const auto& row : content.rows) {
    // Rows are found by label text and not by position, because a page leaves out the rows that
    // its file system lacks.
    if (row.label == label) return row.value;
  }
  return UiString(u"-");
}
std::string Row(const CvDaPageContent& content, TextId labels, int field) {
  return RowValue(content, labels, field).toUtf8();
}

// Collects each part of a path that ends before a slash; the set drops repeats. "a/b/x" and "a/y"
// give "a" and "a/b", so 2. The root is not counted, and an empty folder cannot show up, since
// only files have paths here.
size_t FoldersOf(const support::FileTree& tree) {
  std::set<std::string> folders;
  for (const auto& [path, bytes] : tree) {
    for (size_t slash = path.find('/'); slash != path.npos; slash = path.find('/', slash + 1)) {
      folders.insert(path.substr(0, slash));
    }
  }
  return folders.size();
}

// The sample disk (FAT32 and NTFS primary, ext3 and swap logical) and a disk with one FAT16
// partition. The engine gathers each file system's statistics before a page is read.
class PropertyPages : public EngineFixture {
 protected:
  // The order of the disks gives the drive numbers used below: 0 is the sample, 1 the FAT16 disk.
  // Both are added before the engine opens.
  PropertyPages() {
    machine_.AddDisk(support::kSampleDiskSize, support::SamplePartitions());
    machine_.AddDisk(64 * kMiB, {{{2048, 65536, 0x06}, VolumeType::kFat16}});
    OpenEngine();
  }

  // The partition's volume as a file of its own, for the checkers.
  support::Path Volume(size_t drive, const PartitionEntry& entry) {
    // The name holds the start sector but not the drive, so partitions that start alike on two
    // disks share a file. A test has to finish with one volume before it extracts the other.
    const support::Path volume =
        machine_.scratch().path() / ("volume" + std::to_string(entry.start));
    support::ExtractPartition(machine_.Image(drive), entry, volume);
    return volume;
  }
  CvDaPageContent Page(uint32_t drive, uint32_t number, int32_t page) {
    const AutoRef<Holder> holder = PartitionAt(drive, number);
    holder->Select();
    // Until the check has run, the statistics and error pages hold just the note that they are
    // being calculated. A partition checked before is not checked again, and the holder is
    // selected once more before its page is read.
    if (da_api_get(DaId::check) == 0) da_api_set(DaId::check, 1u);
    holder->Select();
    return daPartitionPageContent(*Query<DiskSpace>(holder), page);
  }
  std::vector<PartitionEntry> Entries(size_t drive) {
    // The index here is not the partition number: the ext3 partition has number 5 but is entry 2.
    return support::DataPartitions(machine_.Image(drive));
  }
};

TEST_F(PropertyPages, FatPagesAgreeWithFsckFat) {
  struct Case {
    uint32_t drive, number;
    size_t entry;
    bool fat16;
  };
  for (const Case& c : {Case{0, 1, 0, false}, Case{1, 1, 0, true}}) {
    SCOPED_TRACE(c.fat16 ? "FAT16" : "FAT32");
    const PartitionEntry entry = Entries(c.drive)[c.entry];
    const support::Path volume = Volume(c.drive, entry);
    const std::string fsck = OutputOf({"fsck.fat", "-v", "-n", volume});
    const CvDaPageContent special = Page(c.drive, c.number, PARTITION_PAGE_SPECIAL);
    EXPECT_EQ(CountIn(RowValue(special, texts::kSpecialLabels, 0)),
              NumberBefore(fsck, "reserved sectors"));
    // The tool writes the size in bytes first and the sectors in parentheses, as in "bytes per FAT
    // (= 64 sectors)". The page counts sectors, so the number after the parenthesis is the one to
    // take.
    EXPECT_EQ(CountIn(RowValue(special, texts::kSpecialLabels, 1)),
              NumberAfter(fsck, "per FAT \\(="));
    EXPECT_EQ(Row(special, texts::kSpecialLabels, 2), NumberBefore(fsck, "FATs"));
    EXPECT_NE(Row(special, texts::kSpecialLabels, 4), "-");
    EXPECT_EQ(Row(special, texts::kSpecialLabels, 5), "-");  // no journal rows on FAT
    EXPECT_EQ(Row(special, texts::kSpecialLabels, 7), "-");
    // FAT16 has a root directory of fixed size, while on FAT32 it is an ordinary cluster chain.
    // Row 3 is therefore there for FAT16 only, which makes five rows against four.
    if (c.fat16) {
      EXPECT_EQ(CountIn(RowValue(special, texts::kSpecialLabels, 3)),
                NumberBefore(fsck, "root directory entries"));
      EXPECT_EQ(special.rows.size(), 5u);
    } else {
      EXPECT_EQ(special.rows.size(), 4u);
    }

    const CvDaPageContent clusters = Page(c.drive, c.number, PARTITION_PAGE_CLUSTERS);
    const std::string cluster_bytes = NumberBefore(fsck, "bytes per cluster");
    // Either unit will do: 2048 may read as "2048 байт" or as "2 Кб".
    EXPECT_THAT(Row(clusters, texts::kBlockLabels, 0),
                testing::AnyOf(cluster_bytes + " байт",
                               std::to_string(std::stoul(cluster_bytes) / 1024) + " Кб"));
    EXPECT_EQ(CountIn(RowValue(clusters, texts::kBlockLabels, 1)),
              NumberBefore(fsck, "data clusters"));
    EXPECT_EQ(clusters.rows.size(), 3u);  // no bad clusters

    const CvDaPageContent fs = Page(c.drive, c.number, PARTITION_PAGE_FILE_SYSTEM);
    // Probes the disk image itself at the partition's byte offset; a start at sector 2048 gives
    // 1048576.
    const std::string uuid =
        OutputOf({"blkid", "-p", "-s", "UUID", "-o", "value", machine_.Image(c.drive), "-O",
                  std::to_string(entry.start * 512)});
    // The tool ends its output with a line break, which is cut off before comparing. A FAT serial
    // number also has a dash in it, which Upper removes on both sides.
    EXPECT_EQ(Upper(Row(fs, texts::kFileSystemLabels, 2)), Upper(uuid.substr(0, uuid.find('\n'))));
    EXPECT_EQ(Row(fs, texts::kFileSystemLabels, 0), c.fat16 ? "FAT16" : "FAT32");
  }
}

TEST_F(PropertyPages, Ext3PagesAgreeWithDumpe2fs) {
  const PartitionEntry entry = Entries(0)[2];
  const std::string dump = OutputOf({"dumpe2fs", "-h", Volume(0, entry)});
  const CvDaPageContent blocks = Page(0, 5, PARTITION_PAGE_BLOCKS);
  const std::string block_size = NumberAfter(dump, "Block size:");
  // Two block sizes are provided for: 1024 reads as "1 Кб", and whatever else is expected to read
  // as "4 Кб".
  EXPECT_EQ(Row(blocks, texts::kBlockLabels, 0), block_size == "1024" ? "1 Кб" : "4 Кб");
  EXPECT_EQ(CountIn(RowValue(blocks, texts::kBlockLabels, 1)), NumberAfter(dump, "Block count:"));
  EXPECT_EQ(CountIn(RowValue(blocks, texts::kBlockLabels, 2)), NumberAfter(dump, "Free blocks:"));

  const CvDaPageContent inodes = Page(0, 5, PARTITION_PAGE_INODES);
  EXPECT_EQ(Row(inodes, texts::kRecordLabels, 0), NumberAfter(dump, "Inode size:") + " байт");
  EXPECT_EQ(CountIn(RowValue(inodes, texts::kRecordLabels, 1)), NumberAfter(dump, "Inode count:"));
  EXPECT_EQ(CountIn(RowValue(inodes, texts::kRecordLabels, 2)), NumberAfter(dump, "Free inodes:"));
  EXPECT_EQ(inodes.rows.size(), 4u);

  const CvDaPageContent special = Page(0, 5, PARTITION_PAGE_SPECIAL);
  // Looks the feature up in the features line of the dump. The dot does not match a line break,
  // which keeps the search on that line, and the word bounds keep a name from matching inside a
  // longer one.
  const auto on_off = [&](const char* feature) {
    return std::regex_search(dump, std::regex(std::string("features:.*\\b") + feature + "\\b"))
               ? "Вкл."
               : "Выкл.";
  };
  EXPECT_EQ(Row(special, texts::kSpecialLabels, 7), on_off("sparse_super"));
  EXPECT_EQ(Row(special, texts::kSpecialLabels, 8), on_off("filetype"));
  EXPECT_EQ(Row(special, texts::kSpecialLabels, 9), on_off("large_file"));
  EXPECT_NE(Row(special, texts::kSpecialLabels, 6), "-");  // the journal
  EXPECT_EQ(Row(special, texts::kSpecialLabels, 0), "-");  // no boot record row

  const std::string uuid = OutputOf({"blkid", "-p", "-s", "UUID", "-o", "value", Volume(0, entry)});
  const CvDaPageContent fs = Page(0, 5, PARTITION_PAGE_FILE_SYSTEM);
  EXPECT_EQ(Upper(Row(fs, texts::kFileSystemLabels, 2)), Upper(uuid.substr(0, uuid.find('\n'))));
}

TEST_F(PropertyPages, NtfsPagesAgreeWithNtfsinfo) {
  const PartitionEntry entry = Entries(0)[1];
  const support::Path volume = Volume(0, entry);
  const std::string info = OutputOf({"ntfsinfo", "-m", volume});
  const CvDaPageContent clusters = Page(0, 2, PARTITION_PAGE_CLUSTERS);
  // The tool gives bytes and the page kilobytes, so 4096 has to read as "4 Кб".
  EXPECT_EQ(Row(clusters, texts::kBlockLabels, 0),
            std::to_string(std::stoul(NumberAfter(info, "Cluster Size:")) / 1024) + " Кб");
  EXPECT_EQ(CountIn(RowValue(clusters, texts::kBlockLabels, 1)),
            NumberAfter(info, "Volume Size in Clusters:"));
  const CvDaPageContent records = Page(0, 2, PARTITION_PAGE_FILE_RECORDS);
  EXPECT_EQ(Row(records, texts::kRecordLabels, 0),
            std::to_string(std::stoul(NumberAfter(info, "MFT Record Size:")) / 1024) + " Кб");
  EXPECT_EQ(records.rows.size(), 3u);  // bytes per inode only on ext2 and ext3
  const CvDaPageContent special = Page(0, 2, PARTITION_PAGE_SPECIAL);
  EXPECT_NE(Row(special, texts::kSpecialLabels, 0), "-");
  EXPECT_NE(Row(special, texts::kSpecialLabels, 5), "-");
  // Fields 0 and 5, just checked, make up the whole page on NTFS.
  EXPECT_EQ(special.rows.size(), 2u);
  const std::string uuid = OutputOf({"blkid", "-p", "-s", "UUID", "-o", "value", volume});
  const CvDaPageContent fs = Page(0, 2, PARTITION_PAGE_FILE_SYSTEM);
  EXPECT_EQ(Upper(Row(fs, texts::kFileSystemLabels, 2)), Upper(uuid.substr(0, uuid.find('\n'))));
}

TEST_F(PropertyPages, StatisticsCountTheFilesAndFoldersThatWereWritten) {
  const std::vector<support::PartitionContent> sample = support::SamplePartitions();
  // The root counts as a folder, and so does ext3's lost+found.
  struct Case {
    uint32_t number;
    size_t content;
    size_t own_folders;
  };
  // `content` is an index into the sample's list of contents, which differs from the index in
  // Entries: partition 5 is content 3 here but entry 2 there.
  for (const Case c : {Case{1, 0, 1}, Case{2, 1, 1}, Case{5, 3, 2}}) {
    SCOPED_TRACE(c.number);
    const CvDaPageContent page = Page(0, c.number, PARTITION_PAGE_STATISTICS);
    EXPECT_EQ(Row(page, texts::kStatisticsLabels, 0),
              std::to_string(sample[c.content].tree.size()));
    // FoldersOf sees only folders that lie on a file's path, so the file system's own are added.
    // With "a/b/x" as the only file, ext3 has to show 2 + 2 = 4.
    EXPECT_EQ(Row(page, texts::kStatisticsLabels, 1),
              std::to_string(FoldersOf(sample[c.content].tree) + c.own_folders));
  }
}

TEST_F(PropertyPages, PositionAndGeometryFollowTheTable) {
  for (const PartitionEntry& entry : Entries(0)) {
    SCOPED_TRACE(entry.start);
    // Finds the partition by its first sector, so the table's entries need no partition numbers.
    const AutoRef<Holder> holder = FindHolderByProperty(DaId::begin, uint32_t(entry.start));
    ASSERT_TRUE(holder);
    holder->Select();
    const CvDaPageContent page =
        daPartitionPageContent(*Query<DiskSpace>(holder), PARTITION_PAGE_POSITION);
    // Builds the text the page should show for a sector. With 63 sectors a track and 255 heads,
    // sector 2048 is cylinder 0, head 32, sector 33; sectors count from 1, hence the + 1. The
    // remainder by track can be taken from the whole address because a cylinder is a whole number
    // of tracks.
    const auto chs = [](uint64_t lba) {
      return std::to_string(lba) + " (цил. " + std::to_string(lba / kCylinder) + ", гол. " +
             std::to_string(lba % kCylinder / kTrack) + ", сек. " +
             std::to_string(lba % kTrack + 1) + ")";
    };
    EXPECT_EQ(Row(page, texts::kPositionLabels, 0), chs(entry.start));
    // The end is the last sector inside the partition: a start of 2048 and a size of 65536 give
    // 67583.
    EXPECT_EQ(Row(page, texts::kPositionLabels, 1), chs(entry.start + entry.size - 1));
    EXPECT_EQ(Row(page, texts::kPositionLabels, 2), std::to_string(entry.size));
  }
  // Disks are numbered from 1 here, while PartitionAt counts drives from 0; this is the sample
  // disk.
  const AutoRef<Holder> disk = FindDiskByNumber(1);
  disk->Select();
  const CvDaPageContent geometry = daDiskPageContent(*Query<Disk>(disk), DISK_PAGE_GEOMETRY);
  EXPECT_EQ(Row(geometry, texts::kGeometryLabels, 0), "63");
  EXPECT_EQ(Row(geometry, texts::kGeometryLabels, 1), "255");
  // A cylinder that is only partly there counts as well. For exactly 300 MiB, 614400 sectors over
  // 16065 make 38.2, so 39.
  EXPECT_EQ(Row(geometry, texts::kGeometryLabels, 2),
            std::to_string((support::kSampleDiskSize / 512 + kCylinder - 1) / kCylinder));
  EXPECT_EQ(Row(geometry, texts::kGeometryLabels, 3), "300 Мб");
}

TEST_F(PropertyPages, ANewSelectionShowsCalculatingUntilItsStatisticsAreGathered) {
  // Page is not used in this test, since it would run the check and the state before it could not
  // be seen.
  const AutoRef<Holder> holder = PartitionAt(0, 1);
  holder->Select();
  ASSERT_EQ(da_api_get(DaId::check), 0u);
  CvDaPageContent statistics =
      daPartitionPageContent(*Query<DiskSpace>(holder), PARTITION_PAGE_STATISTICS);
  EXPECT_THAT(statistics.notes, testing::ElementsAre(UiString(texts::kCalculating)));
  EXPECT_TRUE(statistics.rows.empty());
  EXPECT_THAT(daPartitionPageContent(*Query<DiskSpace>(holder), PARTITION_PAGE_ERRORS).notes,
              testing::ElementsAre(UiString(texts::kCalculating)));
  // The same selection is read again right after this, so the error page has to have its result as
  // soon as the call returns.
  da_api_set(DaId::check, 1u);
  EXPECT_THAT(daPartitionPageContent(*Query<DiskSpace>(holder), PARTITION_PAGE_ERRORS).notes,
              testing::ElementsAre(UiString(texts::kNoErrorsFound)));
  EXPECT_TRUE(daPartitionPageContent(*Query<DiskSpace>(holder), PARTITION_PAGE_STRUCTURE_ERRORS)
                  .notes.empty());
}

}  // namespace

namespace {

// A computer of the kind that calls partitions by Linux device names puts that name first; its
// current letter keeps its own label, which the label list has no field 6 for.
TEST_F(PropertyPages, SignatureOfADeviceNamesComputerPutsTheLinuxNameFirst) {
  const auto labels = [](const CvDaPageContent& content) {
    std::vector<UiString> shown;
    for (const auto& row : content.rows) shown.push_back(row.label);
    return shown;
  };
  const auto fields = [](std::initializer_list<int> order) {
    std::vector<UiString> shown;
    for (int field : order) shown.push_back(daLabelField(texts::kSignatureLabels, field));
    return shown;
  };
  const CvDaPageContent usual = Page(0, 1, PARTITION_PAGE_SIGNATURE);
  // This compares the order as well as the set of labels. Row looks values up by label and would
  // not notice a row that moved.
  EXPECT_EQ(labels(usual), fields({0, 1, 2, 3, 4, 5}));
  const std::string letter = Row(usual, texts::kSignatureLabels, 1);
  EXPECT_EQ(letter.size(), 2u);  // "C:"

  PartitionAt(0, 1)->Select();
  // The setting is made with the partition selected. Only field 5 moves to the front; the others
  // keep their order.
  da_api_set(DaId::computer_value, DaProcessor::kDeviceNamesKind);
  const CvDaPageContent named = Page(0, 1, PARTITION_PAGE_SIGNATURE);
  EXPECT_EQ(labels(named), fields({5, 0, 1, 2, 3, 4}));
  for (const auto& row : named.rows) EXPECT_FALSE(row.label.empty());
  EXPECT_EQ(Row(named, texts::kSignatureLabels, 1), letter);
  // The order changes but the values do not: the Linux name reads the same as on the usual page.
  EXPECT_EQ(Row(named, texts::kSignatureLabels, 5), Row(usual, texts::kSignatureLabels, 5));
}

}  // namespace
