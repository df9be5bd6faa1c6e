#include "boot_fixture.h"

#include "disks/holders/holder.h"
#include "installed/boot/boot_repair.h"
#include "runtime/base/byte_reader.h"

using namespace support;

BootTest::BootTest() {
  da_api_init();
  da_api_set_boot_repair(bwl::CreateBootRestore);
}

BootTest::~BootTest() {
  da_api_close();
  da_api_set_boot_repair({});
}

uint32_t BootTest::Id(size_t drive, uint32_t number) const {
  return machine_.Partition(drive, number).Id();
}

DaError BootTest::Commit(const Steps& steps) {
  da_api_set(DaId::tmp, 0);
  for (const auto& [id, value] : steps) da_api_set(id, value);
  EXPECT_EQ(da_api_error(), DaError::kNone);
  da_api_boot_restore_create();
  return da_api_error();
}

DaError BootTest::Move(size_t drive, uint32_t number, uint32_t begin) {
  const uint32_t size = machine_.Partition(drive, number).Size();
  return Commit({{DaId::id, Id(drive, number)},
                 {DaId::context, 0},
                 {DaId::begin, begin},
                 {DaId::size, size},
                 {DaId::flush, 0}});
}

std::string BootTest::FatFile(size_t drive, size_t row, const std::string& name) const {
  const uint64_t offset = ReadPartitionTable(machine_.Image(drive)).at(row).start * 512;
  return OutputOf(
      {"mtype", "-i", machine_.Image(drive).string() + "@@" + std::to_string(offset), "::" + name});
}

Bytes TextFile(std::string_view text) { return {text.begin(), text.end()}; }

Bytes MakeKernel(uint16_t major, uint16_t minor, bool pe32_plus) {
  constexpr uint32_t kHeader = 0x80, kSection = kHeader + 0x18 + 0xF0, kTree = 0x400;
  constexpr uint32_t kAddress = 0x5000, kDirectory = 0x80000000;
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
