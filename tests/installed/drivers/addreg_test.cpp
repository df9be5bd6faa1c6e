/*
 * Runs single AddReg lines of an INF against small registry hives and compares what an outside
 * tool then finds in them. For each row of the table, the line is put into an INF text, parsed and
 * applied through WindowsRegistry; the registry and the volume are then closed, and the hive is
 * copied out of the image and listed. A last test checks whole sections: where they stop and what
 * they need.
 */
#include "installed/drivers/addreg.h"

#include <gtest/gtest.h>

#include "installed/drivers/inf.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/memory_file.h"
#include "support/fat_volume.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"

namespace ZazedadOzudedur {
namespace {

using support::Hive;

// A script for hivexsh, run from top to bottom, where the number after setval must match the name
// and type pairs that follow. Select\Current is 1, so CurrentControlSet leads to ControlSet001.
// The service starts with M, a list holding "a", and S, a plain string "a", for the lines that
// append, keep or delete.
const std::string kSystem =
    "add Select\ncd Select\nsetval 1\nCurrent\ndword:1\ncd \\\nadd Setup\nadd ControlSet001\n"
    "cd ControlSet001\nadd Services\nadd Control\ncd Control\nadd Session Manager\n"
    "cd Session Manager\nadd SFC\ncd SFC\nsetval 1\nProgramFilesDir\nstring:C:\\Program Files\n"
    "cd \\ControlSet001\\Services\nadd mydrv\ncd mydrv\nsetval "
    "2\nM\nhex:7:61,00,00,00,00,00\nS\nstring:a";
const std::string kSoftware = "add Classes\nadd Microsoft";

struct AddRegCase {
  std::string line;
  // What AddReg returns. A line can be applied and still write nothing, as with a flag that
  // forbids overwriting.
  bool applied;
  std::string hive;  // "system" or "software"
  std::string key;   // as hivexsh's cd takes it
  std::string value;
  std::string shown;  // what hivexsh's lsval shows of the value, "" when it is missing
};

class AddRegLines : public testing::TestWithParam<AddRegCase> {};

TEST_P(AddRegLines, WriteWhatTheLineSays) {
  const AddRegCase& test = GetParam();
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                    {"WINDOWS/SYSTEM32/CONFIG/SOFTWARE", Hive(kSoftware)}});
  // The Strings section turns %x% into 1.
  const std::string text = "[Version]\nClassGuid={C}\n[Strings]\nx=1\n[R]\n" + test.line + "\n";
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  const auto inf = ParseInf(*file, nullptr, 0);
  {
    // The inner block ends the registry's life before the volume below it is taken down.
    auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
    // Makes HKR stand for the key of the service mydrv.
    const AddRegContext context{.kind = AddRegContext::kService, .path = u"mydrv"};
    EXPECT_EQ(AddReg(*inf, u"R", &context, *registry), test.applied) << test.line;
    ASSERT_FALSE(registry->Close());
  }
  // The folder goes before the disk, and both before mcopy opens the image from outside.
  volume.root.reset();
  volume.disk.reset();
  support::ScratchDir out;
  const std::string hive = (out / "hive").string();
  support::OutputOf(
      {"mcopy", "-n", "-i", volume.image.string(), "::WINDOWS/SYSTEM32/CONFIG/" + test.hive, hive});
  // Each value on a line of its own, as "name"=type:data.
  const std::string all = support::QueryHive(out / "hive", "cd " + test.key + "\nlsval");
  const std::string wanted = "\"" + test.value + "\"=";
  std::string shown;
  // Looks for the line that begins with the quoted name and its equals sign, so a name inside
  // another value's data does not count. Without a final line break, end is npos and the rest is
  // taken as the last line.
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at);
    const std::string line = all.substr(at, end - at);
    if (line.starts_with(wanted)) shown = line.substr(wanted.size());
    at = end == std::string::npos ? all.size() : end + 1;
  }
  EXPECT_EQ(shown, test.shown) << test.line << "\n" << all;
}

const std::string kService = "\\ControlSet001\\Services\\mydrv";

// Some rows turn on a detail. A byte given as 1ff is cut to ff. Flag 0x00010008 appends: M grows
// from "a" to "a", "b", but S is no list, so it becomes a list of "b" alone. 0x2 keeps the S that
// exists, and 0x20 does not create the missing V. The last six rows are refused, and their value
// must not appear.
INSTANTIATE_TEST_SUITE_P(
    Table, AddRegLines,
    testing::Values(
        AddRegCase{"HKR,,Foo,0x00010001,5", true, "system", kService, "Foo", "dword:00000005"},
        AddRegCase{"HKR,Parameters,Bar,,x", true, "system", kService + "\\Parameters", "Bar",
                   "\"x\""},
        AddRegCase{"HKR,,Path,0x00020000,%12%\\a.sys", true, "system", kService, "Path",
                   "str(2):\"C:\\\\WINDOWS\\\\system32\\\\drivers\\\\a.sys\""},
        AddRegCase{"HKLM,System\\CurrentControlSet\\Control\\X,Y,,1", true, "system",
                   "\\ControlSet001\\Control\\X", "Y", "\"1\""},
        AddRegCase{"HKLM,SYSTEM\\Setup,Z,,1", true, "system", "\\Setup", "Z", "\"1\""},
        AddRegCase{"HKLM,Software\\Microsoft,W,,%x%", true, "software", "\\Microsoft", "W",
                   "\"1\""},
        AddRegCase{"HKCR,.x,,,text", true, "software", "\\Classes\\.x", "@", "\"text\""},
        AddRegCase{"HKR,,Bin,1,01,ff,1ff", true, "system", kService, "Bin", "hex(3):01,ff,ff"},
        AddRegCase{"HKR,,M,0x00010008,b", true, "system", kService, "M",
                   "hex(7):61,00,00,00,62,00,00,00,00,00"},
        AddRegCase{"HKR,,S,0x00010008,b", true, "system", kService, "S",
                   "hex(7):62,00,00,00,00,00"},
        AddRegCase{"HKR,,S,0x00000002,new", true, "system", kService, "S", "\"a\""},
        AddRegCase{"HKR,,V,0x00000020,new", true, "system", kService, "V", ""},
        AddRegCase{"HKR,,S,0x00000004", true, "system", kService, "S", ""},
        AddRegCase{"HKR,,,0x00000004", true, "system", kService, "@", "\"\""},
        AddRegCase{"HKR,,K,0x10", true, "system", kService, "K", ""},
        AddRegCase{"HKR,,,0x00000001,00", false, "system", kService, "@", ""},
        AddRegCase{"HKR,,Bin,1,zz", false, "system", kService, "Bin", ""},
        AddRegCase{"HKR,,N,0x00010001,many", false, "system", kService, "N", ""},
        AddRegCase{"HKR,,F,flags,x", false, "system", kService, "F", ""},
        AddRegCase{"HKLM,Hardware\\X,Y,,1", false, "system", "\\", "Y", ""},
        AddRegCase{"HKCU,Software\\X,Y,,1", false, "software", "\\", "Y", ""}));

TEST(AddRegSection, StopsAtTheFirstBadLineAndNeedsAContextForHkr) {
  FatVolume volume(support::VolumeType::kFat16,
                   {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)}});
  // The second line is refused. What the first one wrote stays, as nothing is rolled back, and the
  // third is not reached.
  const std::string text = "[R]\nHKR,,A,,1\nHKCU,X,Y,,1\nHKR,,B,,2\n";
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  const auto inf = ParseInf(*file, nullptr, 0);
  auto registry = WindowsRegistry::Create(volume.root->OpenDir(u"WINDOWS"));
  const AddRegContext context{.kind = AddRegContext::kService, .path = u"mydrv"};
  EXPECT_FALSE(AddReg(*inf, u"R", &context, *registry));
  auto service = registry->OpenServices()->OpenKey(u"mydrv");
  EXPECT_TRUE(service->FindValue(u"A"));
  EXPECT_FALSE(service->FindValue(u"B"));
  // Without a context HKR has no key to stand for, so the same section fails.
  EXPECT_FALSE(AddReg(*inf, u"R", nullptr, *registry));
  EXPECT_FALSE(AddReg(*inf, u"Missing", &context, *registry));
}

}  // namespace
}  // namespace ZazedadOzudedur
