// The pieces of a restored Windows XP for driver-injection tests: its files on an NTFS volume,
// its hives, the driver packages that fit it, and the machine it is to start on, written in the
// form of sysfs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/file_tree.h"
#include "support/scratch.h"
#include "support/text_content.h"

namespace support {

// A hive made by hivexsh from `script`.
Bytes Hive(const std::string& script);
// A cabinet made by gcab of one file, dated as `stamp` says (touch -d).
Bytes Cabinet(const std::string& name, const std::string& content, const std::string& stamp);
// A DSDT compiled by iasl with one processor under \_PR_: a uniprocessor ACPI machine.
Bytes Dsdt();
// An ACPI 1.0 FACP; the firmware layer points it at the DSDT and makes its checksum.
Bytes Facp();
// The first 64 bytes of a PCI function's configuration space.
Bytes PciConfig(uint16_t vendor, uint16_t device, uint8_t base_class, uint8_t sub_class);
// A boot-critical driver package of one service and one file beside the INF.
std::string ServiceInf(const std::string& class_guid, const std::string& date,
                       const std::string& service, const std::string& models);

inline const std::string kScsiClass = "{4D36E97B-E325-11CE-BFC1-08002BE10318}";
inline const std::string kHdcClass = "{4D36E96A-E325-11CE-BFC1-08002BE10318}";
inline const std::string kScsiModel = "\"SCSI controller\"=Inst,PCI\\VEN_1000&DEV_0030\r\n";

// The system's hives: the network card of the machine that the system came from, with a fixed
// address, and the search path of Plug and Play.
extern const std::string kSystemHive;
extern const std::string kSoftwareHive;
// The system's own HAL package, whose file lies only in a cabinet of the driver cache.
extern const std::string kHalInf;
// The package of the old network card.
extern const std::string kOldNetInf;
// The present network card's package.
extern const std::string kNewNetInf;

// An XP in its folder WINDOWS, with its loader and boot.ini naming partition 1, as a restore
// left it.
FileTree RestoredXpTree();
// SCSI and network controllers beside a host bridge, on a uniprocessor ACPI machine.
void WriteDriverMachine(const Path& sysfs);

}  // namespace support
