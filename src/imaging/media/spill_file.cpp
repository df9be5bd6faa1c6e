#include "imaging/media/spill_file.h"

#include <cinttypes>
#include <cstdio>

#include "platform/random.h"

namespace backupmedia {

SpillFile::~SpillFile() {
  if (!file_) return;
  file_.reset();
  directory_->DeleteFile(name_);
}

bool SpillFile::Create() {
  le64 number;
  platform::FillRandom(WritableBytesOf(number));
  char name[32];
  const int length = std::snprintf(name, sizeof name, "cache-%" PRIx64 ".tmp", number.value());
  name_.assign(name, name + length);
  file_ = directory_->CreateFile(name_, false);
  // Where open files can be deleted, nothing is left behind even by a crash.
  if (file_) directory_->DeleteFile(name_);
  return file_ != nullptr;
}

SpillFile::Stretch SpillFile::Allocate(uint64_t length) {
  if (free_.empty()) return {std::exchange(file_end_, file_end_ + length), length};
  const auto [offset, available] = *free_.begin();
  free_.erase(offset);
  if (available > length) free_[offset + length] = available - length;
  return {offset, std::min(available, length)};
}

void SpillFile::Free(Stretch stretch) {
  if (const auto next = free_.extract(stretch.offset + stretch.length)) {
    stretch.length += next.mapped();
  }
  if (const auto after = free_.lower_bound(stretch.offset); after != free_.begin()) {
    const auto [offset, length] = *std::prev(after);
    if (offset + length == stretch.offset) {
      stretch = {offset, length + stretch.length};
      free_.erase(offset);
    }
  }
  if (stretch.offset + stretch.length == file_end_) {
    file_end_ = stretch.offset;
  } else {
    free_[stretch.offset] = stretch.length;
  }
}

void SpillFile::Record(uint64_t position, Stretch stretch) {
  if (!spilled_.empty()) {
    auto& [last_position, last] = *spilled_.rbegin();
    if (last_position + last.length == position && last.offset + last.length == stretch.offset) {
      last.length += stretch.length;
      return;
    }
  }
  spilled_[position] = stretch;
}

bool SpillFile::Write(uint64_t position, ConstByteSpan data) {
  if (!file_ && !Create()) return false;
  file_->ClearError();
  for (size_t done = 0; done < data.size();) {
    const Stretch stretch = Allocate(data.size() - done);
    Record(position + done, stretch);
    file_->SeekSet(stretch.offset);
    if (!stream_write_exact(*file_, data.subspan(done, stretch.length))) {
      Release(position, position + data.size());
      return false;
    }
    done += stretch.length;
  }
  return true;
}

bool SpillFile::Read(uint64_t position, ByteSpan buffer) {
  while (!buffer.empty()) {
    const auto& [start, stretch] = *std::prev(spilled_.upper_bound(position));
    const uint64_t skipped = position - start;
    const size_t length = std::min<uint64_t>(buffer.size(), stretch.length - skipped);
    file_->SeekSet(stretch.offset + skipped);
    if (!stream_read_exact(*file_, buffer.first(length))) return false;
    buffer = buffer.subspan(length);
    position += length;
  }
  return true;
}

void SpillFile::SplitAt(uint64_t position) {
  const auto after = spilled_.lower_bound(position);
  if (after == spilled_.begin()) return;
  auto& [start, stretch] = *std::prev(after);
  const uint64_t head = position - start;
  if (head >= stretch.length) return;
  spilled_[position] = {stretch.offset + head, stretch.length - head};
  stretch.length = head;
}

void SpillFile::Release(uint64_t begin, uint64_t end) {
  SplitAt(begin);
  SplitAt(end);
  auto entry = spilled_.lower_bound(begin);
  for (; entry != spilled_.end() && entry->first < end; entry = spilled_.erase(entry)) {
    Free(entry->second);
  }
}

}  // namespace backupmedia
