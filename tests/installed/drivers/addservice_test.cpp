/*
 * Installs services from INF texts into the SYSTEM hive of a small FAT volume. Each test parses a
 * text, hands one of its sections to InstallServices and then looks at the open registry, or at
 * the stored hive through Shown. Shown takes the fixture's registry and volume apart, so it has to
 * come last in a test. The cases cover the values written, the choice of the associated service,
 * failures halfway, and sections reached through Include and Needs.
 */
#include "installed/drivers/addservice.h"

#include <gtest/gtest.h>

#include "installed/drivers/inf.h"
#include "installed/drivers/win_sources.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/memory_file.h"
#include "support/fat_volume.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "user_folder.h"

namespace ZazedadOzudedur {
namespace {

using support::Hive;
using support::Text;

// The memory file ends with this function, so the tests rely on an Inf that does not go back to
// it.
std::unique_ptr<Inf> ParseText(std::string_view text) {
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return ParseInf(*file, nullptr, 0);
}

// The service "kept" exists beforehand with Start 2, for the flag that protects a start type.
const std::string kSystem =
    "add Select\ncd Select\nsetval 1\nCurrent\ndword:1\ncd \\\nadd ControlSet001\n"
    "cd ControlSet001\nadd Services\ncd Services\nadd kept\ncd kept\nsetval 1\nStart\ndword:2";

// Needs and Include lead back and forth between two INFs of the target's INF folder.
const std::string kLoop =
    "[Loop.Services]\nInclude = loop.inf\nNeeds = Loop.Services\n"
    "AddService = looped,,svc\n[svc]\nServiceType=1\nStartType=3\nErrorControl=1\n"
    "ServiceBinary=%12%\\l.sys\n";

class Services : public testing::Test {
 protected:
  // The registry and the sources are both opened from the volume's root, so the volume has to be
  // filled first. Its two INFs are the ones that Include lines can reach.
  Services()
      : volume_(support::VolumeType::kFat16,
                {{"WINDOWS/SYSTEM32/CONFIG/SYSTEM", Hive(kSystem)},
                 {"WINDOWS/INF/LOOP.INF", Text(kLoop)},
                 {"WINDOWS/INF/OTHER.INF",
                  Text("[Other.Services]\nAddService = other,,s\n[s]\nServiceType=1\n"
                       "StartType=1\nErrorControl=1\nServiceBinary=o.sys\n")}}) {
    registry_ = WindowsRegistry::Create(volume_.root->OpenDir(u"WINDOWS"));
    sources_ = CreateWinSources(*volume_.root, u"WINDOWS");
  }

  // What hivexsh shows of the values of one service.
  std::string Shown(const std::string& service) {
    // Closing writes the hive; after that, whatever was opened from the volume goes before its
    // root and its disk. registry_ is null from here on.
    EXPECT_FALSE(registry_->Close());
    registry_.reset();
    sources_.reset();
    volume_.root.reset();
    volume_.disk.reset();
    support::ScratchDir out;
    support::OutputOf({"mcopy", "-n", "-i", volume_.image.string(),
                       "::WINDOWS/SYSTEM32/CONFIG/SYSTEM", (out / "hive").string()});
    return support::QueryHive(out / "hive", "cd \\ControlSet001\\Services\\" + service + "\nlsval");
  }

  // Declared first and therefore destroyed last, after the registry and the sources that were
  // opened from it.
  FatVolume volume_;
  std::unique_ptr<WindowsRegistry> registry_;
  std::unique_ptr<WinSources> sources_;
};

TEST_F(Services, WriteTheServiceKey) {
  // "gone" does not exist, and deleting it must not count as a failure. The empty item between the
  // commas of Dependencies is dropped, which leaves "+SCSI miniport" and "Tcpip". %12% ends up as
  // a path relative to the Windows folder, and the log name "security" leads to Eventlog\Security.
  const auto inf = ParseText(
      "[Strings]\nname=My driver\n[drv.Services]\nDelService = gone\n"
      "AddService = mydrv,0x00000002,mydrv_Service,mydrv_Log,security\n"
      "[mydrv_Service]\nDisplayName=%name%\nServiceType=1\nStartType=0\nErrorControl=1\n"
      "ServiceBinary=%12%\\mydrv.sys\nLoadOrderGroup=SCSI miniport\n"
      "Dependencies=+SCSI miniport, ,Tcpip\nAddReg=mydrv_Reg\n"
      "[mydrv_Reg]\nHKR,Parameters,Extra,0x00010001,7\n"
      "[mydrv_Log]\nAddReg=log_Reg\n[log_Reg]\nHKR,,TypesSupported,0x00010001,7\n");
  // Flag 2 in the AddService line marks the service that belongs to the device; its name comes
  // back here.
  std::optional<std::u16string> associated;
  EXPECT_TRUE(InstallServices(*inf, u"drv.Services", *registry_, *sources_, &associated));
  EXPECT_EQ(associated, u"mydrv");
  EXPECT_TRUE(registry_->OpenServices()
                  ->OpenKey(u"Eventlog\\Security\\mydrv")
                  ->FindValue(u"TypesSupported"));
  EXPECT_TRUE(registry_->OpenServices()->OpenKey(u"mydrv\\Parameters")->FindValue(u"Extra"));
  EXPECT_FALSE(registry_->OpenServices()->OpenKey(u"gone"));
  EXPECT_EQ(
      Shown("mydrv"),
      "\"DisplayName\"=\"My driver\"\n\"Type\"=dword:00000001\n\"Start\"=dword:00000000\n"
      "\"ErrorControl\"=dword:00000001\n"
      "\"ImagePath\"=str(2):\"System32\\\\drivers\\\\mydrv.sys\"\n\"Group\"=\"SCSI miniport\"\n"
      "\"Dependencies\"=hex(7):2b,00,53,00,43,00,53,00,49,00,20,00,6d,00,69,00,6e,00,69,00,70,"
      "00,6f,00,72,00,74,00,00,00,54,00,63,00,70,00,69,00,70,00,00,00,00,00\n");
}

TEST_F(Services, ChooseTheAssociatedServiceByLoadOrderGroup) {
  // All four services carry flag 2, so the flag alone does not decide. The answer is the one in
  // the group "scsi MINIPORT", matched without regard to case; the group "My Group" gives no
  // preference.
  const auto inf = ParseText(
      "[S]\nAddService=first,2,a\nAddService=second,2,b\nAddService=third,2,c\n"
      "AddService=fourth,2,d\n"
      "[a]\nServiceType=1\nStartType=3\nErrorControl=1\nServiceBinary=a.sys\n"
      "[b]\nServiceType=1\nStartType=3\nErrorControl=1\nServiceBinary=b.sys\nLoadOrderGroup=My "
      "Group\n"
      "[c]\nServiceType=1\nStartType=3\nErrorControl=1\nServiceBinary=c.sys\n"
      "[d]\nServiceType=1\nStartType=3\nErrorControl=1\nServiceBinary=d.sys\nLoadOrderGroup=scsi "
      "MINIPORT\n");
  // An old value must not survive the call.
  std::optional<std::u16string> associated = u"stale";
  EXPECT_TRUE(InstallServices(*inf, u"S", *registry_, *sources_, &associated));
  EXPECT_EQ(associated, u"fourth");
}

TEST_F(Services, KeepFlagsAndFailures) {
  const auto inf = ParseText(
      "[Keep]\nAddService=kept,0x10,k\n[k]\nServiceType=1\nStartType=0\nErrorControl=1\n"
      "ServiceBinary=k.sys\n"
      "[NoError]\nAddService=half,,h\n[h]\nServiceType=1\nStartType=0x3\nServiceBinary=h.sys\n"
      "[BadStart]\nAddService=bad,,b\n[b]\nServiceType=1\nStartType=three\nErrorControl=1\n"
      "ServiceBinary=b.sys\n[NoSection]\nAddService=none,,missing\n[BadFlags]\nAddService=x,q,k\n");
  // Flag 0x10 keeps the Start 2 that is there, although the INF says 0, while the other values are
  // still written.
  EXPECT_TRUE(InstallServices(*inf, u"Keep", *registry_, *sources_, nullptr));
  EXPECT_FALSE(InstallServices(*inf, u"NoError", *registry_, *sources_, nullptr));
  // ErrorControl is missing, so the call failed, but Start had been written by then and stays. It
  // also shows that 0x3 is read as a hexadecimal number.
  EXPECT_EQ(registry_->OpenServices()->OpenKey(u"half")->FindValue(u"Start")->bytes,
            (Bytes{3, 0, 0, 0}));
  EXPECT_FALSE(InstallServices(*inf, u"BadStart", *registry_, *sources_, nullptr));
  EXPECT_FALSE(InstallServices(*inf, u"NoSection", *registry_, *sources_, nullptr));
  EXPECT_FALSE(InstallServices(*inf, u"BadFlags", *registry_, *sources_, nullptr));
  EXPECT_FALSE(InstallServices(*inf, u"Missing", *registry_, *sources_, nullptr));
  // 40 characters are the whole Start line, 23 with its line break, and the first 17 of the Type
  // line.
  EXPECT_EQ(Shown("kept").substr(0, 40), "\"Start\"=dword:00000002\n\"Type\"=dword:0000");
}

TEST_F(Services, NeedsFollowsIncludesButNotInCircles) {
  const auto needs = ParseText(
      "[N]\nInclude=other.inf\nNeeds=Other.Services\n[Up]\nInclude=..\\other.inf\n"
      "Needs=Other.Services\n");
  EXPECT_TRUE(InstallServices(*needs, u"N", *registry_, *sources_, nullptr));
  EXPECT_TRUE(registry_->OpenServices()->OpenKey(u"other"));
  // A name that would climb out of the INF folder is not opened, and is told.
  drivers_test::UserFolder user;
  // The skipped include does not fail the installation.
  EXPECT_TRUE(InstallServices(*needs, u"Up", *registry_, *sources_, nullptr, &user));
  EXPECT_EQ(user.leaving, std::vector<std::u16string>{u"..\\other.inf"});
  // The same text is both the starting INF and the loop.inf that it includes, so the section needs
  // itself. The call has to end with a failure instead of recursing on.
  const auto loop = ParseText(kLoop);
  EXPECT_FALSE(InstallServices(*loop, u"Loop.Services", *registry_, *sources_, nullptr));
}

}  // namespace
}  // namespace ZazedadOzudedur
