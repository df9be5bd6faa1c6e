#include <gtest/gtest.h>

#include "installed/drivers/driver_sources.h"
#include "installed/drivers/inf.h"
#include "runtime/base/memory_file.h"

namespace ZazedadOzudedur {
namespace {

std::unique_ptr<Inf> ParseOem(std::string_view text) {
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return ParseInf(*file, nullptr, kInfOemDialect | kInfChecksum);
}

TEST(OemSources, ListsTheDriverFilesAndTheOemFile) {
  const auto oem = ParseOem(
      "[Disks]\nd1 = \"Disk 1\", \\disk1, \\\n"
      "[Files.scsi.drv]\ndriver = d1, drv.sys, drv\ninf = d1, drv.inf\nnone = d1\n"
      "other = d9, x.cat\n");
  const auto sources = CreateOemSources(*oem, u"drv", u"txtsetup.oem");
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->GetCount(), 4u);
  const SourceFileRecord& sys = *sources->GetSource(0);
  EXPECT_EQ(sys.file_name, u"drv.sys");
  EXPECT_EQ(sys.disk_description, u"Disk 1");
  EXPECT_EQ(sys.disk_tag_file, u"\\disk1");
  EXPECT_EQ(sys.disk_path, u"\\");
  EXPECT_EQ(sources->GetSource(1)->file_name, u"drv.inf");
  EXPECT_EQ(sources->GetSource(2)->file_name, u"x.cat");
  EXPECT_TRUE(sources->GetSource(2)->disk_description.isEmpty());
  EXPECT_EQ(sources->GetSource(3)->file_name, u"txtsetup.oem");
  EXPECT_TRUE(sources->GetSource(3)->disk_path.isEmpty());
  EXPECT_FALSE(sources->GetSource(4));
  EXPECT_FALSE(sources->GetSource(static_cast<size_t>(-1)));

  const auto copy = sources->Clone();
  EXPECT_EQ(copy->GetCount(), 4u);
  EXPECT_THROW(copy->Merge(*sources), Common::Error);
}

TEST(OemSources, NothingListedGivesNone) {
  const auto oem = ParseOem("[Files.scsi.empty]\nx = d1\n");
  EXPECT_FALSE(CreateOemSources(*oem, u"missing", u"txtsetup.oem"));
  EXPECT_FALSE(CreateOemSources(*oem, u"empty", u"txtsetup.oem"));
  EXPECT_FALSE(CreateOemSources(*oem, u"empty", u""));
}

}  // namespace
}  // namespace ZazedadOzudedur
