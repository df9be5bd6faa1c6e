// Image archives for the wizards' tests, written with the image builder onto any directory.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <string_view>

#include "imaging/image/image_builder.h"
#include "imaging/media/multi_file_writer.h"
#include "imaging/resizer/operations.h"
#include "operations/backup/image_texts.h"
#include "support/file_tree.h"
#include "support/test_disk.h"

namespace wizards_test {

inline std::string Bocu(std::u16string_view text) {
  return DaProcessor::EncodeImageDescription(Processor::String(text)).value();
}

struct ImageCase {
  std::string comment;  // the stored bytes
  std::string password;
  uint64_t volume_size = backupmedia::kNoSizeLimit;
  size_t data_bytes = 256 * 512;  // of the partition, which is stored sector by sector
};

// Writes an image of one small partition, stored sector by sector.
inline void WriteImage(rio_dir& root, std::u16string_view name, const ImageCase& image) {
  ErrorRef error;
  auto file = backupmedia::CreateMultiFileArchiveWriter(
      root, name, nullptr, {.no_prompt = true, .size_limit = image.volume_size}, error);
  ASSERT_TRUE(file) << std::hex << error.Code();
  std::unique_ptr<BackupImageBuilder> builder;
  ASSERT_FALSE(CreateBuilder(std::move(file), builder));
  if (!image.password.empty()) {
    ASSERT_TRUE(builder->SetPassword(ConstByteSpan(
        reinterpret_cast<const uint8_t*>(image.password.data()), image.password.size())));
  }
  ASSERT_FALSE(builder->SetComment(image.comment));
  support::MemoryDisk disk(support::RandomContent(image.data_bytes, 3));
  resizer::PartitionParameters partition = {
      .device = &disk,
      .sector_size = disk.sector_size(),
      .partition_sectors = static_cast<uint32_t>(disk.sector_count()),
      .candidate_types = resizer::kAllFsTypes};
  std::ignore = resizer::ReadFileSystemStructures(partition);
  const resizer::FsDescription description{.sector_by_sector = true};
  builder->SelectBase(partition, description);
  ASSERT_FALSE(builder->PrepareBases());
  ASSERT_FALSE(builder->BackupPartition(partition, description, {}));
  ASSERT_FALSE(builder->Close());
}

}  // namespace wizards_test
