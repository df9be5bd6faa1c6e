/*
 * Works out where block 0 begins: kFat16 with 1 reserved sector, two tables of 200 and 32 root
 * sectors gives 433.
 */
#include "imaging/volume/partition_parameters.h"

namespace resizer {

uint32_t FirstDataSector(const PartitionParameters& information) {
  if (!IsFat(information.type)) return 0;
  const uint32_t root_sectors = information.type == FsType::kFat16 ? information.root_sectors : 0;
  return information.reserved_sectors + information.fat_count * information.fat_sectors +
         root_sectors;
}

}  // namespace resizer
