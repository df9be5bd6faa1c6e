// Names for computers, disks and partitions that survive a restart and a change of disk order. Each
// level is named by the most stable thing that it has:
//
//   computer    \local
//   disk        \hd_ev   \hd_sign(0A1B2C3D)   \hd_partsn(SERIAL)   \hd_num(2)
//   partition   \vol_guid(GUID)   \part_sn(SERIAL)start(2048)   \part_type(83)num(1)
//
// Serials and GUIDs are written as little-endian 32-bit words of eight hex digits each.
#pragma once

#include <string>
#include <string_view>

namespace disks {

class da_computer;
class holder;
class stddisk;

// The same for every computer.
std::u16string ComputerIdString();
// May write a new signature to the disk; see EnsureUniqueSignature.
std::u16string DiskIdString(stddisk& disk);
// Empty for a holder that is not a partition.
std::u16string PartitionIdString(const holder& item);

template <typename T>
struct IdMatch {
  T* object = nullptr;
  bool more = false;       // Another level follows in the text.
  bool uncertain = false;  // Several objects match, or only a position did.
};

// `computer` is the one that "local" stands for; null means the default computer.
IdMatch<da_computer> ParseComputerId(da_computer* computer, std::u16string_view text);
IdMatch<stddisk> ParseDiskId(da_computer* computer, std::u16string_view text);
IdMatch<holder> ParsePartitionId(da_computer* computer, std::u16string_view text);

}  // namespace disks
