/*
 * Builds the smallest files that pass for parts of a Windows installation: a kernel that carries a
 * version resource, a bare PE header, and the text of a boot.ini. The binary ones start as zeros,
 * and only the fields that matter are stored.
 */
#include "support/windows_files.h"

#include <utility>

#include "runtime/base/byte_reader.h"

namespace support {

Bytes MakeKernel(uint16_t major, uint16_t minor, bool pe32_plus) {
  constexpr uint32_t kHeader = 0x80, kSection = kHeader + 0x18 + 0xF0, kTree = 0x400;
  constexpr uint32_t kAddress = 0x5000, kDirectory = 0x80000000;
  // Each value is stored as 32 bits, so order matters: the word at kTree + 14 also covers the two
  // bytes at kTree + 0x10, which the next entry then sets. Address 0x5000 maps to file offset
  // 0x400, so the data at 0x5100 lies at 0x500. Version 6.1 is stored as 0x00060001.
  const std::pair<uint32_t, uint32_t> words[] = {
      {0, 0x5A4D},
      {0x3C, kHeader},
      {kHeader, 0x4550},
      {kHeader + 6, 1},
      {kHeader + 0x14, 0xF0},
      {kHeader + 0x18, pe32_plus ? 0x20B : 0x10B},
      {kHeader + (pe32_plus ? 0x98 : 0x88), kAddress},
      {kSection + 8, 0x400},
      {kSection + 0x0C, kAddress},
      {kSection + 0x10, 0x400},
      {kSection + 0x14, kTree},
      // Types: an icon and the version. Then one name, one language, and the data.
      {kTree + 14, 2},
      {kTree + 0x10, 3},
      {kTree + 0x14, kDirectory},
      {kTree + 0x18, 16},
      {kTree + 0x1C, kDirectory | 0x20},
      {kTree + 0x20 + 14, 1},
      {kTree + 0x34, kDirectory | 0x40},
      {kTree + 0x40 + 14, 1},
      {kTree + 0x54, 0x60},
      {kTree + 0x60, kAddress + 0x100},
      {kTree + 0x128, 0xFEEF04BD},
      {kTree + 0x130, major << 16 | minor},
  };
  Bytes file(0x800);
  for (const auto& [offset, word] : words) StoreRecord<le32>(file, offset, word);
  return file;
}

Bytes MakePeHeader(uint16_t machine) {
  constexpr uint32_t kHeader = 0x80;
  Bytes file(0x98);
  StoreRecord<le16>(file, 0, 0x5A4D);
  StoreRecord<le32>(file, 0x3C, kHeader);
  StoreRecord<le32>(file, kHeader, 0x4550);
  // Stored as 16 bits, to leave the field behind it zero.
  StoreRecord<le16>(file, kHeader + 4, machine);
  return file;
}

std::string BootIniFor(int partition, const std::string& folder, const std::string& name,
                       int disk) {
  // The same path serves as the default and as the entry, since the loader matches one against the
  // other.
  const std::string arc = "multi(0)disk(0)rdisk(" + std::to_string(disk) + ")partition(" +
                          std::to_string(partition) + ")\\" + folder;
  return "[boot loader]\r\ntimeout=30\r\ndefault=" + arc + "\r\n[operating systems]\r\n" + arc +
         "=\"" + name + "\" /fastdetect\r\n";
}

}  // namespace support
