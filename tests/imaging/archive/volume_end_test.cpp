// A power cut keeps what the archives' disk held when it was last flushed, and any of the writes
// that came after, in whatever order they reached the medium. Wherever it strikes while a set
// gets a volume, the set is then its earlier state or its new one, and once the writer has
// reported success, only the new one.
#include <gmock/gmock.h>

#include <cstring>

#include "files/factory/driver_factory.h"
#include "imaging/media/multi_file_appender.h"
#include "imaging/media/multi_file_writer.h"
#include "support/errors.h"
#include "support/file_tree.h"
#include "support/scratch.h"
#include "support/test_disk.h"
#include "support/volumes.h"

namespace backupmedia {
namespace {

using namespace support;

// Keeps each write, in the order of the flushes between them.
class BarrierDisk final : public TestDisk {
 public:
  struct Write {
    uint64_t offset;
    Bytes bytes;
  };

  explicit BarrierDisk(Bytes content)
      : TestDisk(content.size(), kDefaultSectorSize), bytes(std::move(content)) {
    fails = [this](Fdisk::IoCode code, uint64_t, uint64_t) {
      if (code == Fdisk::IoCode::kFlush) epochs.emplace_back();
      return false;
    };
  }

  Bytes bytes;
  std::vector<std::vector<Write>> epochs{1};  // The writes after each flush, the first before any.

 private:
  void Load(uint64_t offset, ByteSpan buffer) override {
    std::memcpy(buffer.data(), &bytes[offset], buffer.size());
  }
  void Store(uint64_t offset, ConstByteSpan buffer) override {
    std::memcpy(&bytes[offset], buffer.data(), buffer.size());
    epochs.back().push_back({offset, Bytes(buffer.begin(), buffer.end())});
  }
};

// Another disk's bytes, read only.
class ViewDisk final : public TestDisk {
 public:
  explicit ViewDisk(const Bytes& content)
      : TestDisk(content.size(), kDefaultSectorSize), bytes_(content) {
    fails = [](Fdisk::IoCode code, uint64_t, uint64_t) { return code != Fdisk::IoCode::kRead; };
  }

 private:
  void Load(uint64_t offset, ByteSpan buffer) override {
    std::memcpy(buffer.data(), &bytes_[offset], buffer.size());
  }
  void Store(uint64_t, ConstByteSpan) override {}

  const Bytes& bytes_;
};

constexpr std::u16string_view kName = u"a.vaz";

Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The stream of the set on the volume; nullopt where there is none, or it cannot be read whole.
std::optional<Bytes> ReadSet(const Bytes& image) {
  ViewDisk disk(image);
  const auto driver = create_fs_driver(disk, 0, disk.sector_count());
  if (!driver) return std::nullopt;
  const auto root = driver->GetRoot();
  ErrorRef error;
  const auto reader = MultiFileArchiveReader::Open(
      *root, kName, std::make_unique<DummyMultiFileArchiveCallBack>(), error);
  if (!reader) return std::nullopt;
  Bytes data(reader->GetSize());
  data.resize(reader->Read(data));
  if (reader->failed()) return std::nullopt;
  return data;
}

// Which of `count` writes a cut may have let through: every choice of a few, and of many the
// ends and each one alone or missing alone.
std::vector<std::vector<bool>> Choices(size_t count) {
  std::vector<std::vector<bool>> choices;
  if (count <= 8) {
    for (uint32_t mask = 0; mask < (1U << count); ++mask) {
      std::vector<bool>& chosen = choices.emplace_back(count);
      for (size_t write = 0; write < count; ++write) chosen[write] = (mask >> write & 1) != 0;
    }
    return choices;
  }
  choices.emplace_back(count, false);
  choices.emplace_back(count, true);
  for (size_t write = 0; write < count; ++write) {
    choices.emplace_back(count, false)[write] = true;
    choices.emplace_back(count, true)[write] = false;
  }
  return choices;
}

class VolumeEnd : public testing::TestWithParam<VolumeType> {};
INSTANTIATE_TEST_SUITE_P(, VolumeEnd,
                         testing::Values(VolumeType::kFat32, VolumeType::kNtfs, VolumeType::kExt3),
                         testing::PrintToStringParamName());

TEST_P(VolumeEnd, APowerCutLeavesTheEarlierStateOrTheNewOne) {
  const ScratchDir scratch;
  const Path image = scratch / "volume.img";
  MakeVolume(image, GetParam(), GetParam() == VolumeType::kFat32 ? 34 * kMiB : 16 * kMiB);
  const Bytes first = RandomContent(100 * kKiB + 7, 1);

  for (const bool appends : {false, true}) {
    SCOPED_TRACE(appends ? "appended" : "new");
    // The volume's header, the stream, the sizes of the volumes before and of its own share, and
    // the end mark, which then begins a cluster of its own: it is allocated last.
    const Bytes added = RandomContent(300 * kKiB - 12 - (appends ? 16 : 8), 2);
    BarrierDisk disk(ReadFile(image));
    size_t reported = 0;  // The flushes before the writer tells of its success.
    const auto write = [&](const Bytes& data, bool append) {
      const auto root = create_fs_driver(disk, 0, disk.sector_count())->GetRoot();
      ErrorRef error;
      std::unique_ptr<o_file> file;
      if (append) {
        file = OpenMultiFileArchiveAppender(*root, kName, nullptr, nullptr, {}, error);
      } else {
        file = CreateMultiFileArchiveWriter(
            *root, kName, std::make_unique<DummyMultiFileArchiveCallBack>(), {}, error);
      }
      ASSERT_TRUE(file) << testing::PrintToString(Succeeded(error));
      if (stream_write_exact(*file, data)) file->Flush();
      ASSERT_TRUE(Succeeded(file->last_error()));
      reported = disk.epochs.size() - 1;
    };
    if (appends) {
      ASSERT_NO_FATAL_FAILURE(write(first, false));
    }
    Bytes state = disk.bytes;
    disk.epochs = {{}};
    ASSERT_NO_FATAL_FAILURE(write(added, appends));
    const Bytes whole = appends ? Joined(first, added) : added;
    ASSERT_EQ(ReadSet(disk.bytes), whole);

    for (size_t epoch = 0; epoch < disk.epochs.size(); ++epoch) {
      const std::vector<BarrierDisk::Write>& writes = disk.epochs[epoch];
      for (const std::vector<bool>& chosen : Choices(writes.size())) {
        Bytes cut = state;
        for (size_t at = 0; at < writes.size(); ++at) {
          if (chosen[at]) std::ranges::copy(writes[at].bytes, cut.begin() + writes[at].offset);
        }
        const std::optional<Bytes> found = ReadSet(cut);
        const bool earlier = appends ? found == first : !found;
        EXPECT_TRUE(found == whole || (earlier && epoch < reported))
            << "after flush " << epoch << " of " << disk.epochs.size() - 1 << ", "
            << testing::PrintToString(chosen) << " of its writes";
      }
      for (const BarrierDisk::Write& each : writes) {
        std::ranges::copy(each.bytes, state.begin() + each.offset);
      }
    }
  }
}

}  // namespace
}  // namespace backupmedia
