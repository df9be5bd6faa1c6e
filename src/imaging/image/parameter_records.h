// The records of PartitionParameters and FormatParameters.

#pragma once

#include "imaging/image/records.h"
#include "imaging/volume/format_parameters.h"
#include "imaging/volume/partition_parameters.h"

namespace resizer {

// Inside an item. The reader leaves the all-read check to its caller.
void PutPartitionDescription(const PartitionParameters& partition, RecordWriter& writer);
PartitionParameters GetPartitionDescription(RecordReader& reader);

// One record for each bit of `mask`: empty for a clear option, 01 for a set one.
void PutFormatFlags(uint32_t values, uint32_t mask, RecordWriter& writer);
void GetFormatFlags(uint32_t& values, uint32_t& mask, RecordReader& reader);

FsType GetFsTypeFromFlags(RecordReader& reader);

// As blocks of their own, for callers that keep parameters as bytes. `size` receives how much of
// `buffer` is used. Devices, cancel flags and callbacks are not stored.
ErrorRef SerializeFormatParameters(ByteSpan buffer, size_t& size,
                                   const FormatParameters& parameters);
ErrorRef ParseFormatParameters(ConstByteSpan block, FormatParameters& parameters);
ErrorRef SerializePartitionParameters(ByteSpan buffer, size_t& size,
                                      const PartitionParameters& partition);
ErrorRef ParsePartitionParameters(ConstByteSpan block, PartitionParameters& partition);

}  // namespace resizer
