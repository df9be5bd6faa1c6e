// An archive on a medium in memory, with short ways to fill it and to get things back.
#pragma once

#include "imaging/image/image_builder.h"
#include "imaging/image/image_reader.h"
#include "imaging/media/multi_file_appender.h"
#include "imaging/volume/errors.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/file_tree.h"
#include "support/memory_directory.h"
#include "support/test_disk.h"

namespace resizer {

using namespace support;

// All of `disk`, with its file system read.
PartitionParameters PartitionOn(Fdisk::SimpleDisk& disk);

// Runs decode_image.py.
Bytes RunDecoder(Command arguments, ConstByteSpan input = {});

// Whatever is not returned as an ErrorRef is thrown.
class TestArchive {
 public:
  // An appender, once the archive exists.
  std::unique_ptr<BackupImageBuilder> OpenBuilder();
  std::unique_ptr<BackupImageReader> OpenReader();

  // Adds a point with one partition.
  ErrorRef Backup(const PartitionParameters& partition, const FsDescription& description = {});
  ErrorRef Backup(const Bytes& sectors);
  // Restores an item as it was stored, over other bytes.
  Bytes Restore(uint32_t item);
  ErrorRef Check();
  // Asks decode_image.py.
  Bytes Decode(const std::string& command, uint32_t item = 0);
  uint64_t Size() const;

  Medium medium;
  BackupImageBuilder::Parameters parameters;
  uint64_t volume_size = backupmedia::kNoSizeLimit;
};

}  // namespace resizer
