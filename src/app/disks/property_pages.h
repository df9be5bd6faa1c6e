// What the pages of a disk's or a partition's property sheet say: rows of a label and a value, or
// lines of text. The object must be the engine's selection; the engine's properties are read afresh
// each time, and nothing is written.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/string.h"
#include "operations/model/regions.h"

class CvDaApp;

struct CvDaPageContent {
  struct Row {
    UiString label;
    UiString value;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  // Lines that stand in the page in place of a table.
  std::vector<UiString> notes;
};

// The numbers of the pages; 0 is the general page of every object.
enum CvDaDiskPage : int32_t {
  DISK_PAGE_GENERAL = 0,
  DISK_PAGE_SPECIAL = 1,
  DISK_PAGE_GEOMETRY = 2,
};
enum CvDaPartitionPage : int32_t {
  PARTITION_PAGE_GENERAL = 0,
  PARTITION_PAGE_POSITION = 1,
  PARTITION_PAGE_SIGNATURE = 2,
  PARTITION_PAGE_FILE_SYSTEM = 3,
  PARTITION_PAGE_SPECIAL = 4,
  PARTITION_PAGE_CLUSTERS = 5,
  PARTITION_PAGE_BLOCKS = 6,
  PARTITION_PAGE_FILE_RECORDS = 7,
  PARTITION_PAGE_INODES = 8,
  PARTITION_PAGE_STATISTICS = 9,
  PARTITION_PAGE_ERRORS = 10,
  PARTITION_PAGE_STRUCTURE_ERRORS = 11,
};

// Field `index` of a catalogue text whose fields are separated by tabs.
UiString daLabelField(TextId labels, int index);

// Pages 1 and 2 of a disk; nothing for the others.
CvDaPageContent daDiskPageContent(DaProcessor::Disk& disk, int32_t page);
// Page 1 of any region, the others of a partition; nothing for the general page or a region that
// is not a partition. The application, when given, words a file system's error.
CvDaPageContent daPartitionPageContent(DaProcessor::DiskSpace& region, int32_t page,
                                       CvDaApp* app = nullptr);
