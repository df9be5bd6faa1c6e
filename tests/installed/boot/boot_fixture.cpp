/*
 * Brings the API up with boot repair plugged in for each test and takes both down afterwards.
 * Tests queue settings through Commit, then read the resulting disk image with mtype.
 */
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
  // A failed setting is reported here, but the create call still runs, and its outcome is what the
  // caller gets.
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
  // mtype takes the volume's place in bytes after "@@": a start at sector 2048 gives 1048576.
  const uint64_t offset = ReadPartitionTable(machine_.Image(drive)).at(row).start * 512;
  return OutputOf(
      {"mtype", "-i", machine_.Image(drive).string() + "@@" + std::to_string(offset), "::" + name});
}

Bytes TextFile(std::string_view text) { return {text.begin(), text.end()}; }
