#include "app/disks/da_value_texts.h"

#include <gmock/gmock.h>

#include <cctype>

#include "app/disks/da_app.h"
#include "engine/core/da_api.h"
#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "support/command.h"
#include "support/machine/disk_views.h"
#include "support/sample_disk.h"
#include "support/ui/test_ui.h"

namespace {

using resizer::FsType;

TEST(SerialText, IsWrittenAsEachFileSystemsToolsWriteIt) {
  const std::vector<uint8_t> bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                   0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  EXPECT_EQ(volumeSerialText(FsType::kNtfs, bytes), UiString(u"EFCD-AB89-6745-2301"));
  EXPECT_EQ(volumeSerialText(FsType::kFat32, bytes), UiString(u"6745-2301"));
  EXPECT_EQ(volumeSerialText(FsType::kFat16, bytes), UiString(u"6745-2301"));
  EXPECT_EQ(volumeSerialText(FsType::kExt3, bytes),
            UiString(u"01234567-89AB-CDEF-1032-547698BADCFE"));
  for (FsType other : {FsType::kHpfs, FsType::kXfs, FsType::kReiser, FsType::kNone}) {
    EXPECT_TRUE(volumeSerialText(other, bytes).empty());
  }
  // Too few bytes give nothing rather than a read past them.
  EXPECT_TRUE(volumeSerialText(FsType::kExt2, std::span(bytes).first(8)).empty());
}

TEST(ShortName, NamesFatTwelveByItsVariant) {
  EXPECT_EQ(UiString(fsShortNameFor(FsType::kFat16, 12)), UiString(u"FAT12"));
  EXPECT_EQ(UiString(fsShortNameFor(FsType::kFat16, 16)), UiString(u"FAT16"));
  EXPECT_EQ(UiString(fsShortNameFor(FsType::kFat32, 12)), UiString(u"FAT32"));
  // The catalogue's own text: the same place every time, and "unknown" for what is not a type.
  EXPECT_EQ(fsShortNameFor(static_cast<FsType>(12), 16),
            fsShortNameFor(static_cast<FsType>(99), 16));
  EXPECT_EQ(fsShortNameFor(FsType::kNtfs, 16), fsShortNameFor(FsType::kNtfs, 12));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Serial numbers against blkid, and addresses against the 255/63 geometry, on the machine of the
// disk views.
TEST(ValueTexts, AgreeWithTheToolsAndLeaveTheSelectionAlone) {
  da_api_init();
  support::TestMachine machine;
  support::AddDiskViewDisks(machine);
  support::TestUi ui({.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<CvDaApp>(ui, options));
  }});
  int checked = 0;
  for (const support::PartitionEntry& entry : support::DataPartitions(machine.Image(0))) {
    if (entry.type == 0x82) continue;
    std::string uuid =
        support::OutputOf({"blkid", "--probe", "--offset", std::to_string(entry.start * 512), "-s",
                           "UUID", "-o", "value", machine.Image(0).string()});
    uuid = Upper(uuid.substr(0, uuid.find('\n')));
    const auto partition = DaProcessor::FindHolderByProperty(DaId::begin, uint32_t(entry.start));
    ASSERT_NE(partition, nullptr) << entry;
    partition->Select();
    std::string serial = volumeSerialText().toUtf8();
    // blkid gives NTFS its 64 bits without dashes.
    if (da_api_get(DaId::fs).As<FsType>() == FsType::kNtfs) std::erase(serial, '-');
    EXPECT_EQ(serial, uuid) << entry;
    ++checked;
  }
  EXPECT_EQ(checked, 3);

  // A partition of the second disk is current; the address is of its disk, and it stays current.
  const auto second = DaProcessor::FindHolderByProperty(DaId::begin, 53248u);
  ASSERT_NE(second, nullptr);
  second->Select();
  const uint32_t disk = da_api_get(DaId::cur_disk);
  const uint32_t id = da_api_get(DaId::id);
  const std::optional<CvDaChs> chs = lbaToChs(53248);
  ASSERT_TRUE(chs);
  EXPECT_EQ(*chs, (CvDaChs{3, 80, 14}));  // 53248 = 3 x 16065 + 80 x 63 + 13
  EXPECT_EQ(lbaToChs(0), (CvDaChs{0, 0, 1}));
  EXPECT_EQ(uint32_t(da_api_get(DaId::cur_disk)), disk);
  EXPECT_EQ(uint32_t(da_api_get(DaId::id)), id);
}

}  // namespace
