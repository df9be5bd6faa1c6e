// The extended attributes of an inode, which lie in the room that an inode of more than 128 bytes
// has behind its record, and in its attribute block:
//
//   room   le16 extra record size | extra record | magic | entries, up to a zero word | values
//   block  AttributeHeader | entries, up to a zero word | ... | values
//
// An entry's value lies at its offset from the first entry in the room, and from the start of the
// block in a block. A block's entries are sorted, for the kernel stops looking at the first that
// sorts after the one it seeks. They travel as a kExtendedAttributes stream (backup_stream.h).
#pragma once

#include "files/ext2/ext2_inode.h"

namespace parter_ext2 {

// As a kExtendedAttributes stream; empty where the inode has none. The attributes of a room or a
// block that is malformed, and values that lie in inodes of their own, are left out.
Bytes ExtendedAttributesOf(ext2InodeImpl& inode);

// Whether a block holds attributes as the checker reads them: its magic, a count of one block, and
// entries whose names and values lie inside it. One that does not is damage, whose pointer e2fsck
// clears: ExtendedAttributesOf leaves out all that it holds.
bool HoldsAttributes(ConstByteSpan block);

// An attribute block that holds the attributes of a stream, with its hashes; empty where it holds
// none. kDamaged for a malformed stream. Those that one block cannot hold beside the smaller ones
// are left out, and their names, as Linux shows them ("user.note"), go into `left_out`.
Bytes AttributeBlockOf(ConstByteSpan attributes, uint32_t block_size,
                       std::vector<std::string>& left_out);

}  // namespace parter_ext2
