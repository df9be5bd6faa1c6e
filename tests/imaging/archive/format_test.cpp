#include <chrono>
#include <functional>

#include "files/layer/delete_tree.h"
#include "imaging/archive/fixture.h"
#include "imaging/archive/writer.h"
#include "platform/disks.h"
#include "platform/memory/manual_clock.h"

namespace Archive {
namespace {

using enum Decision;

const FileTree kFiles = {
    {"empty", {}}, {"large", RandomContent(300 * kKiB, 1)}, {"Малый", Text("small")}};

class OlderForm : public ArchiveTest, public testing::WithParamInterface<const char*> {};

TEST_P(OlderForm, IsReadAndAppendedTo) {
  WriteForeignArchive(GetParam(), kFiles);
  Mount(u'C', VolumeType::kFat16);
  ASSERT_TRUE(Succeeded(Restore(0, u"")));
  // Of a split file that is there but not selected, the backup writes new chunks.
  ASSERT_TRUE(Succeeded(Backup({u"C:\\empty"})));
  EXPECT_TRUE(Succeeded(Verify()));
  for (const uint32_t index : {0, 1}) {
    const Volume& target = Mount(u'C', VolumeType::kFat16);
    ASSERT_TRUE(Succeeded(Restore(index, u"", nullptr, RestoreFlags::kNone, {u"C:"})));
    target.ExpectHolds(kFiles);
  }
}

INSTANTIATE_TEST_SUITE_P(, OlderForm, testing::Values("legacy", "1.0", "1.2", "split"));

// A file opened from a point by its path reads all of its data, a split file's chunks too, after
// the point's directory and the folders on the way are gone.
TEST_F(ArchiveTest, AFileOpenedFromAPointOutlivesItsDirectory) {
  WriteForeignArchive("split", kFiles);
  ErrorRef error;
  const auto essence = OpenEssence(*archive_, error);
  ASSERT_TRUE(essence);
  std::unique_ptr<i_dir> point = essence->GetPoint(0, error)->OpenDir(error);
  ASSERT_TRUE(point);
  const std::unique_ptr<i_file> file = point->OpenFile(u"C:\\large", false);
  ASSERT_TRUE(file);
  point.reset();
  Bytes read(kFiles.at("large").size() + 1);
  read.resize(file->Read(read));
  EXPECT_TRUE(file->ok());
  EXPECT_EQ(read, kFiles.at("large"));
}

TEST_F(ArchiveTest, ANewerVersionIsRefused) {
  WriteForeignArchive("3.0", kFiles);
  const ErrorRef error = Verify();
  ASSERT_TRUE(FailedWith(error, ErrorCode::kNewerVersion));
  EXPECT_STREQ(error.Record()->GetTextA("Version"), "3.0");
}

TEST_F(ArchiveTest, ATreeThatIsTooDeepIsDamaged) {
  ByteWriter nested;
  for (int level = 0; level < 1'000'000; ++level) nested.Write<le32>(1);
  ByteReader reader(nested.bytes());
  EXPECT_TRUE(FailedWith(ErrorOf([&] { Slot().Read(reader, {}); }), FileError::kDamaged));

  // A backup that adds to the archive reads the tree in a pass of its own, and refuses it as well.
  Writer writer(*archive_, 0, 1);
  WriteHeaderBlock(writer, {}, {}, [&](const auto& sink) { sink(nested.bytes()); });
  writer.Close();
  ErrorRef error;
  const auto archiver = OpenArchiver(*archive_, {}, PointKind::kIncremental, error);
  ASSERT_TRUE(archiver) << error;
  EXPECT_EQ(archiver->CreateBackup(root(), {}, nullptr, error), nullptr);
  EXPECT_TRUE(FailedWith(error, FileError::kDamaged));
}

// A stream written whole goes into its batch at once, beside placed bytes and near the ends of
// pieces and batches; its bytes are those of the same stream written in parts.
TEST_F(ArchiveTest, AStreamWrittenWholeIsStoredAsOneWrittenInParts) {
  constexpr size_t kPiece = 256 * kKiB;
  const std::vector<size_t> sizes = {
      0, 1, 100, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 5, 200 * kKiB, 5 * kPiece, 70 * kKiB};
  for (const uint32_t compression : {1u, 6u}) {
    const auto write = [&](bool whole) {
      const auto file = NewMemoryFile();
      Writer writer(*file, 0, compression);
      for (size_t index = 0; index < sizes.size(); ++index) {
        const Bytes content = CompressibleContent(sizes[index], static_cast<char>('a' + index));
        if (whole) {
          writer.WriteStream(StreamKind::kIdentifier, content);
        } else {
          writer.CreateStream(StreamKind::kIdentifier);
          for (size_t done = 0; done < content.size(); done += 1000) {
            writer.Write(ConstByteSpan(content).subspan(
                done, std::min<size_t>(1000, content.size() - done)));
          }
          writer.CloseStream();
        }
        const auto packed = std::make_shared<UninitializedBytes>();
        writer.packer()->Pack(BackupStreamKind::kData, content, *packed);
        writer.Place(*packed, packed);
      }
      writer.Close();
      EXPECT_TRUE(Succeeded(writer.error()));
      file->Rewind();
      return stream_read_rest(*file);
    };
    EXPECT_EQ(write(true), write(false)) << compression;
  }
}

// A medium in memory whose reads count once its owner says it has gone; one sector fails.
class MemoryReader final : public platform::ConcurrentReader {
 public:
  explicit MemoryReader(ConstByteSpan bytes) : bytes_(bytes) {}

  bool ReadAt(uint64_t lba, std::span<uint8_t> buffer) const override {
    if (gone) ++read_after_gone;
    const uint64_t offset = lba * platform::kDiskSectorSize;
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), buffer.size(), buffer.begin());
    return lba > failing || lba + buffer.size() / platform::kDiskSectorSize <= failing;
  }

  std::atomic<bool> gone = false;
  mutable std::atomic<int> read_after_gone = 0;
  uint64_t failing = UINT64_MAX;

 private:
  ConstByteSpan bytes_;
};

// All that `file` holds.
Bytes ContentOf(rio_file& file) {
  file.Rewind();
  return stream_read_rest(file);
}

// Into `whole`, the archive that `write` makes of `content` through a writer of two jobs when
// nothing fails.
void WriteWhole(ConstByteSpan content, const std::function<void(Writer&, MemoryReader&)>& write,
                Bytes& whole) {
  MemoryReader reader(content);
  const auto file = NewMemoryFile();
  Writer writer(*file, 0, 2);
  write(writer, reader);
  ASSERT_TRUE(Succeeded(writer.error()));
  whole = ContentOf(*file);
}

// What reached `file` of a writer that failed is the start of the archive `whole`.
void ExpectStartOf(rio_file& file, const Bytes& whole) {
  const Bytes written = ContentOf(file);
  ASSERT_LE(written.size(), whole.size());
  EXPECT_TRUE(std::ranges::equal(written, ConstByteSpan(whole).first(written.size())));
}

// The producer of a stream whose jobs read it may go once SettleReads returns, while the jobs still
// deflate: nothing reads its medium or calls its Reread after that, and a read that failed was made
// again through the Reread meanwhile. The bytes are those of the stream written in order.
TEST_F(ArchiveTest, AStreamReadByTheJobsReadsNothingOnceSettled) {
  const Bytes content = CompressibleContent(40 * kMiB, 'r');
  constexpr size_t kRun = kMiB;
  const auto write = [&](bool later, uint64_t failing) {
    MemoryReader reader(content);
    reader.failing = failing;
    int rereads = 0;
    const auto file = NewMemoryFile();
    Writer writer(*file, 0, 6);
    writer.CreateStream(StreamKind::kIdentifier);
    // Its first pieces make it long.
    writer.Write(ConstByteSpan(content).first(2 * kRun));
    EXPECT_TRUE(writer.TakesLaterReads());
    for (size_t done = 2 * kRun; done < content.size(); done += kRun) {
      const ConstByteSpan run = ConstByteSpan(content).subspan(done, kRun);
      if (!later) {
        writer.Write(run);
        continue;
      }
      writer.WriteLater(kRun, {&reader, done / platform::kDiskSectorSize},
                        [&, run](uint64_t offset, ByteSpan room) {
                          EXPECT_FALSE(reader.gone);
                          ++rereads;
                          std::copy_n(run.begin() + static_cast<ptrdiff_t>(offset), room.size(),
                                      room.begin());
                        });
    }
    writer.CloseStream();
    writer.SettleReads();
    reader.gone = true;
    writer.WriteStream(StreamKind::kIdentifier, Text("after"));
    writer.Close();
    EXPECT_TRUE(Succeeded(writer.error()));
    EXPECT_EQ(reader.read_after_gone, 0);
    EXPECT_EQ(rereads > 0, failing != UINT64_MAX);
    file->Rewind();
    return stream_read_rest(*file);
  };
  const Bytes in_order = write(false, UINT64_MAX);
  EXPECT_EQ(write(true, UINT64_MAX), in_order);
  EXPECT_EQ(write(true, 39 * kMiB / platform::kDiskSectorSize), in_order);
}

// The buffers of a long stream serve the long streams after it, and give their pages back in
// between, while its last batches are still in flight or after: long streams read by the jobs one
// after another, between short ones and beside one written in order, store the bytes that each
// packed on its own makes.
TEST_F(ArchiveTest, LongStreamsReadByTheJobsOneAfterAnotherStoreTheirBytes) {
  const Bytes content = CompressibleContent(24 * kMiB, 'l');
  MemoryReader reader(content);
  constexpr size_t kRun = kMiB;
  // Long streams by their first and last MiB in `content`, and whether the jobs read them; where
  // there is none, a run of short streams.
  struct Long {
    size_t first;
    size_t end;
    bool later;
  };
  const std::vector<std::optional<Long>> streams = {
      Long{0, 6, true},    std::nullopt,       Long{6, 9, true}, Long{9, 14, true},
      Long{14, 16, false}, Long{16, 19, true}, std::nullopt,     Long{19, 24, true}};
  // Each long one ends within a batch.
  const auto tail = [&](const Long& stream) {
    return ConstByteSpan(content).subspan(stream.first * kRun + 999, 300 * kKiB);
  };
  const auto short_one = [&](size_t index) {
    return ConstByteSpan(content).subspan(index * 997, 100 + index * 13);
  };
  constexpr size_t kShortOnes = 300;
  const auto write = [&](bool later) {
    const auto file = NewMemoryFile();
    Writer writer(*file, 0, 6);
    for (const std::optional<Long>& stream : streams) {
      if (!stream) {
        for (size_t index = 0; index < kShortOnes; ++index) {
          writer.WriteStream(StreamKind::kIdentifier, short_one(index));
        }
        continue;
      }
      writer.CreateStream(StreamKind::kIdentifier);
      // Its first pieces make it long.
      writer.Write(ConstByteSpan(content).subspan(stream->first * kRun, 2 * kRun));
      EXPECT_TRUE(writer.TakesLaterReads());
      for (size_t run = stream->first + 2; run < stream->end; ++run) {
        const ConstByteSpan bytes = ConstByteSpan(content).subspan(run * kRun, kRun);
        if (!later || !stream->later) {
          writer.Write(bytes);
          continue;
        }
        writer.WriteLater(kRun, {&reader, run * kRun / platform::kDiskSectorSize},
                          [](uint64_t, ByteSpan) { ADD_FAILURE() << "read again"; });
      }
      writer.Write(tail(*stream));
      writer.SettleReads();
    }
    writer.Close();
    EXPECT_TRUE(Succeeded(writer.error()));
    file->Rewind();
    return stream_read_rest(*file);
  };
  const auto file = NewMemoryFile();
  const auto packer = Writer(*file, 0, 6).packer();
  UninitializedBytes packed;
  const auto pack = [&](ConstByteSpan bytes) {
    packer->Pack(static_cast<BackupStreamKind>(StreamKind::kIdentifier), bytes, packed);
  };
  for (const std::optional<Long>& stream : streams) {
    if (!stream) {
      for (size_t index = 0; index < kShortOnes; ++index) pack(short_one(index));
      continue;
    }
    Bytes whole(content.begin() + static_cast<ptrdiff_t>(stream->first * kRun),
                content.begin() + static_cast<ptrdiff_t>(stream->end * kRun));
    const ConstByteSpan end = tail(*stream);
    whole.insert(whole.end(), end.begin(), end.end());
    pack(whole);
  }
  const Bytes expected(packed.begin(), packed.end());
  EXPECT_TRUE(write(true) == expected);
  EXPECT_TRUE(write(false) == expected);
}

// Reads handed over outside a long stream would not be made where its batches expect them: the
// writer refuses them and fails, so that nothing more is stored of an archive that would be wrong.
TEST_F(ArchiveTest, ReadsHandedOverOutsideALongStreamFailTheWriter) {
  const Bytes content = CompressibleContent(2 * kMiB, 'l');
  for (const bool in_a_stream : {false, true}) {
    SCOPED_TRACE(in_a_stream);
    MemoryReader reader(content);
    reader.gone = true;
    const auto file = NewMemoryFile();
    Writer writer(*file, 0, 6);
    writer.WriteStream(StreamKind::kIdentifier, Text("before"));
    if (in_a_stream) {
      writer.CreateStream(StreamKind::kIdentifier);
      writer.Write(Text("short"));
    }
    ASSERT_FALSE(writer.TakesLaterReads());
    bool reread = false;
    EXPECT_THROW(writer.WriteLater(kMiB, {&reader, 0}, [&](uint64_t, ByteSpan) { reread = true; }),
                 Common::Error);
    EXPECT_TRUE(writer.error());
    EXPECT_THROW(writer.Write(Text("more")), Common::Error);
    EXPECT_THROW(writer.Close(), Common::Error);
    EXPECT_FALSE(reread);
    EXPECT_EQ(reader.read_after_gone, 0);
  }
}

// Memory that runs out while a batch is handed to its job, at each step that allocates, fails the
// writer there: short streams, placed ones, marks, a long one whose open piece moves to the next
// batch and one whose jobs read it. Its later calls throw the same error rather than go on, what
// reached the file is the start of the archive that it would have written, and it goes cleanly.
TEST_F(ArchiveTest, MemoryRunningOutAsABatchIsHandedOverFailsTheWriterWhereItIs) {
  const Bytes content = CompressibleContent(4 * kMiB, 'm');
  constexpr size_t kRun = 256 * kKiB;
  const auto write = [&](Writer& writer, MemoryReader& reader, std::vector<uint64_t>& marks) {
    writer.AtPosition([&](uint64_t position) { marks.push_back(position); });
    for (size_t index = 0; index < 5; ++index) {
      writer.WriteStream(StreamKind::kIdentifier, ConstByteSpan(content).first(100 * kKiB));
    }
    const auto packed = std::make_shared<UninitializedBytes>();
    writer.packer()->Pack(BackupStreamKind::kData, ConstByteSpan(content).first(kMiB), *packed);
    writer.Place(*packed, packed);
    writer.AtPosition([&](uint64_t position) { marks.push_back(position); });
    writer.WriteStream(StreamKind::kIdentifier, ConstByteSpan(content).first(200 * kKiB));
    writer.CreateStream(StreamKind::kIdentifier);
    // Its first piece crosses the end of the batch.
    for (size_t done = 0; done < 2 * kMiB; done += 100 * kKiB) {
      writer.Write(
          ConstByteSpan(content).subspan(done, std::min<size_t>(100 * kKiB, 2 * kMiB - done)));
    }
    for (size_t done = 2 * kMiB; done < content.size(); done += kRun) {
      writer.WriteLater(kRun, {&reader, done / platform::kDiskSectorSize},
                        [&, done](uint64_t offset, ByteSpan room) {
                          std::copy_n(content.begin() + static_cast<ptrdiff_t>(done + offset),
                                      room.size(), room.begin());
                        });
    }
    writer.CloseStream();
    writer.SettleReads();
    writer.Position();
    writer.WriteStream(StreamKind::kIdentifier, Text("after"));
    writer.Close();
  };
  Bytes whole;
  ASSERT_NO_FATAL_FAILURE(WriteWhole(
      content,
      [&](Writer& writer, MemoryReader& reader) {
        std::vector<uint64_t> marks;
        write(writer, reader, marks);
        EXPECT_EQ(marks.size(), 2u);
      },
      whole));
  int failures = 0;
  for (int after = 0;; ++after) {
    ASSERT_LT(after, 1000);
    SCOPED_TRACE(after);
    MemoryReader reader(content);
    std::vector<uint64_t> marks;
    const auto file = NewMemoryFile();
    {
      Writer writer(*file, 0, 2);
      Writer::FailSubmitAllocation(after);
      bool failed = false;
      try {
        write(writer, reader, marks);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
      Writer::FailSubmitAllocation(-1);
      if (!failed) {
        EXPECT_EQ(ContentOf(*file), whole);
        break;
      }
      ++failures;
      EXPECT_TRUE(FailedWith(writer.error(), kOutOfMemoryCode));
      for (const auto& call : std::vector<std::function<void()>>{
               [&] { writer.Write(Text("x")); },
               [&] { writer.WriteStream(StreamKind::kIdentifier, Text("x")); },
               [&] { writer.CloseStream(); }, [&] { writer.SettleReads(); },
               [&] { writer.Position(); }, [&] { writer.Close(); }}) {
        EXPECT_TRUE(FailedWith(ErrorOf(call), kOutOfMemoryCode));
      }
    }
    ExpectStartOf(*file, whole);
  }
  EXPECT_GT(failures, 20);
}

// A job that reads its batch's bytes and runs out of memory before it has begun leaves its reads
// to nobody: settling them, the ordering thread must not make them into the input that the job has
// let go. The writer fails where it is, and what reached the file is the start of the archive.
TEST_F(ArchiveTest, MemoryRunningOutInAJobThatReadsLeavesItsReadsUnmade) {
  const Bytes content = CompressibleContent(3 * kMiB, 'j');
  const auto write = [&](Writer& writer, MemoryReader& reader) {
    writer.CreateStream(StreamKind::kIdentifier);
    writer.Write(ConstByteSpan(content).first(2 * kMiB));
    // The batch of the reads goes to its job as the stream closes.
    writer.WriteLater(kMiB, {&reader, 2 * kMiB / platform::kDiskSectorSize},
                      [](uint64_t, ByteSpan) { FAIL() << "nothing failed to read"; });
    writer.CloseStream();
  };
  Bytes whole;
  ASSERT_NO_FATAL_FAILURE(WriteWhole(
      content,
      [&](Writer& writer, MemoryReader& reader) {
        write(writer, reader);
        writer.SettleReads();
        writer.Close();
      },
      whole));
  MemoryReader reader(content);
  const auto file = NewMemoryFile();
  {
    Writer writer(*file, 0, 2);
    Writer::FailJobAllocation(0);
    write(writer, reader);
    // Only once the job has failed does this thread look at the reads.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Writer::JobAllocationFailurePending()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline);
      std::this_thread::yield();
    }
    reader.gone = true;
    EXPECT_THROW(writer.SettleReads(), std::bad_alloc);
    EXPECT_EQ(reader.read_after_gone, 0);
    EXPECT_TRUE(FailedWith(writer.error(), kOutOfMemoryCode));
    EXPECT_TRUE(FailedWith(ErrorOf([&] { writer.Close(); }), kOutOfMemoryCode));
  }
  ExpectStartOf(*file, whole);
}

// A point record is small, and a stream that inflates to more is damage, not a reason to allocate.
// So the writer cuts a name that would make it larger.
TEST_F(ArchiveTest, APointRecordIsNeverOversized) {
  Writer writer(*archive_, 0, 10);
  writer.WriteStream(StreamKind::kPointRecord, Bytes(64 * kMiB));
  writer.WriteStream(StreamKind::kItemTree, Bytes(sizeof(le32)));
  writer.WriteStream(StreamKind::kEnd, {});
  writer.WriteRaw(BytesOf(Trailer{0, Trailer::kMagic}));
  writer.Close();
  ASSERT_TRUE(Succeeded(writer.error()));
  ASSERT_LT(archive_->GetSize(), 100 * kKiB);
  EXPECT_TRUE(FailedWith(Verify(), FileError::kDamaged));

  Mount(u'C', VolumeType::kFat12, kFiles, kMiB);
  archive_ = NewMemoryFile();
  ErrorRef error;
  const auto creator = CreateCreator(*archive_, {});
  creator->SetName(std::u16string(PitRecord::kLongestName + 1, u'я'));
  ASSERT_TRUE(Succeeded(
      Run(creator->CreateBackup(*Select(root(), {u"C:"}), {}, nullptr, error), error, nullptr)));
  EXPECT_TRUE(Succeeded(Verify()));
  const auto essence = OpenEssence(*archive_, error);
  ASSERT_NE(essence, nullptr);
  const std::u16string& name = essence->GetPoint(0, error)->Name();
  EXPECT_EQ(name.size(), PitRecord::kLongestName);
  EXPECT_EQ(name.find_first_not_of(u'я'), std::u16string::npos);
}

TEST_F(ArchiveTest, DamageNeverPassesForData) {
  const FileTree files = {{"a", CompressibleContent(300, 1)}, {"d/b", Text("b")}};
  Mount(u'C', VolumeType::kFat12, files, kMiB);
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  const Bytes whole = ArchiveBytes();
  Mount(u'D', VolumeType::kFat16);

  size_t unnoticed = 0;
  for (size_t at = 0; at < whole.size(); ++at) {
    SCOPED_TRACE(at);
    Bytes flipped = whole;
    flipped[at] ^= 1 << at % 8;
    SetArchive(flipped);
    unnoticed += !Verify();
    const std::u16string folder =
        u"D:\\" + std::u16string(Processor::String(std::to_string(at)).View());
    root().CreateDirectory(folder);
    if (!Restore(1, folder)) {
      ASSERT_TRUE(SameTree(GetTree(*Open(folder)), Under("Drive(C)", files)));
    }
    root().ClearError();
    ASSERT_TRUE(Succeeded(DeleteTree(*Open(folder))));
    // A backup that adds to it reads the base point's tree in a pass of its own.
    if (Backup({u"C:"})) {
      EXPECT_TRUE(ArchiveBytes() == flipped);
    }

    SetArchive(ConstByteSpan(whole).first(at));
    ASSERT_TRUE(Restore(1, folder));
  }
  // Only the kinds of an entry's streams and the padding bits of deflate are not checked.
  EXPECT_LT(unnoticed, whole.size() / 20);
}

class CloneTest : public ArchiveTest {
 protected:
  // Each point adds a file and changes another, at a compression of its own.
  CloneTest() {
    Mount(u'C', VolumeType::kFat16);
    FileTree tree;
    for (const uint32_t compression : {2, 4, 2, 0}) {
      const char digit = static_cast<char>('0' + points_.size());
      for (const char name : {digit, 'c'}) {
        tree[{name}] = CompressibleContent(150 * kKiB, name + digit);
        PutFile(root(), std::u16string(u"C:\\") + char16_t(name), tree[{name}]);
      }
      ThrowIfError(Backup({u"C:"}, nullptr, PointKind::kIncremental, {.compression = compression}));
      points_.push_back(tree);
      clock_.Advance(std::chrono::minutes(1));
    }
    source_ = ArchiveBytes();
  }

  // The clone becomes the test's archive; it is written through `destination` when one is given.
  ErrorRef Clone(const std::vector<uint32_t>& indexes, uint32_t compression,
                 Callback* callback = nullptr, o_file* destination = nullptr) {
    ErrorRef error;
    const auto source = NewMemoryFile(source_);
    archive_ = NewMemoryFile();
    const auto essence = OpenEssence(*source, error);
    return Run(essence->CreateCloner(destination ? *destination : *archive_, {u"", compression},
                                     indexes, callback, error),
               error, callback);
  }

  platform::memory::ManualClock clock_;
  std::vector<FileTree> points_;
  Bytes source_;
};

TEST_F(CloneTest, KeepsTheChosenPointsWhole) {
  for (const std::vector<uint32_t>& indexes : {std::vector{3u}, {1, 3}, {0, 1, 2, 3}}) {
    for (const uint32_t compression : {2, 4}) {
      SCOPED_TRACE(testing::PrintToString(indexes) + std::to_string(compression));
      ASSERT_TRUE(Succeeded(Clone(indexes, compression)));
      EXPECT_TRUE(Succeeded(Verify()));
      for (uint32_t index = 0; index < indexes.size(); ++index) {
        EXPECT_TRUE(SameTree(Extract(index), points_[indexes[index]]));
      }
    }
  }
  // Its header blocks hold one record each, so the first point is found through the trailers.
  const Volume& target = Mount(u'C', VolumeType::kFat16);
  ASSERT_TRUE(Succeeded(Restore(0, u"")));
  target.ExpectHolds(points_[0]);
}

TEST_F(CloneTest, NeverFinishesWhatIsNotWhole) {
  EXPECT_TRUE(FailedWith(Clone({}, 2), ErrorCode::kBadCloneSelection));
  EXPECT_TRUE(FailedWith(Clone({4}, 2), ErrorCode::kBadCloneSelection));
  Callback cancel;
  cancel.cancel_at = 50;
  EXPECT_TRUE(FailedWith(Clone({3}, 2, &cancel), FileError::kCancelled));
  EXPECT_TRUE(FailedWith(Verify(), ErrorCode::kNoPoints));

  source_[1000] ^= 1;  // In the file "0".
  EXPECT_TRUE(FailedWith(Clone({3}, 4), ErrorCode::kCloneAborted));
  Callback skip({kSkip});
  ASSERT_TRUE(Succeeded(Clone({3}, 4, &skip)));
  EXPECT_TRUE(FailedWith(skip.last_error, ErrorCode::kCloneStepFailed));
  points_[3].erase("0");
  EXPECT_TRUE(SameTree(Extract(0), points_[3]));
}

// The bytes of a copy stay as they were made when each point's tree was read whole: nested folders,
// deleted entries, data shared with a point left behind, copied as it is or compressed again, and a
// file whose data was skipped left out.
TEST_F(CloneTest, WritesTheBytesThatItAlwaysWrote) {
  const Bytes flat = source_;
  archive_ = NewMemoryFile();
  Mount(u'D', VolumeType::kFat16);
  root().CreateDirectory(u"D:\\top");
  root().CreateDirectory(u"D:\\top\\inner");
  root().CreateDirectory(u"D:\\top\\inner\\deep");
  root().CreateDirectory(u"D:\\gone");
  root().CreateDirectory(u"D:\\gone\\below");
  const std::vector<std::pair<std::u16string, char>> files = {{u"D:\\e", 'e'},
                                                              {u"D:\\top\\a", 'a'},
                                                              {u"D:\\top\\inner\\b", 'b'},
                                                              {u"D:\\top\\inner\\deep\\c", 'c'},
                                                              {u"D:\\gone\\d", 'd'},
                                                              {u"D:\\gone\\below\\g", 'g'}};
  for (const auto& [path, seed] : files)
    PutFile(root(), path, CompressibleContent(40 * kKiB, seed));
  ASSERT_TRUE(Succeeded(Backup({u"D:"}, nullptr, PointKind::kFull, {.compression = 2})));
  clock_.Advance(std::chrono::minutes(1));
  ASSERT_TRUE(Succeeded(DeleteTree(*Open(u"D:\\gone"))));
  root().RemoveDirectory(u"D:\\gone");
  PutFile(root(), u"D:\\top\\a", CompressibleContent(30 * kKiB, 'A'));
  PutFile(root(), u"D:\\top\\inner\\f", CompressibleContent(20 * kKiB, 'f'));
  ASSERT_TRUE(Succeeded(Backup({u"D:"}, nullptr, PointKind::kIncremental, {.compression = 4})));
  clock_.Advance(std::chrono::minutes(1));
  PutFile(root(), u"D:\\e", CompressibleContent(10 * kKiB, 'E'));
  ASSERT_TRUE(Succeeded(Backup({u"D:"}, nullptr, PointKind::kIncremental, {.compression = 2})));
  const Bytes nested = ArchiveBytes();
  WriteForeignArchive("split", kFiles);
  const Bytes split = ArchiveBytes();

  struct Case {
    const Bytes* source;
    std::vector<uint32_t> indexes;
    uint32_t compression;
    bool damaged;
    uint32_t crc;
    size_t size;
  };
  const Case cases[] = {
      {&nested, {2}, 2, false, 0xa33009b0, 47309},
      {&nested, {2}, 4, false, 0xbf544198, 38893},
      {&nested, {1, 2}, 2, false, 0xf8955c60, 59879},
      {&nested, {0, 2}, 4, false, 0xa67128b8, 78492},
      {&nested, {0, 1, 2}, 2, false, 0xa371f0da, 97226},
      {&nested, {1}, 4, true, 0x03c4fa32, 34507},
      {&flat, {1, 3}, 2, false, 0x9dcaf2d4, 233598},
      {&flat, {0, 1, 2, 3}, 4, false, 0x98eef3cd, 237370},
      {&flat, {3}, 4, true, 0xedcd61ee, 118078},
      {&split, {0}, 2, false, 0xa9451e52, 308009},
      {&split, {0}, 10, false, 0x49557de3, 308017},
  };
  // Each point as it is browsed.
  const auto browse = [](ConstByteSpan bytes, uint32_t index) {
    ErrorRef error;
    const auto file = NewMemoryFile(bytes);
    const auto essence = OpenEssence(*file, error);
    Pit* const point = essence ? essence->GetPoint(index, error) : nullptr;
    const auto folder = point ? point->OpenDir(error) : nullptr;
    return folder ? GetTree(*folder) : FileTree{{"error", {}}};
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.indexes) + " at " + std::to_string(test.compression) +
                 (test.damaged ? ", damaged" : ""));
    source_ = *test.source;
    if (test.damaged) source_[1000] ^= 1;
    Callback skip({kSkip});
    ASSERT_TRUE(Succeeded(Clone(test.indexes, test.compression, &skip)));
    EXPECT_TRUE(Succeeded(Verify()));
    EXPECT_EQ(!!skip.last_error, test.damaged);
    const Bytes copy = ArchiveBytes();
    for (uint32_t index = 0; index < test.indexes.size() && !test.damaged; ++index) {
      EXPECT_EQ(browse(copy, index), browse(*test.source, test.indexes[index]));
    }
    EXPECT_EQ(Crc32(copy), test.crc);
    EXPECT_EQ(copy.size(), test.size);
  }
}

// A medium that takes the bytes before `at` and then ends: with a short count, as a full volume
// does, or with a failed write; or that takes every write and fails to store them.
class EndingFile final : public o_file {
 public:
  enum Kind { kShort, kFailed, kFlush };
  EndingFile(o_file& file, Kind kind, uint64_t at) : file_(file), kind_(kind), at_(at) {}

  size_t Write(ConstByteSpan data) override {
    if (failed()) return 0;
    if (kind_ != kFlush) data = data.first(std::min<uint64_t>(data.size(), at_ - written_));
    if (data.empty()) {
      if (kind_ == kFailed) SetError(FileError::kWrite);
      return 0;
    }
    const size_t count = file_.Write(data);
    written_ += count;
    return count;
  }
  void Flush() override {
    if (kind_ == kFlush) return SetError(FileError::kWrite);
    file_.Flush();
  }

 private:
  o_file& file_;
  const Kind kind_;
  const uint64_t at_;
  uint64_t written_ = 0;
};

// Wherever the new archive's medium ends, the clone fails, and nobody is asked to skip what only
// a new medium could mend: copied as it is and recoded alike.
TEST_F(CloneTest, FailsWhereverItsMediumEnds) {
  // Data that does not shrink, so that the clone writes while it copies and not only at its end.
  PutFile(root(), u"C:\\r", RandomContent(kMiB, 7));
  ASSERT_TRUE(Succeeded(Backup({u"C:"}, nullptr, PointKind::kIncremental, {.compression = 2})));
  source_ = ArchiveBytes();
  for (const uint32_t compression : {2, 4}) {
    ASSERT_TRUE(Succeeded(Clone({1, 4}, compression)));
    const uint64_t whole = ArchiveBytes().size();
    for (const auto kind : {EndingFile::kShort, EndingFile::kFailed, EndingFile::kFlush}) {
      for (const uint64_t at : {uint64_t{0}, whole / 7, whole / 2, whole - 1}) {
        if (kind == EndingFile::kFlush && at != 0) continue;
        SCOPED_TRACE(testing::Message() << compression << " " << kind << " " << at);
        const auto medium = NewMemoryFile();
        EndingFile ending(*medium, kind, at);
        Callback skip({kSkip, kSkip, kSkip});
        EXPECT_TRUE(
            FailedWith(Clone({1, 4}, compression, &skip, &ending), ErrorCode::kCloneAborted));
        EXPECT_THAT(skip.asked, testing::IsEmpty());
      }
    }
  }
}

}  // namespace
}  // namespace Archive
