/*
 * Bytes gather in a buffer of one unit until a write passes its end or the stream finishes; the
 * unit then goes to the runs as stored clusters and holes. The runs grow only at their end, so
 * mapped_ follows the buffer's start, and holes close the distance between them. Changes to the
 * record go through Store. Calls to Write come in rising offsets and Finish comes last, since
 * without it the last unit stays in the buffer.
 */
#include "files/ntfs/packed_stream.h"

#include "files/ntfs/attribute.h"
#include "files/ntfs/damage.h"
#include "files/ntfs/nonres_attribute.h"
#include "files/ntfs/ntfs_driver.h"
#include "files/ntfs_format/lznt1.h"
#include "runtime/base/arithmetic.h"

namespace ntfs {

bool PackedStream::CanCompress(const BaseFileRecord& record) {
  return record.driver().geometry().cluster_size <= kLznt1ChunkSize;
}

PackedStream::PackedStream(BaseFileRecord& record, AttributeKey key, Packing packing)
    : record_(record),
      key_(std::move(key)),
      packing_(packing),
      cluster_size_(record.driver().geometry().cluster_size),
      unit_size_(kUnitClusters * cluster_size_),
      unit_(unit_size_),
      written_(kUnitClusters) {
  RequireSound(packing != Packing::kCompressed || CanCompress(record));
  Store([&] {
    const Attribute stream = Attribute::FindOrCreate(record_, key_);
    stream.SetSize(0);
    const AttributeEntry& plain = stream.entry();
    AttributeEntry packed =
        packing == Packing::kCompressed
            ? AttributeEntry::MakePackedExtent(key_, AttributeHeader::kCompressed, kUnitShift)
            : AttributeEntry::MakePackedExtent(key_, AttributeHeader::kSparse, 0);
    // The packed entry keeps the id of the one it replaces, read here before the assignment below
    // overwrites `plain`.
    packed.header().id = plain.header().id;
    record_.Edit(plain) = std::move(packed);
    record_.ForgetMap(key_);
  });
}

void PackedStream::Store(const std::function<void()>& action) {
  const NTFSDriver::ChangeScope scope(record_.driver(), unit_size_);
  record_.Change(action);
}

void PackedStream::Write(uint64_t offset, ConstByteSpan data) {
  RequireSound(offset >= end_ && RangeFits(offset, data.size(), INT64_MAX));
  end_ = offset;
  while (!data.empty()) {
    // With clusters of 4 KiB, a write at 200,000 after one that ended at 70,000 stores the unit at
    // 65,536 and moves the buffer to 196,608. The untouched unit at 131,072 becomes a hole when
    // the next one is stored.
    if (end_ >= unit_start_ + unit_size_) {
      if (unit_used_) StoreUnit(kUnitClusters);
      unit_start_ = RoundDown(end_, unit_size_);
    }
    const size_t at = end_ - unit_start_;
    const size_t count = std::min<uint64_t>(data.size(), unit_size_ - at);
    std::copy_n(data.begin(), count, unit_.begin() + at);
    for (size_t cluster = at / cluster_size_; cluster * cluster_size_ < at + count; ++cluster) {
      written_[cluster] = true;
    }
    unit_used_ = true;
    end_ += count;
    data = data.subspan(count);
  }
}

void PackedStream::Finish(uint64_t size) {
  RequireSound(size >= end_);
  end_ = size;
  if (unit_used_) {
    StoreUnit(std::min(kUnitClusters, DivideRoundingUp(end_ - unit_start_, cluster_size_)));
  }
  Store([&] {
    // A compressed value takes whole units, a sparse one whole clusters.
    const uint64_t round = packing_ == Packing::kCompressed ? unit_size_ : cluster_size_;
    HolesUpTo(RoundUp(end_, round));
    NonresAttribute(record_, key_).SetPackedSizes(end_, stored_clusters_ * cluster_size_);
  });
}

void PackedStream::StoreUnit(uint64_t clusters) {
  Store([&] {
    HolesUpTo(unit_start_);
    if (packing_ == Packing::kSparse) {
      StoreSparse(clusters);
    } else {
      StoreCompressed();
    }
    // After a jump ahead end_ lies past the runs, and in a last, partly filled unit the runs pass
    // end_; the smaller is right for both.
    NonresAttribute(record_, key_)
        .SetPackedSizes(std::min(end_, mapped_), stored_clusters_ * cluster_size_);
  });
  // Write copies only the bytes it is given, so what surrounds them in the next unit must already
  // be zero.
  std::ranges::fill(unit_, 0);
  written_.assign(kUnitClusters, false);
  unit_used_ = false;
}

void PackedStream::StoreSparse(uint64_t clusters) {
  for (uint64_t first = 0; first < clusters;) {
    // Neighbours of one kind go together: written, written, not, not, written gives two stored
    // clusters, a hole of two and one stored.
    uint64_t end = first + 1;
    while (end < clusters && written_[end] == written_[first]) ++end;
    if (written_[first]) {
      Append(ConstByteSpan(unit_).subspan(first * cluster_size_, (end - first) * cluster_size_));
    } else {
      AppendHole(end - first);
    }
    first = end;
  }
}

void PackedStream::StoreCompressed() {
  if (IsAllZero(unit_)) return AppendHole(kUnitClusters);
  // One cluster short of a unit, so a result that fits leaves room for a hole. With clusters of 4
  // KiB, 9,000 packed bytes take 3 clusters and a hole of 13.
  packed_.assign(unit_size_ - cluster_size_, 0);
  const uint64_t valid = std::min(unit_size_, end_ - unit_start_);
  if (const auto size = CompressLznt1(ConstByteSpan(unit_).first(valid), packed_)) {
    const uint64_t clusters = DivideRoundingUp(*size, cluster_size_);
    Append(ConstByteSpan(packed_).first(clusters * cluster_size_));
    AppendHole(kUnitClusters - clusters);
  } else {
    Append(unit_);
  }
}

void PackedStream::HolesUpTo(uint64_t offset) {
  if (offset > mapped_) AppendHole((offset - mapped_) / cluster_size_);
}

void PackedStream::Append(ConstByteSpan data) {
  next_cluster_ = NonresAttribute(record_, key_).AppendStored(data, next_cluster_);
  stored_clusters_ += data.size() / cluster_size_;
  mapped_ += data.size();
}

// Holes count in mapped_ but not in stored_clusters_, from which the packed size is taken.
void PackedStream::AppendHole(uint64_t clusters) {
  NonresAttribute(record_, key_).AppendHole(clusters);
  mapped_ += clusters * cluster_size_;
}

}  // namespace ntfs
