// A restore takes the items' data inflated on the compute pool ahead of its writes. Whatever it
// meets must be what a restore that inflates every item in order meets: the same files, the same
// outcome and the same questions, wherever the damage lies.
#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <unordered_set>

#include "imaging/archive/data_ahead.h"
#include "imaging/archive/depository.h"
#include "imaging/archive/entry_kinds.h"
#include "imaging/archive/fixture.h"
#include "imaging/archive/header.h"
#include "imaging/archive/item_data.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/restorer.h"
#include "imaging/media/multi_file_writer.h"
#include "runtime/base/unit_text.h"
#include "support/command.h"

namespace Archive {
namespace {

using enum Decision;

// Set in the copy of the test that runs on one core.
constexpr char kOnOneCore[] = "STELVARIN_RESTORE_ON_ONE_CORE";

// Reads that reach `cut` end there, as the file would, and those from it on find nothing up to
// `resume`: a stream that the archive cuts short, followed by the rest of the archive.
class CutShort final : public ArchiveInMemory {
 public:
  CutShort(ConstByteSpan bytes, uint64_t cut, uint64_t resume)
      : ArchiveInMemory(bytes), cut_(cut), resume_(resume) {}

  size_t Read(ByteSpan buffer) override {
    const uint64_t at = file_->SeekCur(0);
    if (at >= cut_ && at < resume_) return 0;
    if (at < cut_) buffer = buffer.first(std::min<uint64_t>(buffer.size(), cut_ - at));
    return file_->Read(buffer);
  }

 private:
  const uint64_t cut_;
  const uint64_t resume_;
};

// Counts the bytes read.
class CountedReads final : public ArchiveInMemory {
 public:
  using ArchiveInMemory::ArchiveInMemory;

  size_t Read(ByteSpan buffer) override {
    const size_t count = file_->Read(buffer);
    read += count;
    return count;
  }

  uint64_t read = 0;
};

// Flips a bit of the byte at `at` in every read made once `changed` is set, as a medium that
// changed under the restore, or a volume put in place of another, would give.
class ChangedLater final : public ArchiveInMemory {
 public:
  using ArchiveInMemory::ArchiveInMemory;

  size_t Read(ByteSpan buffer) override {
    const uint64_t start = file_->SeekCur(0);
    const size_t count = file_->Read(buffer);
    if (at >= start && at - start < count) {
      if (changed) buffer[at - start] ^= 0x08;
      read_before |= !changed;
    }
    return count;
  }

  bool changed = false;
  bool read_before = false;  // The byte, before it changed.
  uint64_t at = UINT64_MAX;
};

// The streams of an item's data as the restore writes them: their kinds and content, and how they
// end.
std::string Described(DataReader& data) {
  std::ostringstream out;
  const ErrorRef error = ReturningErrors([&] {
    BackupStreamKind kind{};
    while (const std::unique_ptr<i_file> stream = data.NextStream(kind)) {
      Bytes content;
      uint8_t piece[4096];
      while (const size_t count = stream->Read(piece))
        content.insert(content.end(), piece, piece + count);
      ThrowIfFailed(*stream);
      out << static_cast<int>(kind) << ":" << content.size() << ":" << Crc32(content) << " ";
    }
    ThrowIfFailed(data);
  });
  out << error;
  return out.str();
}

// Visits the tree as the restore does, and hands `each` every item with data that the restore
// `writes`, with its content where the walk ahead gives it.
using EachItem = std::function<void(const Item&, Reader&, DataReader*)>;
void WalkAsTheRestore(ri_file& archive, const BaseTree& tree, const EachItem& each,
                      const std::function<bool(const Item&)>& writes = {}) {
  DataAhead ahead(archive, tree);
  Reader reader(archive);
  BaseTree::FolderReader folders(tree);
  const std::function<void(BaseTree::FolderId)> visit = [&](BaseTree::FolderId id) {
    folders.ForEachRecord(
        id, [&](uint64_t record, std::unique_ptr<Item> item, BaseTree::FolderId below) {
          ahead.Visit(record);
          if (!item->Exists()) return;
          if (item->data_length != 0 && (!writes || writes(*item))) {
            const std::unique_ptr<DataReader> data = ahead.TakeData(reader, *item);
            each(*item, reader, data.get());
          }
          if (IsFolder(item->type) && below != BaseTree::kNoFolder) visit(below);
        });
  };
  visit(tree.root());
}

struct Region {
  uint64_t start;
  uint64_t length;
  uint64_t size = 0;  // Of the item's content.
};

void CollectRegions(const Slot& slot, std::vector<Region>& regions) {
  for (const auto& child : slot.children) {
    if (child->data_length != 0)
      regions.push_back({child->data_start, child->data_length, child->size});
    CollectRegions(*child, regions);
  }
}

class RestoreAheadTest : public ArchiveTest {
 protected:
  // More batches than the pool takes at once, in folders within folders; files larger than the
  // pool reads ahead; and a folder apart, for the restore of a selection.
  RestoreAheadTest() {
    for (int number = 0; number < 400; ++number) {
      const std::string folder = number % 3 == 0 ? "a/deep/er/" : "a/";
      tree_[folder + std::to_string(number)] =
          CompressibleContent((number * 37) % (6 * kKiB), number);
    }
    tree_["a/random"] = RandomContent(300 * kKiB, 1);
    tree_["a/empty"] = {};
    tree_["big"] = CompressibleContent(5 * kMiB, 2);
    for (int number = 0; number < 8; ++number) {
      tree_["b/" + std::to_string(number)] = RandomContent(200 * kKiB, 10 + number);
    }
    Mount(u'C', VolumeType::kFat16, tree_, 24 * kMiB);
    ThrowIfError(Backup({u"C:"}, nullptr, PointKind::kFull));
    whole_ = ArchiveBytes();

    Reader reader(*archive_);
    reader.Seek(ReadTrailer(reader, whole_.size())->header_offset);
    CollectRegions(ReadItemTree(reader, *ReadNextRecord(reader)), regions_);
    std::ranges::sort(regions_, {}, &Region::start);
  }

  // What the user would see of a restore into an empty volume: its outcome, the questions that it
  // asked, and the files that it left.
  std::string Restored(ri_file& archive, bool ahead, Callback& callback, const Paths& paths = {}) {
    target_ = &Mount(u'D', VolumeType::kFat16, {}, 24 * kMiB);
    std::ostringstream seen;
    outcome_ = ReturningErrors([&] {
      Depository depository(archive);
      ErrorRef error;
      // The selection is made over the browsed point, which must outlive it.
      std::unique_ptr<Essence> essence;
      std::unique_ptr<i_dir> selection;
      if (!paths.empty()) {
        essence = OpenEssence(archive, error);
        ThrowIfError(error);
        selection = Select(*essence->GetPoint(0, error)->OpenDir(error), paths);
      }
      const auto target = Open(u"D:\\");
      ThrowIfError(Run((ahead ? MakeRestorer : MakeRestorerInOrder)(archive, depository.GetPoint(0),
                                                                    *target, RestoreFlags::kNone,
                                                                    selection.get(), &callback),
                       NoError, &callback));
    });
    seen << "outcome: " << outcome_ << "\n";
    for (const std::u16string& path : callback.asked)
      seen << "asked: " << Utf16ToUtf8(path) << "\n";
    for (const auto& [path, content] : GetTree(*Open(u"D:\\"))) {
      seen << path << " " << content.size() << " " << Crc32(content) << "\n";
    }
    return seen.str();
  }

  void ExpectSameAsInOrder(ri_file& archive, std::deque<Decision> answers) {
    Callback ahead(answers);
    Callback in_order(answers);
    EXPECT_EQ(Restored(archive, true, ahead), Restored(archive, false, in_order));
  }

  // The middle of every so many items' regions.
  std::vector<uint64_t> Middles(size_t count) const {
    std::vector<uint64_t> middles;
    for (size_t index = 1; index < regions_.size(); index += regions_.size() / count) {
      middles.push_back(regions_[index].start + regions_[index].length / 2);
    }
    return middles;
  }

  FileTree tree_;
  Volume* target_ = nullptr;
  ErrorRef outcome_;
  Bytes whole_;
  std::vector<Region> regions_;
};

TEST_F(RestoreAheadTest, MeetsWhatARestoreInOrderMeets) {
  Callback callback;
  const std::string restored = Restored(*archive_, true, callback);
  ASSERT_TRUE(Succeeded(outcome_));
  target_->ExpectHolds(Under("Drive(C)", tree_));
  Callback in_order;
  EXPECT_EQ(restored, Restored(*archive_, false, in_order));

  // Flipped bits in several items' streams, given up at the first, skipped, and tried again.
  const std::vector<uint64_t> middles = Middles(5);
  Bytes flipped = whole_;
  for (const uint64_t at : middles) flipped[at] ^= 0x08;
  SetArchive(flipped);
  for (const auto& answers : {std::deque{kAbort}, std::deque{kSkip}, std::deque{kRetry, kSkip}}) {
    SCOPED_TRACE(static_cast<int>(answers.front()));
    ExpectSameAsInOrder(*archive_, answers);
  }

  // A read error of the archive, and a stream that it cuts short.
  for (const uint64_t at : {middles[1], middles[3]}) {
    SCOPED_TRACE(at);
    UnreadableByte unreadable(whole_, at);
    ExpectSameAsInOrder(unreadable, {kRetry, kSkip});
    CutShort cut(whole_, at, at + 3000);
    ExpectSameAsInOrder(cut, {kSkip});
    ExpectSameAsInOrder(cut, {kAbort});
  }

  // On one core the pool takes its batches one at a time, on this thread too.
  if (!std::getenv(kOnOneCore)) {
    EXPECT_TRUE(CurrentTestSucceeds("0", {std::string(kOnOneCore) + "=1"}));
  }
}

TEST_F(RestoreAheadTest, IsCancelledWhileBatchesAreInFlight) {
  for (const int percent : {5, 40, 90}) {
    SCOPED_TRACE(percent);
    Callback ahead;
    ahead.cancel_at = percent;
    Callback in_order;
    in_order.cancel_at = percent;
    EXPECT_EQ(Restored(*archive_, true, ahead), Restored(*archive_, false, in_order));
    EXPECT_TRUE(FailedWith(outcome_, FileError::kCancelled));
  }
}

// A selection's items are read ahead, and none of the others: the restore reads the chosen items'
// regions once more than a restore in order does, and nothing of the large files left out.
TEST_F(RestoreAheadTest, ReadsAheadOnlyTheChosenItems) {
  for (const Paths& paths : {Paths{u"C:\\a\\deep"}, Paths{u"C:\\a\\1", u"C:\\b\\3"}}) {
    CountedReads ahead_reads(whole_);
    CountedReads in_order_reads(whole_);
    Callback ahead;
    Callback in_order;
    EXPECT_EQ(Restored(ahead_reads, true, ahead, paths),
              Restored(in_order_reads, false, in_order, paths));
    EXPECT_TRUE(Succeeded(outcome_));
    EXPECT_LE(ahead_reads.read, 2 * in_order_reads.read);
  }
}

// A set of volumes, one of which is taken away once it is open, as from a set on several media.
// The restore asks for it once, from its own thread, at the item where the restore in order asks;
// a Cancel there ends it as in order, and the volume put back lets it restore the rest.
TEST_F(RestoreAheadTest, AsksOnceForAMissingVolumeWhereARestoreInOrderAsks) {
  using namespace backupmedia;
  Medium medium;
  const std::unique_ptr<rio_dir> root = OpenDirectory(medium);
  WriteVolumes(*root, whole_, 700 * kKiB);
  ErrorRef error;
  const std::u16string name = ArchiveNameGenerator(u"a.svb").GetName(2);
  ASSERT_GT(medium.files.size(), 3u);

  for (const bool retry : {false, true}) {
    std::string restored_in_order;
    uint64_t asked_at = 0;
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(testing::Message() << (retry ? "retry" : "cancel") << (ahead ? " ahead" : ""));
      VolumeAsking* asked = nullptr;
      const auto reader = OpenWithoutVolume(medium, *root, name, retry, asked, error);
      ASSERT_TRUE(reader) << error;
      VolumeAsking& asking = *asked;

      Callback callback;
      const std::string restored = Restored(*reader, ahead, callback);
      EXPECT_TRUE(retry ? Succeeded(outcome_) : FailedWith(outcome_, FileError::kCancelled))
          << outcome_;
      EXPECT_THAT(asking.asked, testing::ElementsAre(2u));
      EXPECT_EQ(asking.elsewhere, 0);
      if (!ahead) {
        restored_in_order = restored;
        asked_at = asking.at;
      } else {
        EXPECT_EQ(restored, restored_in_order);
        EXPECT_EQ(asking.at, asked_at);
      }
      if (!retry) medium.files.insert(std::move(*asking.kept));
      ASSERT_TRUE(medium.files.contains(name));
    }
  }
}

// Where the stream that begins at `at` ends, with its check value.
uint64_t StreamEnd(ConstByteSpan bytes, uint64_t at) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
  stream.next_in = const_cast<uint8_t*>(bytes.data() + at);
  stream.avail_in = static_cast<uInt>(bytes.size() - at);
  uint8_t out[16 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = out;
    stream.avail_out = sizeof(out);
    status = inflate(&stream, Z_NO_FLUSH);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  const uint64_t end = at + stream.total_in + sizeof(le32);
  inflateEnd(&stream);
  return end;
}

// A kind byte of an item's last stream that names no stream of an entry, be it one that only the
// archive's other streams have, the kind of the next item's first stream, or none at all: no check
// value covers it, and the region's length is all that shows the entry cut short. The restore in
// order finds every such item damaged, and so must the restore that read it ahead, not write the
// streams before it and report the item restored.
TEST_F(RestoreAheadTest, FindsAWrongKindOfTheLastStreamAsARestoreInOrderDoes) {
  for (const StreamKind wrong :
       {StreamKind::kLegacyHeader, StreamKind::kPointRecord, StreamKind::kIdentifier,
        StreamKind::kItemTree, StreamKind::kEnd}) {
    SCOPED_TRACE(static_cast<int>(wrong));
    Bytes changed = whole_;
    size_t count = 0;
    for (const Region& region : regions_) {
      if (region.size == 0 || region.size > 4 * kMiB || ++count % 50 != 0) continue;
      ASSERT_EQ(changed[region.start], static_cast<uint8_t>(StreamKind::kIdentifier));
      // The kind of the last stream, behind those that are written before it.
      const uint64_t end = region.start + region.length;
      uint64_t kind = StreamEnd(whole_, region.start + 1);
      ASSERT_LT(kind, end);
      while (const uint64_t next = StreamEnd(whole_, kind + 1)) {
        if (next >= end) break;
        kind = next;
      }
      changed[kind] = static_cast<uint8_t>(wrong);
    }
    ASSERT_GT(count, 100u);
    SetArchive(changed);
    Callback skipping({kSkip});
    Restored(*archive_, false, skipping);
    EXPECT_EQ(skipping.asked.size(), count / 50);
    for (const auto& answers : {std::deque{kSkip}, std::deque{kRetry, kSkip}}) {
      SCOPED_TRACE(static_cast<int>(answers.front()));
      ExpectSameAsInOrder(*archive_, answers);
    }
  }
}

// A bad sector just behind a long item that is read ahead, at the start of one that is read in
// order: the walk never reads it, but the restore's reader, which reads a window at a time, meets
// it within the long item, while writing it.
TEST_F(RestoreAheadTest, MeetsABadSectorBehindAnItemReadAheadWhereARestoreInOrderMeetsIt) {
  bool tried = false;
  for (size_t index = 1; index < regions_.size(); ++index) {
    const Region& before = regions_[index - 1];
    if (regions_[index].size <= 4 * kMiB || before.length <= 64 * kKiB) continue;
    ASSERT_EQ(before.start + before.length, regions_[index].start);
    for (const uint64_t past : {1, 4000}) {
      SCOPED_TRACE(past);
      tried = true;
      UnreadableByte unreadable(whole_, regions_[index].start + past);
      for (const auto& answers :
           {std::deque{kAbort}, std::deque{kSkip}, std::deque{kRetry, kSkip}}) {
        SCOPED_TRACE(static_cast<int>(answers.front()));
        ExpectSameAsInOrder(unreadable, answers);
      }
    }
  }
  EXPECT_TRUE(tried);
}

// The restore passes many items without writing them, as files that the target holds already and
// keeps: the batches of those items are let go, and the items after them are read ahead again.
TEST_F(RestoreAheadTest, ReadsAheadAgainAfterManyItemsLeftUnwritten) {
  Depository depository(*archive_);
  const BaseTree& tree = depository.GetPoint(0).Packed();
  std::vector<uint64_t> with_data;
  WalkAsTheRestore(*archive_, tree, [&](const Item& item, Reader&, DataReader* data) {
    if (data) with_data.push_back(item.data_start);
  });
  ASSERT_GT(with_data.size(), 100u);
  const std::unordered_set<uint64_t> kept(with_data.begin(),
                                          with_data.end() - static_cast<ptrdiff_t>(10));
  size_t taken = 0;
  WalkAsTheRestore(
      *archive_, tree, [&](const Item&, Reader&, DataReader* data) { taken += data != nullptr; },
      [&](const Item& item) { return !kept.contains(item.data_start); });
  EXPECT_GT(taken, 0u);

  // On one core the pool holds fewer batches, which the items left unwritten fill.
  if (!std::getenv(kOnOneCore)) {
    EXPECT_TRUE(CurrentTestSucceeds("0", {std::string(kOnOneCore) + "=1"}));
  }
}

// The walk ahead read an item's bytes, and the restore's own reader finds others there when it
// comes to the item: the restore must not take the content inflated from the bytes read before,
// but meet the item as it stands now, as a restore in order does.
TEST_F(RestoreAheadTest, TakesNoContentWhoseBytesChangedSinceTheyWereRead) {
  ChangedLater archive(whole_);
  Depository depository(archive);
  const BaseTree& tree = depository.GetPoint(0).Packed();
  const auto walk = [&](const EachItem& each) { WalkAsTheRestore(archive, tree, each); };

  // An item whose bytes lie beyond the window that the restore's reader holds once it has taken
  // the first content, and within the batches that the walk reads at once.
  std::vector<std::pair<const Region, std::string>> taken;
  walk([&](const Item& item, Reader&, DataReader* data) {
    if (data) taken.emplace_back(Region{item.data_start, item.data_length}, Described(*data));
  });
  ASSERT_FALSE(taken.empty());
  const auto beyond = std::ranges::find_if(taken, [&](const auto& entry) {
    return entry.first.start >= taken.front().first.start + 80 * kKiB;
  });
  ASSERT_NE(beyond, taken.end());
  const auto& [changed, sound] = *beyond;
  archive.at = changed.start + changed.length / 2;

  bool met = false;
  walk([&](const Item& item, Reader& reader, DataReader* data) {
    SCOPED_TRACE(Utf16ToUtf8(item.name));
    const std::string ahead = data ? Described(*data) : "";
    // What the restore's reader, with what it holds, finds there.
    std::string in_order = "not opened";
    (void)ReturningErrors([&] { in_order = Described(*DataReader::Open(reader, item)); });
    if (data) {
      EXPECT_EQ(ahead, in_order);
    }
    if (item.data_start == changed.start) {
      met = true;
      EXPECT_EQ(data, nullptr);
      EXPECT_NE(in_order, sound);
    }
    // From here on the walk has read the batch, and the restore finds the changed bytes.
    archive.changed = true;
  });
  EXPECT_TRUE(met);
  EXPECT_TRUE(archive.read_before);
}

}  // namespace
}  // namespace Archive
