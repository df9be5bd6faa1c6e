#include "support/hives/hives.h"

#include "installed/registry/hive_format.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "support/command.h"

namespace support {
namespace {

using namespace hive;

// No tool makes a hive from nothing.
Bytes EmptyHive(uint32_t minor_version) {
  constexpr int32_t kRoot = 0x20, kSecurity = 0x78, kFree = 0x98;
  HiveBaseBlock base{.magic = HiveBaseBlock::kMagic,
                     .major_version = 1,
                     .minor_version = minor_version,
                     .file_format = 1,
                     .root_key = kRoot,
                     .bins_size = kPageSize};
  uint32_t checksum = 0;
  for (ByteReader words(BytesOf(base)); !words.AtEnd();) checksum ^= words.Read<le32>();
  base.checksum = checksum;

  ByteWriter file;
  file.Write(base);
  file.PadToMultipleOf(kPageSize);
  file.Write(BinHeader{.magic = BinHeader::kMagic, .size = kPageSize});
  file.Write<sle32>(kRoot - kSecurity);
  file.Write(KeyRecord{.signature = KeyRecord::kSignature,
                       .flags = 0x2C,
                       .subkey_list = kNoCell,
                       .volatile_subkey_list = kNoCell,
                       .value_list = kNoCell,
                       .security = kSecurity,
                       .class_name = kNoCell,
                       .name_size = 4});
  file.WriteTerminatedText("ROOT");
  file.PadToMultipleOf(8);
  file.Write<sle32>(kSecurity - kFree);
  file.Write(SecurityRecord{SecurityRecord::kSignature, 0, kSecurity, kSecurity, 1, 8});
  file.WriteZeros(8);
  file.Write<le32>(kPageSize - kFree);
  file.PadToMultipleOf(kPageSize);
  return file.Take();
}

}  // namespace

void MakeHive(const Path& file, const std::string& script, uint32_t minor_version) {
  WriteFile(file, EmptyHive(minor_version));
  if (!script.empty()) OutputOf({"hivexsh", "-w", file}, script + "\ncommit\n");
}

std::string QueryHive(const Path& file, const std::string& script) {
  return OutputOf({"hivexsh", file}, script + '\n');
}

}  // namespace support
