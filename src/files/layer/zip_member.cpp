#include "files/layer/zip_member.h"

#include "runtime/base/arithmetic.h"

namespace {

constexpr size_t kInputSize = 32 * kKiB;

bool Describes(const zip::LocalHeader& header, const zip::Description& member) {
  const zip::Description& local = header.member;
  if (header.signature != zip::LocalHeader::kSignature || local.method != member.method) {
    return false;
  }
  return (local.flags & zip::Description::kFlagSizesFollow) != 0 ||
         (local.crc == member.crc && local.packed_size == member.packed_size &&
          local.size == member.size);
}

}  // namespace

bool zip::ReadAt(ri_file& archive, uint64_t position, ByteSpan buffer) {
  archive.SeekSet(position);
  return stream_read_exact(archive, buffer);
}

file_in_zip::file_in_zip(ri_file& archive, const zip::Description& member, uint64_t header_position,
                         uint64_t limit)
    : archive_(archive),
      member_(member),
      packed_left_(member.packed_size),
      unpacked_left_(member.size) {
  if (member_.method != zip::kStored && member_.method != zip::kDeflated) {
    SetError(FileError::kNotSupported);
    return;
  }
  FindData(header_position, limit);
  if (ok() && member_.method == zip::kDeflated) StartInflating();
}

file_in_zip::~file_in_zip() { inflateEnd(&inflater_); }

size_t file_in_zip::Read(ByteSpan buffer) {
  if (failed() || buffer.empty()) return 0;
  buffer = buffer.first(std::min<size_t>(buffer.size(), unpacked_left_));
  const size_t done = member_.method == zip::kStored ? ReadPacked(buffer) : Inflate(buffer);
  if (failed()) return 0;

  crc_ = crc32_z(crc_, buffer.data(), done);
  unpacked_left_ -= done;
  if (done < buffer.size() || (unpacked_left_ == 0 && crc_ != member_.crc)) {
    SetError(FileError::kDamaged);
    return 0;
  }
  return done;
}

uint64_t file_in_zip::Rewind() {
  if (ok()) SetError(FileError::kNotSupported);
  return 0;
}

// Nothing is read out of bounds: that would leave an error in the archive, and so in every member.
void file_in_zip::FindData(uint64_t header_position, uint64_t limit) {
  zip::LocalHeader header;
  if (!RangeFits(header_position, sizeof(header), limit)) return SetError(FileError::kDamaged);
  if (!zip::ReadAt(archive_, header_position, WritableBytesOf(header))) {
    return SetError(FileError::kRead);
  }
  read_position_ =
      header_position + sizeof(header) + header.member.name_length + header.member.extra_length;
  if (!Describes(header, member_) || !RangeFits(read_position_, packed_left_, limit)) {
    SetError(FileError::kDamaged);
  }
}

void file_in_zip::StartInflating() {
  input_.resize(kInputSize);
  if (inflateInit2(&inflater_, -MAX_WBITS) != Z_OK) SetError(FileError::kOutOfMemory);
}

size_t file_in_zip::ReadPacked(ByteSpan buffer) {
  buffer = buffer.first(std::min<size_t>(buffer.size(), packed_left_));
  if (!zip::ReadAt(archive_, read_position_, buffer)) {
    SetError(FileError::kRead);
    return 0;
  }
  read_position_ += buffer.size();
  packed_left_ -= buffer.size();
  return buffer.size();
}

size_t file_in_zip::Inflate(ByteSpan buffer) {
  inflater_.next_out = buffer.data();
  inflater_.avail_out = static_cast<uInt>(buffer.size());
  while (inflater_.avail_out > 0) {
    if (inflater_.avail_in == 0) {
      inflater_.next_in = input_.data();
      inflater_.avail_in = static_cast<uInt>(ReadPacked(input_));
    }
    if (inflate(&inflater_, Z_SYNC_FLUSH) != Z_OK) break;
  }
  return buffer.size() - inflater_.avail_out;
}
