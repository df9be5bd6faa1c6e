#include "installed/drivers/driver_enumeration.h"

#include <gmock/gmock.h>

#include "installed/drivers/driver_sources.h"
#include "support/hives/windows_skeleton.h"
#include "support/memory_directory.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::String;

using support::Text;

std::vector<std::string> Names(DriverList& list) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    names.push_back(list.GetItem(i)->GetManufacturer().ToUtf8() + "/" +
                    list.GetItem(i)->GetModel().ToUtf8());
  }
  return names;
}

TEST(DriverEnumeration, OneDriverForEachDeviceOfTheModelsSections) {
  support::Medium medium;
  medium.files[u"net.INF"] = Text(R"([Version]
ClassGuid={4D36E972-E325-11CE-BFC1-08002BE10318}
[Strings]
maker="Maker Inc"
[Manufacturer]
%maker% = Models, NTx86
[Models]
"Card A" = InstallA, PCI\VEN_1&DEV_1
[Models.NTx86]
"Card A" = InstallA, PCI\VEN_1&DEV_2
"Card A" = InstallB, PCI\VEN_1&DEV_3
"No ids" = InstallA
[InstallA.NTx86]
CopyFiles = @a.sys
[InstallB]
)");
  medium.files[u".inf"] = Text("[Manufacturer]\nX = M\n[M]\nY = I, id\n[I]\n");
  medium.files[u"broken.txt"] = Text("[");
  const auto list = EnumDrivers(support::OpenDirectory(medium));
  EXPECT_THAT(Names(*list), testing::ElementsAre("Maker Inc/Card A"));
  const auto driver = Processor::Query<PrivateDriver>(list->GetItem(0));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->GetText(), String(u"InstallA"));
  ASSERT_NE(driver->GetDriverSources(), nullptr);
  EXPECT_EQ(driver->GetDriverSources()->GetSource(0)->file_name, String(u"net.INF"));
}

TEST(DriverEnumeration, ATxtsetupOemHidesTheInfFiles) {
  support::Medium medium;
  medium.files[u"txtsetup.oem"] = Text(R"([Disks]
d1 = "Disk", \tag, \
[scsi]
ctrl = "Controller X"
[Files.scsi.ctrl]
driver = d1, ctrl.sys, ctrl
)");
  medium.files[u"other.inf"] = Text("[Manufacturer]\nX = M\n[M]\nY = I, id\n[I]\n");
  const auto list = EnumDrivers(support::OpenDirectory(medium));
  EXPECT_THAT(Names(*list), testing::ElementsAre("SCSI/Controller X"));
  // A driver knows its INF by the checksum of the file it was read from.
  String name;
  EXPECT_NE(list->GetItem(0)->GetResult(name), 0u);
  EXPECT_EQ(name, String(u"txtsetup.oem"));

  // One INF named by the caller is read without regard to the txtsetup.oem beside it.
  EXPECT_THAT(Names(*EnumDrivers(support::OpenDirectory(medium), u"other.inf")),
              testing::ElementsAre("X/Y"));
  EXPECT_THAT(Names(*EnumDrivers(support::OpenDirectory(medium), u"..\\other.inf")),
              testing::IsEmpty());
}

TEST(DriverEnumeration, NoFolderIsAnError) {
  try {
    EnumDrivers(nullptr);
    ADD_FAILURE();
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x1D0002u);
  }
}

}  // namespace
