// The driver files that the wizards' driver tests put on C: beside the archives: the forced IDE
// package, and a storage with the drivers of the SCSI controller and the network card; and what a
// restored Windows holds once a run has installed them.
#pragma once

#include <gmock/gmock.h>

#include <string>

#include "support/command.h"
#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
#include "support/scratch.h"
#include "support/volumes.h"

namespace wizards_test {

// Made when a test needs it: the texts of the shared skeleton are built by another file's
// initialisers.
inline support::FileTree DriverTree() {
  const std::string ide_models =
      "\"Primary channel\"=Inst,primary_ide_channel\r\n"
      "\"Secondary channel\"=Inst,secondary_ide_channel\r\n";
  return {
      {"forced/fastide.inf",
       support::Text(support::ServiceInf(support::kHdcClass, "05/05/2005", "fastide", ide_models))},
      {"forced/fastide.sys", support::Text("fast ide")},
      {"drivers/lsi/lsi.inf", support::Text(support::ServiceInf(support::kScsiClass, "02/01/2005",
                                                                "lsi_new", support::kScsiModel))},
      {"drivers/lsi/lsi_new.sys", support::Text("new lsi")},
      {"drivers/net/e1000.inf", support::Text(support::kNewNetInf)},
      {"drivers/net/e1000.sys", support::Text("intel card")},
  };
}

// DriverTree() whose network card's INF also names a file whose name would lead out of the
// driver's folder.
inline support::FileTree DriverTreeWithPathName() {
  support::FileTree drivers = DriverTree();
  std::string inf(drivers.at("drivers/net/e1000.inf").begin(),
                  drivers.at("drivers/net/e1000.inf").end());
  const std::string single = "CopyFiles=@e1000.sys";
  inf.replace(inf.find(single), single.size(),
              "CopyFiles=Card.Copy\r\n[Card.Copy]\r\ne1000.sys\r\n..\\c.sys");
  drivers["drivers/net/e1000.inf"] = support::Text(inf);
  return drivers;
}

// The files of a restored Windows after a run that installed the IDE and SCSI drivers of
// DriverTree(): both drivers' files, the SCSI controller's service started from its file, and the
// forced IDE driver in the critical device database for the primary channel. The system hive is
// read from a copy at `hive`.
inline void ExpectDriverTreeInstalled(const support::FileTree& files, const support::Path& hive) {
  const support::FileTree drivers = DriverTree();
  EXPECT_EQ(files.at("WINDOWS/system32/drivers/fastide.sys"), drivers.at("forced/fastide.sys"));
  EXPECT_EQ(files.at("WINDOWS/system32/drivers/lsi_new.sys"),
            drivers.at("drivers/lsi/lsi_new.sys"));
  support::WriteFile(hive, files.at("WINDOWS/system32/config/system"));
  EXPECT_EQ(support::OutputOf(
                {"hivexget", hive.string(), "\\ControlSet001\\Services\\lsi_new", "ImagePath"}),
            "System32\\drivers\\lsi_new.sys\n");
  EXPECT_THAT(support::QueryHive(hive,
                                 "cd \\ControlSet001\\Control\\CriticalDeviceDatabase\\"
                                 "primary_ide_channel\nlsval"),
              testing::HasSubstr("\"Service\"=\"fastide\""));
}

}  // namespace wizards_test
