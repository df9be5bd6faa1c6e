/*
 * Queues stream bytes between Append at the end and Consume at the front, in one fixed buffer that
 * can overflow into a spill file. Positions keep counting up as bytes are consumed, with start_ <=
 * spill_end_ <= end_. Whatever lies from spill_end_ on must be in memory, so bytes are spilled
 * before memory is trimmed or overwritten. Map may leave only a middle stretch in memory, which
 * Extend drops before it adds more.
 */
#include "imaging/media/write_window.h"

#include "runtime/base/arithmetic.h"

namespace backupmedia {

WriteWindow::WriteWindow(size_t buffer_size, std::unique_ptr<rio_dir> spill_directory)
    : buffer_(buffer_size), memory_(buffer_.data(), 0) {
  if (spill_directory) spill_.emplace(std::move(spill_directory));
}

bool WriteWindow::Append(ConstByteSpan data) {
  uint8_t* const room = Extend(data.size());
  if (room != nullptr) std::copy(data.begin(), data.end(), room);
  return room != nullptr;
}

bool WriteWindow::AppendZeros(size_t count) {
  uint8_t* const room = Extend(count);
  if (room != nullptr) std::fill_n(room, count, 0);
  return room != nullptr;
}

uint8_t* WriteWindow::Extend(size_t count) {
  if (count > buffer_.size()) return nullptr;
  // Bytes that were read back are still in the file, and so is all that follows them.
  if (memory_end() != end_) TrimMemory(end_, end_);
  if (memory_.size() + count > buffer_.size()) {
    // Keeps just as many of the newest bytes as fit beside the new ones: with a buffer of 100, 80
    // bytes in memory and a count of 30, the last 70 stay and the older 10 must be in the file
    // first.
    const uint64_t keep_from = end_ - (buffer_.size() - count);
    if (!SpillUpTo(keep_from)) return nullptr;
    TrimMemory(keep_from, end_);
  }
  // There is room in total but not behind the memory part, so that part moves to the front of the
  // buffer.
  if (memory_.size() + count > static_cast<size_t>(buffer_.end() - memory_.data())) MoveMemoryTo(0);
  memory_ = {memory_.data(), memory_.size() + count};
  end_ += count;
  return memory_.last(count).data();
}

ByteSpan WriteWindow::Map(uint64_t offset, size_t prefix, size_t alignment) {
  const uint64_t position = start_ + offset;
  const auto base = reinterpret_cast<uintptr_t>(buffer_.data());
  // For a buffer at 0x1008, an alignment of 16 and a prefix of 12 this is 8 + 12 = 20: the prefix
  // starts at 0x1010 and the data follows it.
  const size_t data_offset = RoundUp(base, alignment) - base + prefix;
  if (position > end_ || data_offset > buffer_.size()) return {};
  const size_t length = std::min<uint64_t>(end_ - position, buffer_.size() - data_offset);

  // The prefix and the move overwrite whatever else is in memory.
  const bool loses_bytes = position > start_ || position + length < end_;
  const bool in_memory = position >= memory_start_ && position + length <= memory_end();
  if ((loses_bytes || !in_memory) && !SpillUpTo(end_)) return {};

  if (in_memory) {
    TrimMemory(position, position + length);
    const auto address = reinterpret_cast<uintptr_t>(memory_.data());
    // Bytes that already have room for the prefix before them, at an aligned address, stay where
    // they are and need no copy.
    if (address < base + prefix || (address - prefix) % alignment != 0) MoveMemoryTo(data_offset);
  } else {
    const ByteSpan room = buffer_.span().subspan(data_offset, length);
    // The read overwrites the buffer, so memory is declared empty first. If the read fails, the
    // window is still whole, since all of it has been spilled.
    TrimMemory(end_, end_);
    if (!spill_->Read(position, room)) return {};
    memory_ = room;
    memory_start_ = position;
  }
  return {memory_.data() - prefix, prefix + length};
}

void WriteWindow::Consume(uint64_t count) {
  const uint64_t new_start = start_ + std::min(count, Length());
  if (spill_) spill_->Release(start_, new_start);
  start_ = new_start;
  // Consuming past the spilled part moves this mark along; otherwise the next spill would start at
  // bytes that memory no longer holds.
  spill_end_ = std::max(spill_end_, start_);
  TrimMemory(start_, end_);
}

void WriteWindow::Unwrite(uint64_t count) {
  const uint64_t new_end = end_ - std::min(count, Length());
  if (spill_) spill_->Release(new_end, end_);
  end_ = new_end;
  // New bytes will take the positions given up here. Were the mark left beyond end_, they would
  // count as spilled without having been written.
  spill_end_ = std::min(spill_end_, end_);
  TrimMemory(start_, end_);
}

ErrorRef WriteWindow::QueryDirectory(FileRequest& request) {
  if (!spill_) return make_error(FileError::kNotSupported);
  // An error left from earlier work would otherwise be returned as the result of this request.
  spill_->directory().ClearError();
  spill_->directory().QueryExtension(request);
  return stream_take_error(spill_->directory());
}

bool WriteWindow::SpillUpTo(uint64_t position) {
  if (position <= spill_end_) return true;
  const ByteSpan bytes = memory_.subspan(spill_end_ - memory_start_, position - spill_end_);
  if (!spill_ || !spill_->Write(spill_end_, bytes)) return false;
  spill_end_ = position;
  return true;
}

void WriteWindow::TrimMemory(uint64_t begin, uint64_t end) {
  const uint64_t first = std::max(begin, memory_start_);
  const uint64_t last = std::min(end, memory_end());
  if (first < last) {
    memory_ = memory_.subspan(first - memory_start_, last - first);
    memory_start_ = first;
  } else {
    memory_ = buffer_.span().first(0);
    // An empty part is placed at `end`, so that with end_ as the limit memory_end() equals end_
    // and Extend can append at once.
    memory_start_ = end;
  }
}

void WriteWindow::MoveMemoryTo(size_t offset) {
  const ByteSpan target = buffer_.span().subspan(offset, memory_.size());
  std::memmove(target.data(), memory_.data(), memory_.size());
  memory_ = target;
}

}  // namespace backupmedia
