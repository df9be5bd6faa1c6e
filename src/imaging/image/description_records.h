// The records of disks, hide modes and file-system descriptions. The readers leave the all-read
// check to their caller.

#pragma once

#include <string>

#include "imaging/image/descriptions.h"
#include "imaging/image/records.h"

namespace resizer {

void PutFsDescription(const FsDescription& description, RecordWriter& writer);
FsDescription GetFsDescription(RecordReader& reader);

void PutDiskDescription(const DiskDescription& disk, RecordWriter& writer);
DiskDescription GetDiskDescription(RecordReader& reader);

void PutHideMode(HideMode mode, RecordWriter& writer);
HideMode GetHideMode(RecordReader& reader);
// Also accepts the disk records that older hide-mode items carry.
HideMode ReadHideModeItem(RecordReader& reader);

// Only whether the data is compressed is stored; that is all that a decompressor needs.
void EncodeCompressionAlgorithm(int level, RecordWriter& writer);
int DecodeCompressionAlgorithm(RecordReader& reader);

// A name of n characters: n | their low bytes | their high bytes.
void PutLabel(std::u16string_view text, RecordWriter& writer);
std::u16string GetLabel(RecordReader& reader);

}  // namespace resizer
