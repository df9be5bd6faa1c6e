// The driver files that the wizards' driver tests put on C: beside the archives: the forced IDE
// package, and a storage with the drivers of the SCSI controller and the network card.
#pragma once

#include <string>

#include "support/hives/hives.h"
#include "support/hives/windows_skeleton.h"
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

}  // namespace wizards_test
