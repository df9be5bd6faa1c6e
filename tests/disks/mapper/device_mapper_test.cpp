// The device mapper over small memory disks whose every request is noted.
#include "disks/mapper/device_mapper.h"

#include <gmock/gmock.h>

#include "disks/mapper/chunk_index.h"
#include "disks/mapper/raid_parity.h"
#include "support/errors.h"
#include "support/file_tree.h"
#include "support/test_disk.h"

namespace Fdisk::DM {
namespace {

using support::ErrorOf;
using support::FailedWith;
using support::Succeeded;
using testing::ElementsAre;

// One request as a member disk saw it, with sectors counted on that disk and not on the volume.
// Tests compare the whole list of these, so a needless, missing or reordered request fails them
// even when the data is right.
struct Access {
  IoCode code;
  uint32_t disk;
  uint64_t first;
  uint64_t count;

  bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Access& access) {
  // Anything that is not a read prints as a write, which holds because `Disks` logs no other
  // codes.
  return stream << (access.code == IoCode::kRead ? "read" : "write") << " disk " << access.disk
                << " at " << access.first << " for " << access.count;
}

// Together with Write below, lets an expected log read as a list of requests: Read(1, 0, 20) is 20
// sectors from sector 0 of disk 1.
Access Read(uint32_t disk, uint64_t first, uint64_t count) {
  return {IoCode::kRead, disk, first, count};
}
Access Write(uint32_t disk, uint64_t first, uint64_t count) {
  return {IoCode::kWrite, disk, first, count};
}

// A disk that keeps nothing and reads zeros, for requests too large for memory.
class BlankDisk final : public support::TestDisk {
 public:
  explicit BlankDisk(uint64_t sectors) : TestDisk(sectors * 512, 512) {}

 private:
  void Load(uint64_t, ByteSpan buffer) override { std::ranges::fill(buffer, 0); }
  void Store(uint64_t, ConstByteSpan) override {}
};

// Disks 0 .. n - 1 under the keys 0 .. n - 1, filled with distinct bytes.
class Disks {
 public:
  // The key seeds the content, so data taken from the wrong disk does not compare equal. With
  // `blank` the disks hold no bytes.
  explicit Disks(uint32_t count, uint64_t sectors = 1024, bool blank = false) {
    for (uint32_t key = 0; key < count; ++key) {
      std::unique_ptr<support::TestDisk> disk;
      if (blank) {
        disk = std::make_unique<BlankDisk>(sectors);
      } else {
        disk = std::make_unique<support::MemoryDisk>(support::RandomContent(sectors * 512, key));
      }
      // Logs before it decides, so a request that is made to fail is still in the log; an empty
      // log means that the disk was not asked at all. The lambda holds `this`, so the object must
      // stay where it was built.
      disk->fails = [this, key](IoCode code, uint64_t first, uint64_t count) {
        if (code == IoCode::kRead || code == IoCode::kWrite)
          log.push_back({code, key, first, count});
        if (code == IoCode::kFlush) ++flushes;
        // A disk in `failing` refuses all codes, a flush included, while `failing_writes` leaves
        // reads working.
        return failing.contains(key) || (code == IoCode::kWrite && failing_writes.contains(key));
      };
      // The map borrows the disk that `disks` owns. The pointer has to be taken before the move,
      // which leaves `disk` null, and the object must outlive any mapper built on the map.
      map[key] = disk.get();
      disks.push_back(std::move(disk));
    }
  }

  // The cast is unchecked, so this is only for disks made without `blank`.
  Bytes& Content(uint32_t key) { return static_cast<support::MemoryDisk&>(*disks[key]).bytes; }
  // A view of the disk's present bytes, not a copy. It goes past the request path and leaves
  // nothing in the log.
  ConstByteSpan Sectors(uint32_t key, uint64_t first, uint64_t count) {
    return ConstByteSpan(Content(key)).subspan(first * 512, count * 512);
  }

  std::vector<std::unique_ptr<support::TestDisk>> disks;
  MemberDisks map;
  std::vector<Access> log;
  std::set<uint32_t> failing;
  std::set<uint32_t> failing_writes;  // Reads still succeed.
  int flushes = 0;
};

// A plex is described by a bag of typed values. The type has to be stored as a PlexType; a plain
// number under the same name is refused, as BuildsOnlyWhatItIsAskedFor shows.
NamedVars::VarContainer PlexProperties(PlexType type, uint32_t chunk = kDefaultChunkSize,
                                       LayoutType layout = LayoutType::kLeftAsymmetric) {
  NamedVars::VarContainer properties;
  properties.Set(keys::PlexTypeName, type);
  properties.Set(keys::ChunkSize, chunk);
  properties.Set(keys::LayoutName, layout);
  return properties;
}

// One plex of the given kind with disk c as column c, each of `length` sectors.
struct Volume {
  Volume(Disks& disks, const NamedVars::VarContainer& properties, uint32_t columns,
         uint64_t length = 1024)
      : mapper(CreateDeviceMapper({}, disks.map)), plex(CreatePlex(*mapper, properties)) {
    for (uint32_t column = 0; column < columns; ++column) {
      // The arguments after the plex are the column, the first sector on the disk, the length, the
      // disk's key, and whether the disk is present.
      AddSubDisk(*mapper, plex, column, 0, length, column, true);
    }
  }

  // Goes through the volume, where a request that no plex could serve ends as kVolumeFailed.
  FastPlextorIO& io() { return mapper->GetPlextor().GetIO(); }
  // Goes straight to the plex, so a test sees the plex's own error, kPlexFailed, before the volume
  // turns it into its own.
  PlexIO& plex_io() { return *mapper->GetPlextor().GetPlex(plex).GetIO(); }
  ErrorRef Read(uint64_t first, ByteSpan buffer) {
    return io().IoOp(IoCode::kRead, first, buffer.data(), buffer.size() / 512);
  }
  ErrorRef Write(uint64_t first, ConstByteSpan buffer) {
    // IoOp takes one pointer for both directions, hence the cast.
    return io().IoOp(IoCode::kWrite, first, const_cast<uint8_t*>(buffer.data()),
                     buffer.size() / 512);
  }

  // Declared before `plex`, because the initializer of `plex` already uses the mapper.
  std::unique_ptr<DeviceMapper> mapper;
  uint32_t plex;
};

// The left layouts start with the parity on the last member and move it down, the right ones start
// on member 0 and move it up. Asymmetric layouts deal data from member 0 and step over the parity;
// symmetric ones start behind the parity and wrap round. Left-symmetric with three members: chunk
// 2 opens stripe 1, the parity is on 1, so the data is on 2 and chunk 3 wraps to 0.
TEST(ChunkIndex, PlacesParityAndDataAsEachLayoutSays) {
  struct Case {
    LayoutType layout;
    uint32_t members;
    std::vector<std::pair<uint32_t, uint32_t>> places;  // (parity, data) of chunks 0, 1, ...
  };
  const std::vector<Case> cases = {
      {LayoutType::kLeftAsymmetric, 3, {{2, 0}, {2, 1}, {1, 0}, {1, 2}, {0, 1}, {0, 2}}},
      {LayoutType::kLeftSymmetric, 3, {{2, 0}, {2, 1}, {1, 2}, {1, 0}, {0, 1}, {0, 2}}},
      {LayoutType::kRightAsymmetric, 3, {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}}},
      {LayoutType::kRightSymmetric, 3, {{0, 1}, {0, 2}, {1, 2}, {1, 0}, {2, 0}, {2, 1}}},
      {LayoutType::kLeftSymmetric,
       4,
       {{3, 0}, {3, 1}, {3, 2}, {2, 3}, {2, 0}, {2, 1}, {1, 2}, {1, 3}}},
  };
  ChunkIndex5 index;
  for (const Case& test : cases) {
    for (uint64_t chunk = 0; chunk < test.places.size(); ++chunk) {
      // The third argument is the number of data chunks in a stripe, one less than the members,
      // and it is what the chunk number is divided by.
      const ChunkResult result = index.Compute(test.layout, chunk, test.members - 1, test.members);
      EXPECT_EQ(std::pair(result.parity, result.data), test.places[chunk])
          << "layout " << static_cast<int>(test.layout) << ", chunk " << chunk;
      EXPECT_EQ(result.stripe, chunk / (test.members - 1));
      // The index keeps the last result in its own base object as well as returning it.
      EXPECT_EQ(static_cast<const ChunkResult&>(index), result);
    }
  }
  ChunkIndex4 raid4;
  // RAID-4 leaves the parity on the last member whatever layout it is given. Chunk 5 with three
  // data members is stripe 5 / 3 = 1, member 5 % 3 = 2.
  EXPECT_EQ(raid4.Compute(LayoutType::kRightSymmetric, 5, 3, 4),
            (ChunkResult{.parity = 3, .data = 2, .stripe = 1}));
}

// Sectors 100 to 299 with chunks of 128: 28 sectors end chunk 0, all 128 of chunk 1 follow, and 44
// begin chunk 2.
TEST(StripedPlex, DealsChunksToTheColumnsInTurn) {
  Disks disks(3);
  Volume volume(disks, PlexProperties(PlexType::kStriped, 128), 3);
  Bytes buffer(200 * 512);
  ASSERT_TRUE(Succeeded(volume.Read(100, buffer)));
  EXPECT_THAT(disks.log, ElementsAre(Read(0, 100, 28), Read(1, 0, 128), Read(2, 0, 44)));
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(buffer).first(28 * 512), disks.Sectors(0, 100, 28)));
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(buffer).last(44 * 512), disks.Sectors(2, 0, 44)));

  disks.log.clear();
  Bytes sector(512);
  // Sector 300 is 44 sectors into chunk 2. Sector 400 is 16 into chunk 3, which is back on column
  // 0 in the second row of chunks, at 128 + 16 = 144.
  ASSERT_TRUE(Succeeded(volume.Read(300, sector)));
  ASSERT_TRUE(Succeeded(volume.Read(400, sector)));
  EXPECT_THAT(disks.log, ElementsAre(Read(2, 44, 1), Read(0, 144, 1)));
}

TEST(SubDiskUnion, JoinsTheSubDisksOfAColumn) {
  Disks disks(2);
  auto mapper = CreateDeviceMapper({}, disks.map);
  const uint32_t plex = CreatePlex(*mapper, PlexProperties(PlexType::kConcatenated));
  // Sub-disks of a column join in the order they are added: column sectors 0 to 99 lie on disk 0
  // from sector 500, and 100 to 149 on disk 1 from sector 0.
  AddSubDisk(*mapper, plex, 0, 500, 100, 0, true);
  AddSubDisk(*mapper, plex, 0, 0, 50, 1, true);
  std::vector<std::unique_ptr<Message>> heard;
  struct Keeper {
    std::vector<std::unique_ptr<Message>>* heard;
    // Keeps a clone, so the message can be examined after the request that raised it is over.
    void Keep(const Message* message) { heard->push_back(message->Clone()); }
  } keeper{&heard};
  auto kept = std::make_shared<MethodObserver<Keeper, const Message*>>(keeper, &Keeper::Keep);
  mapper->GetObservers().AddObserver(kept);
  {
    // This observer's last owner goes at the end of the block. The single message counted below
    // shows that adding an observer does not keep it alive, so `kept` has to stay in scope.
    auto gone = std::make_shared<MethodObserver<Keeper, const Message*>>(keeper, &Keeper::Keep);
    mapper->GetObservers().AddObserver(gone);
  }
  SubIO& io = *mapper->GetPlextor().GetPlex(plex).GetMembers().at(0);

  Bytes buffer(30 * 512);
  // Sectors 90 to 119 cross the join at 100: ten come from the end of the first sub-disk and
  // twenty from the start of the second.
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kRead, 90, buffer.data(), 30)));
  EXPECT_THAT(disks.log, ElementsAre(Read(0, 590, 10), Read(1, 0, 20)));
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(buffer).last(20 * 512), disks.Sectors(1, 0, 20)));

  disks.log.clear();
  // The request would end at 155 in a column of 150. It is refused as a whole, before the five
  // sectors that do exist are asked for.
  EXPECT_TRUE(FailedWith(io.IoOp(IoCode::kRead, 145, buffer.data(), 10), ErrorCode::kBeyondColumn));
  EXPECT_TRUE(disks.log.empty());

  disks.failing = {1};
  EXPECT_TRUE(FailedWith(io.IoOp(IoCode::kRead, 90, buffer.data(), 30), ErrorCode::kSubDiskFailed));
  EXPECT_THAT(disks.log, ElementsAre(Read(0, 590, 10), Read(1, 0, 20)));
  ASSERT_EQ(heard.size(), 1u);
  // The message describes the sub-disk that failed, not the request: start 0 and size 50 are its
  // place on disk 1. The disk's own error is kept inside.
  struct Check : MessageVisitor {
    void VisitSubDiskError(const SubDiskErrorMessage& message) override {
      EXPECT_EQ(message.GetColumn(), 0u);
      EXPECT_EQ(message.GetStart(), 0u);
      EXPECT_EQ(message.GetSize(), 50u);
      EXPECT_EQ(message.GetDiskId(), 1u);
      EXPECT_EQ(message.GetFailed(), 1u);
      EXPECT_TRUE(message.GetError().Is(support::kInjectedDiskError));
      visited = true;
    }
    bool visited = false;
  } check;
  heard[0]->Accept(check);
  // Without this a message of another kind would pass, as none of the checks in the visitor would
  // have run.
  EXPECT_TRUE(check.visited);

  disks.log.clear();
  disks.failing.clear();
  // The disk works again, but the sub-disk stays failed: sector 110 is refused without asking the
  // disk, and no second message is sent.
  EXPECT_TRUE(FailedWith(io.IoOp(IoCode::kRead, 110, buffer.data(), 1), ErrorCode::kSubDiskFailed));
  EXPECT_TRUE(disks.log.empty());
  EXPECT_EQ(heard.size(), 1u);
}

TEST(SubDiskUnion, NeverCallsASubDiskAddedAsNotPresent) {
  Disks disks(1);
  auto mapper = CreateDeviceMapper({}, disks.map);
  const uint32_t plex = CreatePlex(*mapper, PlexProperties(PlexType::kConcatenated));
  AddSubDisk(*mapper, plex, 0, 0, 100, 0, false);
  Bytes buffer(512);
  // With its one sub-disk missing the volume has nothing to read from; the error must come without
  // a request to the disk.
  EXPECT_FALSE(Succeeded(mapper->GetPlextor().GetIO().IoOp(IoCode::kRead, 0, buffer.data(), 1)));
  EXPECT_TRUE(disks.log.empty());
}

// Two concatenated plexes over disks 0 and 1, or a second plex of a kind without I/O.
struct Mirror {
  explicit Mirror(Disks& disks, PlexType second = PlexType::kConcatenated)
      : mapper(CreateDeviceMapper({}, disks.map)) {
    const uint32_t first = CreatePlex(*mapper, PlexProperties(PlexType::kConcatenated));
    AddSubDisk(*mapper, first, 0, 0, 1024, 0, true);
    const uint32_t other = CreatePlex(*mapper, PlexProperties(second));
    AddSubDisk(*mapper, other, 0, 0, 1024, 1, true);
  }
  FastPlextorIO& io() { return mapper->GetPlextor().GetIO(); }
  std::unique_ptr<DeviceMapper> mapper;
};

// The same failing disk has different effects by direction. A failed read costs nothing as long as
// the other plex serves it, and the status stays healthy. A failed write leaves one copy behind,
// so the volume becomes degraded.
TEST(Mirror, ReadsFromThePlexThatCanAndWritesToAll) {
  Disks disks(2);
  Mirror mirror(disks);
  Bytes buffer(8 * 512);
  disks.failing = {0};
  ASSERT_TRUE(Succeeded(mirror.io().IoOp(IoCode::kRead, 16, buffer.data(), 8)));
  EXPECT_TRUE(std::ranges::equal(buffer, disks.Sectors(1, 16, 8)));
  EXPECT_EQ(mirror.io().GetStatus(), VolumeStatus::kHealthy);

  ASSERT_TRUE(Succeeded(mirror.io().IoOp(IoCode::kWrite, 0, buffer.data(), 8)));
  EXPECT_EQ(mirror.io().GetStatus(), VolumeStatus::kDegraded);

  disks.failing = {0, 1};
  EXPECT_TRUE(FailedWith(mirror.io().IoOp(IoCode::kWrite, 100, buffer.data(), 8),
                         ErrorCode::kVolumeFailed));
  // The failure is lasting: the read that follows is refused as well.
  EXPECT_EQ(mirror.io().GetStatus(), VolumeStatus::kFailed);
  EXPECT_TRUE(
      FailedWith(mirror.io().IoOp(IoCode::kRead, 100, buffer.data(), 8), ErrorCode::kVolumeFailed));

  disks.log.clear();
  // Succeeds even on the failed volume, as it moves no data and reaches no disk as a read or
  // write.
  EXPECT_TRUE(Succeeded(mirror.io().IoOp(IoCode::kSectorZeroWritten, 0, buffer.data(), 8)));
  EXPECT_TRUE(disks.log.empty());
}

TEST(Mirror, PassesOverAPlexWithoutIO) {
  Disks disks(2);
  Mirror mirror(disks, static_cast<PlexType>(2));
  // Plexes are kept in the order they were made, so the last is the one whose kind has no I/O
  // object. Code that walks the plexes has to expect null here.
  EXPECT_EQ(mirror.mapper->GetPlextor().GetPlexes().rbegin()->second->GetIO(), nullptr);
  Bytes buffer(512);
  EXPECT_TRUE(Succeeded(mirror.io().IoOp(IoCode::kWrite, 0, buffer.data(), 1)));
  // The plex without I/O took no part in the write, which counts like a copy that missed it.
  EXPECT_EQ(mirror.io().GetStatus(), VolumeStatus::kDegraded);
  disks.failing = {0};
  EXPECT_TRUE(
      FailedWith(mirror.io().IoOp(IoCode::kRead, 0, buffer.data(), 1), ErrorCode::kVolumeFailed));
}

TEST(Mirror, ReadsNoMoreFromAPlexThatMissedAWrite) {
  // The first plex lies on disks 0 and 2 (its halves end to end, or a chunk on each), the second
  // on disk 1. Disk 0 then takes no writes, though it still reads: a write across both halves
  // leaves disk 2 as it was.
  for (const PlexType first_type : {PlexType::kConcatenated, PlexType::kStriped}) {
    SCOPED_TRACE(static_cast<int>(first_type));
    Disks disks(3);
    auto mapper = CreateDeviceMapper({}, disks.map);
    const uint32_t first = CreatePlex(*mapper, PlexProperties(first_type, 8));
    const bool striped = first_type == PlexType::kStriped;
    AddSubDisk(*mapper, first, 0, 0, 8, 0, true);
    // Both forms put volume sectors 8 to 15 on disk 2: as the second piece of column 0 when
    // concatenated, as the first chunk of column 1 when striped.
    AddSubDisk(*mapper, first, striped ? 1 : 0, 0, 8, 2, true);
    const uint32_t second = CreatePlex(*mapper, PlexProperties(PlexType::kConcatenated));
    AddSubDisk(*mapper, second, 0, 0, 16, 1, true);
    FastPlextorIO& io = mapper->GetPlextor().GetIO();

    disks.failing_writes = {0};
    Bytes data = support::RandomContent(16 * 512, 80);
    ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kWrite, 0, data.data(), 16)));
    EXPECT_EQ(io.GetStatus(), VolumeStatus::kDegraded);
    EXPECT_TRUE(io.IsStale(first));
    Bytes buffer(16 * 512);
    ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kRead, 0, buffer.data(), 16)));
    EXPECT_EQ(buffer, data);
    // These sectors lie wholly on disk 2 of the first plex, which reads without error but may hold
    // old data. An error alone cannot steer the read away, so the stale mark on the whole plex has
    // to.
    ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kRead, 8, buffer.data(), 8)));
    EXPECT_TRUE(std::ranges::equal(ConstByteSpan(buffer).first(8 * 512),
                                   ConstByteSpan(data).last(8 * 512)));
    // Nor is it copied over the good one.
    disks.log.clear();
    // With the stale plex as the source, the copy is refused before the first read, so the good
    // data on disk 1 survives.
    EXPECT_TRUE(FailedWith(io.SynchronizePlexes(first, {second}, 16), ErrorCode::kPlexFailed));
    EXPECT_TRUE(disks.log.empty());

    // The stale plex cannot make a write whole when the other fails it.
    disks.failing_writes.clear();
    disks.failing = {1};
    // Disk 0 would take this write again, but the stale plex does not count as a copy; with disk 1
    // failing none is left.
    EXPECT_TRUE(FailedWith(io.IoOp(IoCode::kWrite, 0, data.data(), 1), ErrorCode::kVolumeFailed));
    EXPECT_EQ(io.GetStatus(), VolumeStatus::kFailed);
  }
}

// Hears of every plex and column that becomes stale, and answers as the test says.
struct RecordingKeeper final : StaleMarkKeeper {
  ErrorRef KeepStalePlex(uint32_t plex_id) override {
    // Notes the call even when the answer is an error, so a repeated request for a mark can be
    // counted.
    plexes.push_back(plex_id);
    return answer;
  }
  ErrorRef KeepStaleColumn(uint32_t plex_id, uint32_t column) override {
    columns.emplace_back(plex_id, column);
    return answer;
  }
  std::vector<uint32_t> plexes;
  std::vector<std::pair<uint32_t, uint32_t>> columns;
  // What both methods return. Left as constructed it reports success, on which the parity test
  // below relies.
  ErrorRef answer;
};

// A mark has to be stored before the caller hears that the write is done. Otherwise the stale plex
// could be taken for a good copy once the mapper is built anew.
TEST(StaleMarks, AreStoredOnceBeforeTheWriteIsDone) {
  Disks disks(2);
  auto mapper = CreateDeviceMapper({}, disks.map);
  const uint32_t first = CreatePlex(*mapper, PlexProperties(PlexType::kConcatenated));
  AddSubDisk(*mapper, first, 0, 0, 16, 0, true);
  const uint32_t second = CreatePlex(*mapper, PlexProperties(PlexType::kConcatenated));
  AddSubDisk(*mapper, second, 0, 0, 16, 1, true);
  FastPlextorIO& io = mapper->GetPlextor().GetIO();
  RecordingKeeper keeper;
  io.SetStaleMarkKeeper(&keeper);
  Bytes data = support::RandomContent(512, 90);

  // A keeper that cannot store the mark fails the write, though the other plex took it; the mark
  // is asked for again with the next write, and only then.
  disks.failing_writes = {0};
  keeper.answer = make_error(ErrorCode::kSubDiskFailed);
  // Both this code and the lost write could come from a sub-disk, but a mirror with one good plex
  // would have succeeded, so the error is the keeper's.
  EXPECT_TRUE(FailedWith(io.IoOp(IoCode::kWrite, 0, data.data(), 1), ErrorCode::kSubDiskFailed));
  keeper.answer = NoError;
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kWrite, 1, data.data(), 1)));
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kWrite, 2, data.data(), 1)));
  // Asked at the first write, which failed to store the mark, and again at the second, which
  // stored it. The third write asks no more.
  EXPECT_THAT(keeper.plexes, ElementsAre(first, first));
  EXPECT_TRUE(keeper.columns.empty());
}

TEST(StaleMarks, NameTheColumnOfAParityPlexThatMissedAWrite) {
  Disks disks(3);
  auto mapper = CreateDeviceMapper({}, disks.map);
  const uint32_t plex = CreatePlex(*mapper, PlexProperties(PlexType::kRaid5, 8));
  for (uint32_t column = 0; column < 3; ++column) {
    AddSubDisk(*mapper, plex, column, 0, 64, column, true);
  }
  FastPlextorIO& io = mapper->GetPlextor().GetIO();
  RecordingKeeper keeper;
  io.SetStaleMarkKeeper(&keeper);
  disks.failing_writes = {1};
  Bytes data = support::RandomContent(32 * 512, 91);
  // 32 sectors are four chunks, two stripes of two data chunks each, so column 1 misses more than
  // one write.
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kWrite, 0, data.data(), 32)));
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kWrite, 0, data.data(), 32)));
  // The plex itself is still usable through its parity, so it is the column that is marked, and
  // just once over both writes.
  EXPECT_TRUE(keeper.plexes.empty());
  EXPECT_THAT(keeper.columns, ElementsAre(std::pair{plex, 1u}));
}

TEST(DeviceMapper, BuildsOnlyWhatItIsAskedFor) {
  Disks disks(1);
  auto mapper = CreateDeviceMapper({}, disks.map);
  NamedVars::VarContainer composite = PlexProperties(PlexType::kStriped);
  composite.Set(keys::Composite, true);
  // A composite plex is not built here: the answer is 0, and no plex is added.
  EXPECT_EQ(CreatePlex(*mapper, composite), 0u);
  EXPECT_TRUE(mapper->GetPlextor().GetPlexes().empty());
  EXPECT_TRUE(FailedWith(ErrorOf([&] { AddSubDisk(*mapper, 77, 0, 0, 1, 0, true); }),
                         ErrorCode::kNoSuchPlex));
  // The plex type has no default; without it creation throws.
  EXPECT_THROW(CreatePlex(*mapper, {}), Common::Error);
  NamedVars::VarContainer wrong;
  // The name is there, but the value is an unsigned number and not a PlexType.
  wrong.Set("PlexTypeName", 5u);
  EXPECT_TRUE(
      FailedWith(ErrorOf([&] { CreatePlex(*mapper, wrong); }), NamedVars::ErrorCode::kWrongType));
}

// Values that would mean a division by zero (chunk 0, no column, or a single RAID-5 member with no
// data column) and a layout outside the known four are turned down at each request, before a disk
// is reached.
TEST(Plexes, ThatCannotServeRefuseEveryRequest) {
  struct Case {
    const char* what;
    PlexType type;
    uint32_t chunk;
    uint32_t columns;
    LayoutType layout = LayoutType::kLeftAsymmetric;
  };
  const std::vector<Case> cases = {
      {"striped, chunk 0", PlexType::kStriped, 0, 3},
      {"striped, no member", PlexType::kStriped, 128, 0},
      {"concatenated, no member", PlexType::kConcatenated, 128, 0},
      {"RAID-5 of one member", PlexType::kRaid5, 128, 1},
      {"RAID-4, chunk 0", PlexType::kRaid4, 0, 3},
      {"RAID-5 of an unknown layout", PlexType::kRaid5, 128, 3, static_cast<LayoutType>(4)},
  };
  for (const Case& test : cases) {
    Disks disks(3);
    Volume volume(disks, PlexProperties(test.type, test.chunk, test.layout), test.columns);
    Bytes buffer(4 * 512);
    EXPECT_TRUE(FailedWith(volume.plex_io().IoOp(IoCode::kRead, 0, buffer.data(), 4),
                           ErrorCode::kPlexFailed))
        << test.what;
    EXPECT_TRUE(FailedWith(volume.plex_io().IoOp(IoCode::kWrite, 0, buffer.data(), 4),
                           ErrorCode::kPlexFailed))
        << test.what;
    // Recalculating parity is no error on these plexes; it does nothing, whatever the length.
    EXPECT_TRUE(Succeeded(volume.io().RecalculateParity(volume.plex, 0))) << test.what;
    EXPECT_TRUE(Succeeded(volume.io().RecalculateParity(volume.plex, 1000))) << test.what;
    EXPECT_TRUE(disks.log.empty()) << test.what;
  }
}

class Raid5 : public testing::Test {
 protected:
  // Three members, chunk 8, left-asymmetric: stripe 0 holds chunk 0 on member 0, chunk 1 on
  // member 1 and its parity on member 2; stripe 1 has its parity on member 1.
  Raid5() {
    for (uint64_t stripe = 0; stripe < 1024 / 8; ++stripe) {
      // Left-asymmetric with three members: the parity is on 2, 1, 0 for stripes 0, 1, 2 and on 2
      // again for stripe 3.
      const auto parity = static_cast<uint32_t>(2 - stripe % 3);
      Bytes& target = disks_.Content(parity);
      // Cleared first, because XorInto adds to what is there. Afterwards the three members give
      // zero when XORed at any row. The bytes are changed directly, so the log is still empty when
      // a test begins.
      std::fill_n(target.begin() + stripe * 8 * 512, 8 * 512, 0);
      for (uint32_t member = 0; member < 3; ++member) {
        if (member == parity) continue;
        XorInto(&target[stripe * 8 * 512], disks_.Sectors(member, stripe * 8, 8).data(), 8 * 512);
      }
    }
  }

  // Has to come before `volume_`, which is built on its disks.
  Disks disks_{3};
  Volume volume_{disks_, PlexProperties(PlexType::kRaid5, 8), 3};

  // XORs all members over the given rows; the result is zero exactly where the parity agrees with
  // the data.
  Bytes Parity(uint64_t first, uint64_t count) {
    Bytes parity(count * 512);
    for (uint32_t member = 0; member < 3; ++member) {
      XorInto(parity.data(), disks_.Sectors(member, first, count).data(), parity.size());
    }
    return parity;
  }
};

TEST_F(Raid5, WritesOnlyTheRowsThatChange) {
  const Bytes data = support::RandomContent(512, 77);
  ASSERT_TRUE(Succeeded(volume_.Write(3, data)));
  // The new parity comes from the new data and the other data member: row 3 of member 1 is read,
  // then data and parity are written. Neither the old data nor the old parity is read, and the
  // other seven rows of the stripe are left alone.
  EXPECT_THAT(disks_.log, ElementsAre(Read(1, 3, 1), Write(0, 3, 1), Write(2, 3, 1)));
  EXPECT_TRUE(std::ranges::equal(disks_.Sectors(0, 3, 1), data));
  EXPECT_EQ(Parity(3, 1), Bytes(512));

  disks_.log.clear();
  // Sector 13 is row 5 of chunk 1, on member 1 in the same stripe.
  ASSERT_TRUE(Succeeded(volume_.Write(13, data)));
  // The rows written before are written again.
  EXPECT_THAT(disks_.log, ElementsAre(Read(0, 5, 1), Read(1, 3, 1), Write(0, 3, 1), Write(1, 5, 1),
                                      Write(2, 3, 1), Write(2, 5, 1)));
  EXPECT_EQ(Parity(0, 8), Bytes(8 * 512));
}

TEST_F(Raid5, WritesBackAStripeBeforeItFillsTheNext) {
  // Chunks 1 and 2: the end of stripe 0 on member 1, the start of stripe 1 on member 0.
  const Bytes data = support::RandomContent(16 * 512, 78);
  ASSERT_TRUE(Succeeded(volume_.Write(8, data)));
  // Stripe 0 is completed from member 0 and written with its parity before stripe 1 is read. In
  // stripe 1 the data is on member 0, the parity on member 1, and the missing chunk comes from
  // member 2.
  EXPECT_THAT(disks_.log, ElementsAre(Read(0, 0, 8), Write(1, 0, 8), Write(2, 0, 8), Read(2, 8, 8),
                                      Write(0, 8, 8), Write(1, 8, 8)));
  EXPECT_EQ(Parity(0, 16), Bytes(16 * 512));
}

TEST_F(Raid5, EndsAWriteWhoseFirstStripeCannotBeWrittenBack) {
  const Bytes data = support::RandomContent(16 * 512, 78);
  // Stripe 0 is left with member 1 alone, and two lost members are more than one parity can
  // replace.
  disks_.failing = {0, 2};
  EXPECT_TRUE(
      FailedWith(volume_.plex_io().IoOp(IoCode::kWrite, 8, const_cast<uint8_t*>(data.data()), 16),
                 ErrorCode::kPlexFailed));
  // Stripe 1 begins at sector 8 of each member; a request from there on would mean that the write
  // went on after the failure.
  for (const Access& access : disks_.log) EXPECT_LT(access.first, 8u) << access;
  EXPECT_EQ(volume_.plex_io().GetStatus(), PlexStatus::kFailed);

  // A failed plex takes no more writes.
  disks_.log.clear();
  disks_.failing.clear();
  // The disks work again, yet the plex stays failed. Sent through the volume, the refusal arrives
  // as kVolumeFailed.
  EXPECT_TRUE(FailedWith(volume_.Write(0, data), ErrorCode::kVolumeFailed));
  EXPECT_TRUE(disks_.log.empty());
}

TEST_F(Raid5, RebuildsTheChunksOfAFailingMember) {
  Bytes expected(24 * 512);
  // Taken while all members work, as the measure for the rebuilt content. A plain read asks for no
  // parity.
  ASSERT_TRUE(Succeeded(volume_.Read(0, expected)));
  // Chunks 0, 1, 2 lie on members 0, 1, 0.
  EXPECT_THAT(disks_.log, ElementsAre(Read(0, 0, 8), Read(1, 0, 8), Read(0, 8, 8)));

  disks_.failing = {0};
  Bytes buffer(24 * 512);
  // Chunks 0 and 2 are now rebuilt as the XOR of members 1 and 2.
  ASSERT_TRUE(Succeeded(volume_.Read(0, buffer)));
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(volume_.plex_io().GetStatus(), PlexStatus::kDegraded);

  // A write without member 0 keeps what member 0 held readable through the parity.
  const Bytes data = support::RandomContent(4 * 512, 79);
  // Rows 2 to 5 of chunk 0 belong to the failing member, so the new data can live only in the
  // parity. Reading it back gives the new rows and, around them, the old ones.
  ASSERT_TRUE(Succeeded(volume_.Write(2, data)));
  std::ranges::copy(data, expected.begin() + 2 * 512);
  ASSERT_TRUE(Succeeded(volume_.Read(0, buffer)));
  EXPECT_EQ(buffer, expected);

  disks_.failing = {0, 1};
  // Chunk 0 now lacks its own member and one of the two needed to rebuild it.
  EXPECT_TRUE(FailedWith(volume_.plex_io().IoOp(IoCode::kRead, 0, buffer.data(), 8),
                         ErrorCode::kPlexFailed));
  EXPECT_EQ(volume_.plex_io().GetStatus(), PlexStatus::kFailed);
}

TEST(Raid5Member, ThatMissedAWriteIsRebuiltFromThenOn) {
  // Column 0 is sectors 0..3 of disk 0 and then disk 3; chunk 0's rows 4..7 lie on disk 3. Disk 0
  // takes no writes: a write of rows 2..5 reaches neither part of column 0, so disk 3 keeps rows 4
  // and 5 as they were, while the parity encodes the new ones.
  Disks disks(4);
  auto mapper = CreateDeviceMapper({}, disks.map);
  const uint32_t plex = CreatePlex(*mapper, PlexProperties(PlexType::kRaid5, 8));
  AddSubDisk(*mapper, plex, 0, 0, 4, 0, true);
  // Joins column 0 behind the four sectors of disk 0, so row 4 of the column is sector 0 of disk
  // 3.
  AddSubDisk(*mapper, plex, 0, 0, 1020, 3, true);
  AddSubDisk(*mapper, plex, 1, 0, 1024, 1, true);
  AddSubDisk(*mapper, plex, 2, 0, 1024, 2, true);
  FastPlextorIO& io = mapper->GetPlextor().GetIO();
  auto& parity = static_cast<RaidParityBase&>(*mapper->GetPlextor().GetPlex(plex).GetIO());
  // Whatever the disks held, the parity of the rows to be read must agree with them first.
  Bytes buffer(16 * 512);
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kRead, 0, buffer.data(), 16)));
  // Writing back the 16 sectors just read covers both data chunks of stripe 0, so its parity is
  // computed anew while the data stays the same.
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kWrite, 0, buffer.data(), 16)));

  disks.failing_writes = {0};
  Bytes data = support::RandomContent(4 * 512, 81);
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kWrite, 2, data.data(), 4)));
  // The mark is for the column as a whole, disk 3 included.
  EXPECT_TRUE(parity.IsStale(0));
  EXPECT_EQ(parity.GetStatus(), PlexStatus::kDegraded);
  std::ranges::copy(data, buffer.begin() + 2 * 512);
  Bytes read(16 * 512);
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kRead, 0, read.data(), 16)));
  EXPECT_EQ(read, buffer);
  // Rows 4 and 5 alone reach only disk 3, which never failed.
  ASSERT_TRUE(Succeeded(io.IoOp(IoCode::kRead, 4, read.data(), 2)));
  // The write began at row 2, so rows 4 and 5 are its third and fourth sectors. Disk 3 would hand
  // out the old rows without an error; the right ones must come from columns 1 and 2.
  EXPECT_TRUE(std::ranges::equal(ConstByteSpan(read).first(2 * 512),
                                 ConstByteSpan(data).subspan(2 * 512, 2 * 512)));

  // With the stale member out, a second failing member ends writes and reads of its chunks.
  disks.failing_writes.clear();
  disks.failing = {1};
  // Sector 8 is the first of chunk 1, on the failing member 1, while column 0 is already out as
  // stale.
  EXPECT_TRUE(FailedWith(io.IoOp(IoCode::kWrite, 8, data.data(), 1), ErrorCode::kVolumeFailed));
  EXPECT_TRUE(FailedWith(io.IoOp(IoCode::kRead, 0, read.data(), 1), ErrorCode::kVolumeFailed));
}

TEST_F(Raid5, RecalculatesParityStripeByStripe) {
  Disks disks(3);
  Volume volume(disks, PlexProperties(PlexType::kRaid5, 128), 3);
  // A stripe holds 2 * 128 = 256 data sectors, so 1000 sectors are three whole stripes (768) and a
  // rest of 232.
  ASSERT_TRUE(Succeeded(volume.io().RecalculateParity(volume.plex, 1000)));
  // Only parity is written, and the stripe of the last 232 sectors is left alone. (Taking the next
  // stripe writes the one held back again.)
  std::vector<Access> writes;
  std::ranges::copy_if(disks.log, std::back_inserter(writes),
                       [](const Access& access) { return access.code == IoCode::kWrite; });
  // Drops repeats that stand next to each other, which is how a stripe written again shows up once
  // the reads are filtered out.
  writes.erase(std::unique(writes.begin(), writes.end()), writes.end());
  EXPECT_THAT(writes, ElementsAre(Write(2, 0, 128), Write(1, 128, 128), Write(0, 256, 128)));
  // Three stripes of 128 rows are 384 rows on each member, all of which must XOR to zero.
  Bytes parity(384 * 512);
  for (uint32_t member = 0; member < 3; ++member) {
    XorInto(parity.data(), disks.Sectors(member, 0, 384).data(), parity.size());
  }
  EXPECT_EQ(parity, Bytes(parity.size()));

  // The number given is what stays when no plex has a say. A RAID-5 plex replaces it with its
  // whole stripe of data: 2 * 128 = 256 with three members, 3 * 128 = 384 with four.
  RecommendedGranularity granularity(1000);
  volume.plex_io().Accept(granularity);
  EXPECT_EQ(granularity.granularity(), 256u);
  Disks four(4);
  Volume wide(four, PlexProperties(PlexType::kRaid5, 128), 4);
  RecommendedGranularity of_four(1000);
  wide.plex_io().Accept(of_four);
  EXPECT_EQ(of_four.granularity(), 384u);
  EXPECT_TRUE(of_four.found());
}

TEST(Plextor, KeepsOtherPlexesOutOfParityRecalculation) {
  Disks disks(2);
  Volume volume(disks, PlexProperties(PlexType::kStriped, 8), 2);
  RecommendedGranularity granularity(1000);
  volume.plex_io().Accept(granularity);
  // A striped plex has no parity and leaves the suggestion as it was, with nothing found.
  EXPECT_EQ(granularity.granularity(), 1000u);
  EXPECT_FALSE(granularity.found());
  // Such a plex is skipped with success, while an id that names no plex is an error.
  ASSERT_TRUE(Succeeded(volume.io().RecalculateParity(volume.plex, 1000)));
  EXPECT_TRUE(disks.log.empty());
  EXPECT_TRUE(
      FailedWith(volume.io().RecalculateParity(volume.plex + 1, 1000), ErrorCode::kNoSuchPlex));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { volume.mapper->GetPlextor().GetPlex(volume.plex + 1); }),
                         ErrorCode::kNoSuchPlex));
}

TEST(Plextor, SynchronizesPlexesInSteps) {
  // 0x18000 sectors are 48 MiB a disk, hence the blank ones. The length is one and a half steps of
  // 0x10000, so the last step is a short one.
  Disks disks(3, 0x18000, true);
  auto mapper = CreateDeviceMapper({}, disks.map);
  std::vector<uint32_t> plexes;
  for (uint32_t key = 0; key < 3; ++key) {
    plexes.push_back(CreatePlex(*mapper, PlexProperties(PlexType::kConcatenated)));
    AddSubDisk(*mapper, plexes.back(), 0, 0, 0x18000, key, true);
  }
  FastPlextorIO& io = mapper->GetPlextor().GetIO();
  // The source among the targets, or one unknown target, ends the call before the first read, even
  // though the other target is valid.
  EXPECT_TRUE(FailedWith(io.SynchronizePlexes(plexes[0], {plexes[0], plexes[1]}, 0x18000),
                         ErrorCode::kNoSuchPlex));
  EXPECT_TRUE(FailedWith(io.SynchronizePlexes(plexes[0], {plexes[1], 999}, 0x18000),
                         ErrorCode::kNoSuchPlex));
  EXPECT_TRUE(disks.log.empty());

  ASSERT_TRUE(Succeeded(io.SynchronizePlexes(plexes[0], {plexes[1], plexes[2]}, 0x18000)));
  // Each step reads the source once and writes the piece to both targets before the next begins;
  // the second step is the remaining 0x8000 sectors.
  EXPECT_THAT(disks.log, ElementsAre(Read(0, 0, 0x10000), Write(1, 0, 0x10000),
                                     Write(2, 0, 0x10000), Read(0, 0x10000, 0x8000),
                                     Write(1, 0x10000, 0x8000), Write(2, 0x10000, 0x8000)));

  disks.failing = {2};
  // One target took the copy and the other did not, which is told apart from a complete failure.
  EXPECT_TRUE(FailedWith(io.SynchronizePlexes(plexes[0], {plexes[1], plexes[2]}, 0x100),
                         ErrorCode::kPartialWrite));
  EXPECT_EQ(io.GetStatus(), VolumeStatus::kDegraded);
}

TEST(Plextor, HandsAFlushToEveryMember) {
  Disks disks(3);
  Volume volume(disks, PlexProperties(PlexType::kRaid5, 8), 3);
  // A flush has no range and no buffer, and it must reach the parity member too.
  ASSERT_TRUE(Succeeded(volume.io().IoOp(IoCode::kFlush, 0, nullptr, 0)));
  EXPECT_EQ(disks.flushes, 3);
}

TEST(Plextor, ReleasesTheRangeOfARequestThatThrows) {
  for (const PlexType type : {PlexType::kConcatenated, PlexType::kRaid5}) {
    Disks disks(3);
    Volume volume(disks, PlexProperties(type, 8), type == PlexType::kRaid5 ? 3 : 1);
    // Replaces the hook that logs. Disk 0 takes part in both kinds of plex, so both requests run
    // into the exception.
    disks.disks[0]->fails = [](IoCode, uint64_t, uint64_t) -> bool {
      throw std::runtime_error("the member gave way");
    };
    Bytes buffer(16 * 512);
    EXPECT_THROW(static_cast<void>(volume.Write(0, buffer)), std::runtime_error);
    EXPECT_THROW(static_cast<void>(volume.Read(0, buffer)), std::runtime_error);
    // The read covers the sectors of the failed write and would already wait if those were still
    // held; the count also covers what the read itself took.
    EXPECT_EQ(volume.io().GetRegionLock().HeldCount(), 0u);
  }
}

TEST(RegionLock, RunsOverlappingRequestsOneAfterTheOther) {
  SchedulerEnsureInit();
  RegionLock lock;
  lock.Lock(0, 10);
  std::vector<int> order;
  EventRecord release_first(EventMode::kManualReset);
  // The name is noted after Lock returns, so `order` tells when a range was obtained, not when it
  // was asked for. The arguments are captured by value, since they are gone by the time the thread
  // may run.
  auto waiter = [&](int name, uint64_t start, uint64_t count, bool hold) {
    return &ThreadScheduler::CreateThread(
        [&, name, start, count, hold] {
          lock.Lock(start, count);
          order.push_back(name);
          if (hold) EventWait(release_first);
          lock.Unlock(start, count);
        },
        ThreadScheduler::kNormalPriority);
  };
  // Two waiters on parts of the held range, and one beside it.
  ThreadScheduler::Thread* first = waiter(1, 0, 5, true);
  ThreadScheduler::Thread* second = waiter(2, 5, 5, false);
  // Sector 10 is the first behind the held range 0 to 9, so touching ranges do not count as
  // overlapping.
  ThreadScheduler::Thread* beside = waiter(3, 10, 5, false);
  // The one beside runs to its end; the other two cannot pass the held range meanwhile.
  ThreadScheduler::SchedJoin(*beside);
  EXPECT_EQ(order, std::vector<int>{3});
  // One release wakes both: the second goes on while the first still holds its part.
  lock.Unlock(0, 10);
  ThreadScheduler::SchedJoin(*second);
  while (order.size() < 3) ThreadSleep(1);
  // The first waiter has noted its name and still holds 0 to 4, while the ranges of the other two
  // have been given back.
  EXPECT_EQ(lock.HeldCount(), 1u);
  EventSet(release_first);
  // Two of the threads were joined before; the loop joins them again so that all three are
  // released in the same way.
  for (ThreadScheduler::Thread* thread : {first, second, beside}) {
    ThreadScheduler::SchedJoin(*thread);
    ThreadScheduler::SchedRelease(*thread);
  }
  EXPECT_EQ(lock.HeldCount(), 0u);
}

TEST(Plextor, KeepsOverlappingRequestsApartAndLetsOthersPass) {
  SchedulerEnsureInit();
  Disks disks(1);
  Volume volume(disks, PlexProperties(PlexType::kConcatenated), 1);
  // The first request that reaches sector 100 waits in the member until the gate opens; the
  // others do not reach it.
  EventRecord gate(EventMode::kManualReset);
  bool held = false;
  disks.disks[0]->fails = [&](IoCode, uint64_t first, uint64_t count) {
    // `held` lets a single request wait here. Without it the overlapping one could stop at the
    // gate too, if it ever reached sector 100.
    if (!held && first <= 100 && 100 < first + count) {
      held = true;
      EventWait(gate);
    }
    return false;
  };
  std::vector<std::string> done;
  auto request = [&](std::string name, uint64_t first, uint64_t count) {
    return &ThreadScheduler::CreateThread(
        [&, name, first, count] {
          Bytes buffer(count * 512);
          EXPECT_TRUE(Succeeded(volume.Read(first, buffer)));
          done.push_back(name);
        },
        ThreadScheduler::kNormalPriority);
  };
  ThreadScheduler::Thread* holder = request("holder", 96, 8);
  // Gives the holder time to take its range and stop at the gate before the others start.
  ThreadSleep(20);
  // Shares just sector 103 with the holder, which has 96 to 103. It also overlaps the next
  // request, which has 104 to 113, but while it waits it holds nothing and so must not stop that
  // one.
  ThreadScheduler::Thread* overlapping = request("overlapping", 103, 10);
  ThreadScheduler::Thread* apart = request("apart", 104, 10);
  ThreadScheduler::SchedJoin(*apart);
  // Gives the overlapping request time to finish if the range did not hold it back.
  ThreadSleep(20);
  EXPECT_EQ(done, std::vector<std::string>{"apart"});
  EventSet(gate);
  for (ThreadScheduler::Thread* thread : {holder, overlapping, apart}) {
    ThreadScheduler::SchedJoin(*thread);
    ThreadScheduler::SchedRelease(*thread);
  }
  // Which of the two remaining requests notes its end first is not part of the test.
  std::ranges::sort(done);
  EXPECT_EQ(done, (std::vector<std::string>{"apart", "holder", "overlapping"}));
}

}  // namespace
}  // namespace Fdisk::DM
