#include "imaging/archive/verifier.h"

#include "imaging/archive/reader.h"
#include "imaging/archive/slider.h"

namespace Archive {

namespace {

constexpr size_t kBufferSize = 1'024'000;

// No check value covers the kind bytes, so their order has to show the damage.
bool MayFollow(std::optional<StreamKind> previous, StreamKind kind) {
  const bool in_data =
      previous && (IsEntryStream(*previous) || previous == StreamKind::kIdentifier);
  switch (kind) {
    case StreamKind::kIdentifier:
    case StreamKind::kLegacyHeader:
      return !previous || in_data;
    case StreamKind::kPointRecord:
      return previous != StreamKind::kItemTree;
    case StreamKind::kItemTree:
      return previous == StreamKind::kPointRecord;
    case StreamKind::kEnd:
      return previous == StreamKind::kItemTree;
  }
  return IsEntryStream(kind) && in_data;
}

class Verifier final : public Activity {
 public:
  Verifier(ri_file& archive, Progress* progress) : archive_(archive), progress_(progress) {}

 private:
  void Execute() override {
    const uint64_t size = SizeOfArchive(archive_);
    Slider slider(*this, progress_);
    slider.SetTotal(size);
    Reader reader(archive_);
    if (!ReadTrailer(reader, size)) ThrowDamagedData();

    reader.Seek(0);
    while (reader.GetPosition() < size) {
      const uint64_t header_offset = CheckStreamsOfPoint(reader, slider);
      if (!RangeFits(reader.GetPosition(), sizeof(Trailer), size)) ThrowDamagedData();
      const auto trailer = ReadTrailer(reader, reader.GetPosition() + sizeof(Trailer));
      if (!trailer || trailer->header_offset != header_offset) ThrowDamagedData();
    }
    slider.SetDone(size);
  }

  // Answers where the header block began.
  uint64_t CheckStreamsOfPoint(Reader& reader, Slider& slider) {
    std::optional<uint64_t> header_offset;
    std::optional<StreamKind> previous;
    while (previous != StreamKind::kEnd && previous != StreamKind::kLegacyHeader) {
      const uint64_t start = reader.GetPosition();
      const std::optional<StreamKind> kind = reader.OpenData();
      if (!kind || !MayFollow(previous, *kind)) ThrowDamagedData();
      if (kind == StreamKind::kPointRecord || kind == StreamKind::kLegacyHeader) {
        header_offset = header_offset.value_or(start);
      }
      do {
        ThrowIfCancelled();
        slider.SetDone(reader.GetPosition());
      } while (reader.Read(buffer_) == buffer_.size());
      previous = kind;
    }
    return *header_offset;
  }

  ri_file& archive_;
  Progress* const progress_;
  Bytes buffer_ = Bytes(kBufferSize);
};

}  // namespace

std::unique_ptr<Activity> MakeVerifier(ri_file& archive, Progress* progress) {
  return std::make_unique<Verifier>(archive, progress);
}

}  // namespace Archive
