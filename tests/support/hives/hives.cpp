/*
 * Builds registry hives for tests. EmptyHive lays out the smallest hive by hand, and hivexsh then
 * adds keys and values to it from a script. MakeBcdStore composes such a script for a boot store,
 * and BcdDeviceText gives the device value both to that script and to tests that read the store
 * back.
 */
#include "support/hives/hives.h"

#include "installed/registry/hive_format.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "runtime/utilities/number_text.h"
#include "support/command.h"

namespace support {
namespace {

using namespace hive;

// No tool makes a hive from nothing.
Bytes EmptyHive(uint32_t minor_version) {
  // Cell offsets count from the start of the bin, which follows the base block. The root key comes
  // right after the 32-byte bin header, and the three cells together fill the bin exactly. A
  // change in the size of one record moves the offsets after it.
  constexpr int32_t kRoot = 0x20, kSecurity = 0x78, kFree = 0x98;
  HiveBaseBlock base{.magic = HiveBaseBlock::kMagic,
                     .major_version = 1,
                     .minor_version = minor_version,
                     .file_format = 1,
                     .root_key = kRoot,
                     .bins_size = kPageSize};
  // The checksum is the XOR of the block's 32-bit words, taken while its own field is still zero.
  // Every other field must be set before this.
  uint32_t checksum = 0;
  for (ByteReader words(BytesOf(base)); !words.AtEnd();) checksum ^= words.Read<le32>();
  base.checksum = checksum;

  ByteWriter file;
  file.Write(base);
  file.PadToMultipleOf(kPageSize);
  file.Write(BinHeader{.magic = BinHeader::kMagic, .size = kPageSize});
  // A negative size marks a cell in use: 0x20 - 0x78 = -0x58, or 88 bytes with the size field and
  // padding.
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
  // Both links name the cell itself, which makes a ring of one record.
  file.Write(SecurityRecord{SecurityRecord::kSignature, 0, kSecurity, kSecurity, 1, 8});
  file.WriteZeros(8);
  // A positive size marks a free cell; this one takes the rest of the page, where hivexsh can put
  // new cells.
  file.Write<le32>(kPageSize - kFree);
  file.PadToMultipleOf(kPageSize);
  return file.Take();
}

}  // namespace

void MakeHive(const Path& file, const std::string& script, uint32_t minor_version) {
  WriteFile(file, EmptyHive(minor_version));
  // hivexsh changes the file only with -w and only at commit. With an empty script the bare hive
  // stays as written.
  if (!script.empty()) OutputOf({"hivexsh", "-w", file}, script + "\ncommit\n");
}

std::string QueryHive(const Path& file, const std::string& script) {
  return OutputOf({"hivexsh", file}, script + '\n');
}

std::string BcdDeviceText(uint32_t signature, uint64_t sector) {
  Bytes device(96, 0x11);
  StoreRecord<le32>(device, 0x10, 6);
  // The partition is identified by its byte offset: sector 2048 gives 0x100000, which appears in
  // the text as 00,00,10,00,00,00,00,00.
  StoreRecord<le64>(device, 0x20, sector * 512);
  StoreRecord<le32>(device, 0x38, signature);
  std::string text;
  for (const uint8_t byte : device) text += (text.empty() ? "" : ",") + FormatHex8(byte);
  std::ranges::transform(text, text.begin(), tolower);
  return text;
}

Bytes MakeBcdStore(uint32_t signature, uint64_t sector) {
  // Each element ends with "cd ..", back in the Elements key, so that elements can be chained. An
  // object starts from an absolute path and may follow anything. After "setval 1" hivexsh expects
  // exactly one name line and one value line.
  const auto element = [](const std::string& type, const std::string& value) {
    return "add " + type + "\ncd " + type + "\nsetval 1\nElement\n" + value + "\ncd ..\n";
  };
  const auto object = [](const std::string& name) {
    return "cd \\Objects\nadd " + name + "\ncd " + name + "\nadd Elements\ncd Elements\n";
  };
  const std::string device = "hex:3:" + BcdDeviceText(signature, sector);
  const ScratchDir scratch;
  // {bare} gets no Elements key, unlike the two objects after it.
  MakeHive(scratch / "BCD",
           "add Objects\ncd Objects\nadd {bare}\n" + object("{manager}") +
               element("25000004", "hex:3:1e,00,00,00,00,00,00,00") +
               element("23000003", "string:{other}") + object("{system}") +
               element("11000001", device) + element("21000001", device) +
               element("12000004", "string:Newer") + element("22000002", "string:\\Windows") +
               element("42000002", "string:\\System32\\winload.exe"),
           3);
  return ReadFile(scratch / "BCD");
}

}  // namespace support
