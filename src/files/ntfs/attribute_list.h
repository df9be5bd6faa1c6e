// The attribute list, which a file gets with its first extension record. It has one
// AttributeListEntry for each of the file's other entries, ordered by type, name and VCN.

#pragma once

#include <map>

#include "files/ntfs/record_segment.h"

namespace ntfs {

inline constexpr size_t kLargestAttributeList = 256 * kKiB;

// By record number.
using RecordSegments = std::map<uint32_t, RecordSegment>;

std::vector<AttributeListEntry> ParseAttributeList(ConstByteSpan list);
Bytes MakeAttributeList(const RecordSegments& segments, const UpcaseTable& upcase);

}  // namespace ntfs
