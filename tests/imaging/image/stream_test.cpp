#include <ranges>

#include "imaging/image/chunk_map.h"
#include "imaging/image/image_stream.h"
#include "imaging/image/output_stream.h"
#include "imaging/image/random_access_stream.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"
#include "runtime/base/memory_file.h"
#include "test_archive.h"

namespace resizer {
namespace {

constexpr uint32_t kSector = kDefaultSectorSize;
constexpr uint32_t kSectors = 1000;
constexpr uint32_t kStorageBlock = 64;

// A plain image whose partition has blocks of 4 sectors, 6 to a chunk, and begins 5 sectors into
// its first chunk.
class Streams : public testing::TestWithParam<int> {
 protected:
  Streams() {
    StreamWrapper output(*file, 0);
    const ChunkFormat format = {kSector, 4, 6, GetParam()};
    OutputStream stream(output, {.stream = {format, 5}, .slot_count = kSectors / 24 + 2}, true);
    for (uint32_t sector = 0; sector < kSectors - 40; sector += random() % 40) {
      sector += Write(stream, sector, 1 + random() % 30);
    }
    Write(stream, kSectors - 1, 1);
    list.items = {PointItem(), PartitionItem{.partition = {.sector_size = kSector,
                                                           .partition_sectors = kSectors,
                                                           .fs_sectors = kSectors},
                                             .extents = stream.Finish({})}};
    Close();
  }

  uint32_t Write(Fdisk::SimpleDisk& stream, uint32_t sector, uint32_t count) {
    const auto make = random() % 2 ? RandomContent : CompressibleContent;
    const Bytes data = make(count * kSector, random());
    ThrowIfError(stream.Write(sector, data));
    std::ranges::copy(data, model.begin() + sector * kSector);
    return count;
  }

  void Close() {
    StreamWrapper output(*file, file->SeekEnd(0));
    WriteImageList(output, list);
  }

  const PartitionItem& LastItem() { return *list.Find<PartitionItem>(list.items.size() - 1); }

  // Rewrites some sectors of the last item, as a new item.
  void AddState(FreeBlockList* free_blocks) {
    PartitionItem item = LastItem();
    StreamMetadata header = ReadPartitionMetadata(input, item.extents.stream);
    const auto stream =
        header.random_access
            ? std::make_unique<RandomAccessStream>(storage, header, kSectors, free_blocks)
            : RandomAccessStream::ConvertFromSequential(storage, header, kSectors, free_blocks);
    for (int step = 0; step < 25; ++step) {
      Write(*stream, random() % (kSectors - 30), 1 + random() % 30);
      ExpectHolds(*stream, model, 1);
    }
    ThrowIfError(stream->Flush());
    item.extents = {stream->header_extent()};
    item.description.base_item = list.items.size() - 1;
    list.items.push_back(item);
    list.storage_block_size = kStorageBlock;
    Close();
  }

  void ExpectHolds(Fdisk::SimpleDisk& stream, const Bytes& expected, int reads) {
    for (int read = 0; read < reads; ++read) {
      const uint32_t first = random() % kSectors;
      Bytes data((1 + random() % (kSectors - first)) * kSector, 0xEE);
      ASSERT_TRUE(Succeeded(stream.Read(first, data)));
      ASSERT_TRUE(std::equal(data.begin(), data.end(), expected.begin() + first * kSector));
    }
  }

  Bytes Contents() { return input.Read({0, static_cast<uint32_t>(input.Size())}); }

  // The last item's stream, sequential and reading ahead, over a copy of the image in which the
  // middle one of its stored chunks is damaged.
  struct MiddleChunkDamaged {
    MiddleChunkDamaged(const StreamMetadata& header, Bytes image, std::vector<uint32_t> chunks)
        : stored(std::move(chunks)),
          damaged(stored.at(stored.size() / 2)),
          file(NewMemoryFile(Damage(std::move(image), header, damaged))),
          input(*file),
          stream(input, header, kSectors) {
      stream.ReadAhead();
    }

    // The last byte of a stored chunk is its checksum's.
    static Bytes Damage(Bytes image, const StreamMetadata& header, uint32_t chunk) {
      image[header.chunks[chunk].end() - 1] ^= 0x10;
      return image;
    }

    const std::vector<uint32_t> stored;  // the chunks that are not zeros, ascending
    const uint32_t damaged;
    const std::unique_ptr<rio_file> file;
    ImageFile input;
    SequentialImageStream stream;
  };
  std::unique_ptr<MiddleChunkDamaged> DamageMiddleChunk(const StreamMetadata& header) {
    std::vector<uint32_t> stored;
    for (uint32_t chunk = 0; chunk < header.chunks.size(); ++chunk) {
      if (!header.chunks[chunk].empty()) stored.push_back(chunk);
    }
    return std::make_unique<MiddleChunkDamaged>(header, Contents(), std::move(stored));
  }

  static std::unique_ptr<BackupImageReader> Open(const Bytes& image) {
    std::unique_ptr<BackupImageReader> reader;
    ThrowIfError(CreateReader(NewMemoryFile(image), reader));
    return reader;
  }

  // The target lies one sector into its disk, between two sectors that must stay zero.
  static Bytes Restore(BackupImageReader& reader, uint32_t item) {
    MemoryDisk disk(Bytes((kSectors + 2) * kSector));
    PartitionParameters target = {&disk, kSector, 1, kSectors};
    ThrowIfError(reader.PlacePartition(item, target, {}));
    EXPECT_TRUE(IsAllZero(ByteSpan(disk.bytes).first(kSector)));
    EXPECT_TRUE(IsAllZero(ByteSpan(disk.bytes).last(kSector)));
    return {disk.bytes.begin() + kSector, disk.bytes.end() - kSector};
  }

  std::mt19937 random{1};
  Bytes model = Bytes(kSectors * kSector);
  std::unique_ptr<rio_file> file = NewMemoryFile();
  ImageFile input{*file};
  BlockStorage storage{input, kStorageBlock, *file};
  ImageList list;
};

TEST_P(Streams, ScatteredWritesReadBackWithZerosBetweenThem) {
  const auto reader = Open(Contents());
  const auto stream = reader->OpenPartition(1);
  ExpectHolds(*stream, model, 100);
  EXPECT_TRUE(Restore(*reader, 1) == model);

  Bytes two(2 * kSector);
  EXPECT_TRUE(FailedWith(stream->Read(kSectors - 1, two), ErrorCode::kInternal));
  EXPECT_TRUE(FailedWith(stream->Write(0, two), ErrorCode::kInternal));
}

// A reader that says which blocks it reads next gets the same sectors as any other, whether it
// keeps to what it said, reads a block twice, goes back or reads blocks that it did not name; the
// chunks are few enough (42) that the reads said ahead fill what the stream keeps in flight.
TEST_P(Streams, ReadsSaidAheadGiveTheSameSectors) {
  const StreamMetadata header = ReadPartitionMetadata(input, LastItem().extents.stream);
  ASSERT_FALSE(header.random_access);
  SequentialImageStream stream(input, header, kSectors);
  stream.ReadAhead();
  ExpectHolds(stream, model, 1);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint64_t> said(1 + random() % 60);
    for (uint64_t& first : said) first = random() % (kSectors - 3);
    stream.ExpectReads(said, 4);
    for (const uint64_t first : said) {
      if (random() % 5 == 0) ExpectHolds(stream, model, 1);
      Bytes block(4 * kSector, 0xEE);
      ASSERT_TRUE(Succeeded(stream.Read(first, block)));
      ASSERT_TRUE(std::equal(block.begin(), block.end(), model.begin() + first * kSector));
      if (random() % 8 == 0) break;
    }
  }
}

// Each volume of the set on a medium of its own: the one asked for is put in in place of the one
// there, as the user changes disks.
struct DiskPerVolume final : backupmedia::MultiFileArchiveCallBack {
  ErrorRef RequestVolume(uint32_t volume, const ErrorRef& /*reason*/) override {
    asked.push_back(volume);
    asked_unasked += Fdisk::UnaskedReads::Active();
    const std::u16string name = reader->VolumeName(volume);
    medium->files = {{name, volumes.at(name)}};
    return NoError;
  }

  Medium* medium = nullptr;
  backupmedia::MultiFileArchiveReader* reader = nullptr;
  std::map<std::u16string, Bytes> volumes;
  std::vector<uint32_t> asked;
  int asked_unasked = 0;  // By reads that must ask nothing, as those read ahead.
};

// A reader going forward through a stream of a set of volumes on removable media, with another
// reader of the set changing disks between its requests: what was read ahead from a volume before
// the disk was changed still gives the sectors of its own chunk, and no read ahead asks for a disk,
// also where the reader next takes a chunk read ahead from a disk no longer in place.
TEST_P(Streams, ReadsAheadAcrossChangedDisksGiveTheSameSectorsAndAskForNoDisk) {
  Medium medium;
  const std::unique_ptr<rio_dir> root = OpenDirectory(medium);
  {
    ErrorRef error;
    constexpr uint64_t kShare = 32 * kKiB;
    const auto writer = backupmedia::CreateMultiFileArchiveWriter(
        *root, u"a.svb", std::make_unique<backupmedia::DummyMultiFileArchiveCallBack>(),
        {.size_limit = kShare + sizeof(backupmedia::VolumeHeader)}, error);
    ThrowIfError(error);
    if (stream_write_exact(*writer, Contents())) writer->Flush();
    ThrowIfError(writer->last_error());
  }
  ASSERT_GE(medium.files.size(), 4u);

  std::vector<uint32_t> asked_in_order;
  std::vector<std::pair<std::u16string, uint64_t>> reads, reads_in_order;
  medium.unreadable = [&](std::u16string_view name, uint64_t position) {
    reads.emplace_back(name, position);
    return false;
  };
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "ahead" : "in order");
    const std::map<std::u16string, Bytes> volumes = medium.files;
    auto owned = std::make_unique<DiskPerVolume>();
    DiskPerVolume& disks = *owned;
    ErrorRef error;
    const auto set =
        backupmedia::MultiFileArchiveReader::Open(*root, u"a.svb", std::move(owned), error);
    ASSERT_TRUE(set) << error;
    disks.medium = &medium;
    disks.reader = set.get();
    disks.volumes = volumes;
    ImageFile image(*set);
    const StreamMetadata header = ReadPartitionMetadata(image, LastItem().extents.stream);
    set->CloseVolumes();
    medium.files.clear();
    reads.clear();

    SequentialImageStream stream(image, header, kSectors);
    if (ahead) stream.ReadAhead();
    // Runs forward from here and there, each of which reads ahead afresh.
    std::mt19937 steps(7);
    for (int run = 0; run < 30; ++run) {
      uint32_t first = steps() % kSectors;
      for (int request = 0; request < 12 && first < kSectors; ++request) {
        const uint32_t count = std::min<uint32_t>(1 + steps() % 30, kSectors - first);
        Bytes data(count * kSector, 0xEE);
        ASSERT_TRUE(Succeeded(stream.Read(first, data))) << first;
        ASSERT_TRUE(std::equal(data.begin(), data.end(), model.begin() + first * kSector)) << first;
        first += count;
        if (steps() % 3 == 0) {
          Bytes elsewhere(16);
          image.ReadAt(steps() % (image.Size() - elsewhere.size()), elsewhere);
        }
      }
    }
    EXPECT_EQ(disks.asked_unasked, 0);
    if (!ahead) {
      asked_in_order = disks.asked;
      reads_in_order = reads;
      EXPECT_GT(asked_in_order.size(), 8u);
    } else {
      // It did read ahead: the volumes were read in another order.
      EXPECT_NE(reads, reads_in_order);
    }
    medium.files = volumes;
  }
}

// A chunk whose inflating fails is never kept: each read of it fails as the first did, in a read
// of its own, one said ahead or a long one, while the sound chunks beside it, loaded, kept or read
// ahead, read back as stored.
TEST_P(Streams, ADamagedChunkFailsEachTimeAmongKeptOnes) {
  const StreamMetadata header = ReadPartitionMetadata(input, LastItem().extents.stream);
  ASSERT_FALSE(header.random_access);
  const auto image = DamageMiddleChunk(header);
  const std::vector<uint32_t>& stored = image->stored;
  ASSERT_GT(stored.size(), 10U);
  const uint32_t damaged = image->damaged;
  const uint32_t before = stored[stored.size() / 2 - 1];
  const uint32_t after = stored[stored.size() / 2 + 1];
  SequentialImageStream& stream = image->stream;

  // The stream's sectors of a chunk, or of a run of them.
  const auto first_of = [](uint32_t chunk) { return chunk * 24 < 5 ? 0 : chunk * 24 - 5; };
  const auto read = [&](uint32_t first_chunk, uint32_t last_chunk) {
    const uint64_t first = first_of(first_chunk);
    const uint64_t end = std::min<uint64_t>(first_of(last_chunk + 1), kSectors);
    Bytes data((end - first) * kSector, 0xEE);
    const ErrorRef error = stream.Read(first, data);
    if (!error) {
      EXPECT_TRUE(std::equal(data.begin(), data.end(), model.begin() + first * kSector))
          << first_chunk << " to " << last_chunk;
    }
    return error;
  };
  ASSERT_TRUE(Succeeded(read(before, before)));
  const ErrorRef failure = read(damaged, damaged);
  ASSERT_TRUE(FailedWith(failure, ErrorCode::kImageCorrupted));
  const auto fails_as_first = [&](const ErrorRef& error) {
    return FailedWith(error, ErrorCode::kImageCorrupted) && error.GetText() == failure.GetText();
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(Succeeded(read(before, before)));
    EXPECT_TRUE(fails_as_first(read(damaged, damaged)));
    EXPECT_TRUE(Succeeded(read(after, after)));
    EXPECT_TRUE(Succeeded(read(before, before)));
    const std::vector<uint64_t> said = {first_of(before), first_of(damaged), first_of(after)};
    stream.ExpectReads(said, 4);
    EXPECT_TRUE(Succeeded(read(before, before)));
    EXPECT_TRUE(fails_as_first(read(damaged, damaged)));
    EXPECT_TRUE(Succeeded(read(after, after)));
    EXPECT_TRUE(fails_as_first(read(before, after)));
    EXPECT_TRUE(Succeeded(read(stored.front(), before)));
  }
}

// Runs that ascend, apart or touching, some within a chunk and some across many, with unstored
// chunks among them.
std::vector<Fdisk::SectorRun> SomeRuns(std::mt19937& random) {
  std::vector<Fdisk::SectorRun> runs;
  for (uint64_t first = random() % 30; first < kSectors;) {
    const uint64_t count =
        std::min<uint64_t>(1 + random() % (random() % 4 == 0 ? 200 : 9), kSectors - first);
    runs.push_back({first, count});
    first += count + random() % 3 * (random() % 40);
  }
  return runs;
}

// What ReadRuns hands over, checked to come in order and inside the runs, laid end to end.
struct HandedOver {
  explicit HandedOver(std::span<const Fdisk::SectorRun> runs) : runs(runs) {}

  void operator()(uint64_t first_sector, ConstByteSpan sectors) {
    ASSERT_EQ(sectors.size() % kSector, 0U);
    ASSERT_FALSE(sectors.empty());
    while (run < runs.size() && first_sector >= runs[run].first + runs[run].count) ++run;
    ASSERT_LT(run, runs.size());
    ASSERT_EQ(first_sector, std::max(next, runs[run].first));
    next = first_sector + sectors.size() / kSector;
    ASSERT_LE(next, runs[run].first + runs[run].count);
    bytes.insert(bytes.end(), sectors.begin(), sectors.end());
  }

  std::span<const Fdisk::SectorRun> runs;
  size_t run = 0;
  uint64_t next = 0;
  Bytes bytes;
};

Bytes PartsOf(const Bytes& whole, std::span<const Fdisk::SectorRun> runs) {
  Bytes parts;
  for (const Fdisk::SectorRun& run : runs) {
    const auto begin = whole.begin() + static_cast<ptrdiff_t>(run.first * kSector);
    parts.insert(parts.end(), begin, begin + static_cast<ptrdiff_t>(run.count * kSector));
  }
  return parts;
}

// Runs read in one sweep give the sectors that reads one by one give, on a stream as it is stored
// and on one whose last change is still open, and the stream reads on as before afterwards.
TEST_P(Streams, RunsReadTogetherGiveTheSameSectors) {
  const StreamMetadata header = ReadPartitionMetadata(input, LastItem().extents.stream);
  SequentialImageStream sequential(input, header, kSectors);
  sequential.ReadAhead();
  const Bytes stored = model;
  const auto changed = RandomAccessStream::ConvertFromSequential(storage, header, kSectors);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Fdisk::SectorRun> runs = SomeRuns(random);
    HandedOver taken(runs);
    ASSERT_TRUE(Succeeded(sequential.ReadRuns(runs, std::ref(taken))));
    EXPECT_TRUE(taken.bytes == PartsOf(stored, runs));
    ExpectHolds(sequential, stored, 1);

    Write(*changed, random() % (kSectors - 30), 1 + random() % 30);
    HandedOver newest(runs);
    ASSERT_TRUE(Succeeded(changed->ReadRuns(runs, std::ref(newest))));
    EXPECT_TRUE(newest.bytes == PartsOf(model, runs));
  }
}

// A damaged chunk ends the sweep with its failure, all before its first sector handed over; what
// the taker throws comes out as it is, and the stream reads on.
TEST_P(Streams, RunsReadTogetherStopAtADamagedChunkOrWhatTheTakerThrows) {
  const StreamMetadata header = ReadPartitionMetadata(input, LastItem().extents.stream);
  const auto image = DamageMiddleChunk(header);
  const uint32_t damaged = image->damaged;
  SequentialImageStream& stream = image->stream;

  const std::vector<Fdisk::SectorRun> all = {{0, kSectors}};
  HandedOver taken(all);
  EXPECT_TRUE(FailedWith(stream.ReadRuns(all, std::ref(taken)), ErrorCode::kImageCorrupted));
  const uint64_t damaged_first = damaged * 24 - 5;
  EXPECT_TRUE(taken.bytes == Bytes(model.begin(), model.begin() + damaged_first * kSector));

  int pieces = 0;
  const auto refuse = [&](uint64_t, ConstByteSpan) {
    if (++pieces == 3) Throw(ErrorCode::kWrite);
  };
  const std::vector<Fdisk::SectorRun> sound = {{0, damaged_first}};
  bool returned = false;
  const ErrorRef thrown = ErrorOf([&] {
    std::ignore = stream.ReadRuns(sound, refuse);
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_TRUE(FailedWith(thrown, ErrorCode::kWrite)) << thrown;
  Bytes first(damaged_first * kSector);
  ASSERT_TRUE(Succeeded(stream.Read(0, first)));
  EXPECT_TRUE(std::equal(first.begin(), first.end(), model.begin()));
}

TEST_P(Streams, ASectorOrAChunkCannotBeWrittenTwice) {
  const Bytes sector(kSector);
  for (const uint32_t before : {9, 30}) {
    StreamWrapper output(*file, 0);
    OutputStream stream(output, {.stream = {{kSector, 4, 6}}, .slot_count = 3}, true);
    ThrowIfError(stream.Write(0, sector));
    ThrowIfError(stream.Write(before, sector));
    EXPECT_TRUE(FailedWith(stream.Write(5, sector), ErrorCode::kInternal));
  }
}

TEST_P(Streams, RewritingLeavesEveryEarlierStateReadable) {
  std::vector<Bytes> states = {model};
  for (uint32_t state = 0, head = kNoValue; state < 3; ++state) {
    FreeBlockList free_blocks(storage, head);
    AddState(state == 0 ? nullptr : &free_blocks);
    head = free_blocks.head();
    states.push_back(model);
  }
  const auto reader = Open(Contents());
  EXPECT_TRUE(Succeeded(reader->CheckArchive(nullptr, {})));
  const ScratchDir folder;
  WriteFile(folder / u"image", Contents());
  for (uint32_t item = 1; item <= states.size(); ++item) {
    ExpectHolds(*reader->OpenPartition(item), states[item - 1], 5);
    EXPECT_TRUE(Restore(*reader, item) == states[item - 1]) << item;
    const Bytes decoded =
        RunDecoder({"plain-item", (folder / u"image").string(), std::to_string(item)});
    EXPECT_TRUE(decoded == states[item - 1]) << item;
  }

  RandomAccessStream last({input, kStorageBlock},
                          ReadPartitionMetadata(input, LastItem().extents.stream), kSectors);
  uint32_t chunk = 0;
  while (last.index().Find(chunk).blocks.size() < 2) ++chunk;
  for (const uint32_t block : {last.layout().root, last.index().Find(chunk).blocks[0]}) {
    Bytes damaged = Contents();
    damaged[IndexTree::BlockOf(block) * kStorageBlock + 20] ^= 1;
    EXPECT_TRUE(FailedWith(Open(damaged)->CheckArchive(nullptr, {}), ErrorCode::kImageCorrupted));
  }
}

// The check leaves the chunks that a state shares with its base to the base, so a state that names
// no earlier state of its own partition as its base fails the check, which names the state.
TEST_P(Streams, AStateWhoseBaseIsNoEarlierStateFailsTheCheckNamedWithIt) {
  AddState(nullptr);
  ASSERT_TRUE(Succeeded(Open(Contents())->CheckArchive(nullptr, {})));
  const uint32_t state = list.items.size() - 1;
  for (const uint32_t base : {state, state + 1, 0U}) {
    SCOPED_TRACE(base);
    std::get<PartitionItem>(list.items[state]).description.base_item = base;
    Close();
    const ErrorRef error = Open(Contents())->CheckArchive(nullptr, {});
    if (base == 0) {
      EXPECT_TRUE(Succeeded(error));
      continue;
    }
    EXPECT_TRUE(FailedWith(error, ErrorCode::kImageCorrupted));
    EXPECT_EQ(error.GetText(),
              u"Раздел без файловой системы с сектора 0 (1000 секторов) в точке 1: его данные "
              u"построены на прежнем состоянии раздела, которого нет в архиве или которое не "
              u"совпадает с ними");
  }
}

TEST_P(Streams, TheLastPointHasTheCommentOfTheImage) {
  for (const std::string comment : {"", "image"}) {
    list.items.push_back(PointItem{.comment = "point"});
    list.items.push_back(list.items[1]);
    list.comment = comment;
    Close();
    const auto reader = Open(Contents());
    EXPECT_EQ(reader->GetPointComment(list.items.size() - 2), comment);
    EXPECT_EQ(reader->GetPointComment(2), comment.empty() ? "" : "point");
  }
}

// The root of a new tree goes to the block that the header's end names, whatever the file's size.
TEST_P(Streams, ANewRootLiesWhereTheHeaderSaysAndBehindIt) {
  const StreamMetadata header = ReadPartitionMetadata(input, LastItem().extents.stream);
  for (uint32_t extra = 0; extra < kStorageBlock; ++extra) {
    file->SeekEnd(0);
    ASSERT_TRUE(stream_write_exact(*file, Bytes(extra, 0x11)));
    const auto stream = RandomAccessStream::ConvertFromSequential(storage, header, kSectors);
    const Extent written = stream->header_extent();
    const uint32_t root = stream->layout().root;
    const uint64_t records_end = written.end() - 4 - (std::bit_width(root) + 7) / 8;
    EXPECT_EQ(root, (records_end + kStorageBlock + 6) / kStorageBlock) << extra;
    EXPECT_GE(root * uint64_t{kStorageBlock}, written.end());
  }
}

TEST_P(Streams, TheCheckFindsDamageInChunksMapsAndHashes) {
  const Bytes sound = Contents();
  const PartitionExtents extents = LastItem().extents;
  const auto check = [](const Bytes& image) {
    return ErrorOf([&] { ThrowIfError(Open(image)->CheckArchive(nullptr, {})); });
  };
  const size_t map = extents.stream.offset + 1 + sound[extents.stream.offset];
  for (const size_t at : {size_t{100}, extents.stream.offset - 1, extents.stream.offset, map + 5,
                          extents.hashes.offset, extents.hashes.end() - 1, extents.hashes.end() + 1,
                          sound.size() - 7, sound.size() - 1}) {
    Bytes damaged = sound;
    damaged[at] ^= 0x40;
    EXPECT_TRUE(FailedWith(check(damaged), ErrorCode::kImageCorrupted)) << at;
  }

  // The same number of blocks in other places: only the hash can tell.
  Bytes moved = sound;
  ASSERT_EQ(moved[0] & 3, 2);
  moved[0] ^= 3;
  EXPECT_TRUE(FailedWith(check(moved), ErrorCode::kImageCorrupted));
}

TEST_P(Streams, HostileMetadataGivesAnErrorOrNothing) {
  const size_t metadata = LastItem().extents.stream.offset;
  const Extent hashes = LastItem().extents.hashes;
  const Bytes sound = Contents();
  for (size_t at = metadata; at < sound.size();
       at = at + 1 == metadata + 40 ? hashes.end() : at + 1) {
    for (const uint8_t value : {0x00, 0x7F, 0xFF}) {
      Bytes hostile = sound;
      hostile[at] = value;
      const ErrorRef error = ErrorOf([&] {
        const auto reader = Open(hostile);
        ThrowIfError(reader->CheckArchive(nullptr, {}));
        if (reader->GetItemKind(1) == ItemKind::kPartition) Restore(*reader, 1);
      });
      EXPECT_FALSE(error.Is(ErrorCode::kNotEnoughMemory) || error.Is(ErrorCode::kInternal))
          << at << error;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Streams, testing::Values(kStoredLevel, kFastLevel));

// The stream that several threads share passes on what its reader says it reads next.
TEST(SafeImageStream, PassesOnTheReadsSaidAhead) {
  struct Told : MemoryDisk {
    using MemoryDisk::MemoryDisk;
    void ExpectReads(std::span<const uint64_t> first_sectors, uint64_t count) override {
      said.assign(first_sectors.begin(), first_sectors.end());
      said_count = count;
    }
    std::vector<uint64_t> said;
    uint64_t said_count = 0;
  };
  const std::unique_ptr<rio_file> file = NewMemoryFile();
  ImageFile image(*file);
  auto told = std::make_unique<Told>(Bytes(64 * kSector));
  Told& inner = *told;
  SafeImageStream stream(std::move(told), image);
  const std::vector<uint64_t> said = {8, 3, 40};
  stream.ExpectReads(said, 4);
  EXPECT_EQ(inner.said, said);
  EXPECT_EQ(inner.said_count, 4U);
}

TEST(ChunkMap, KeepsOffsetsPastFourGibibytesAndEmptySlots) {
  const std::vector<Extent> extents = {
      {0, 100}, {}, {(uint64_t{5} << 32) + 7, 0xFFFF'FFFF}, {uint64_t{1} << 63, 1}};
  ChunkMap map;
  for (const Extent& extent : extents) map.push_back(extent);
  map.resize(6);
  EXPECT_TRUE(std::ranges::equal(std::views::take(map, 4), extents));
  EXPECT_EQ(std::ranges::count_if(map, &Extent::empty), 3);
  map.Set(5, extents[2]);
  map.Set(0, {});
  EXPECT_EQ(map.back(), extents[2]);
  EXPECT_EQ(map[0], Extent());
  EXPECT_EQ(map[3], extents[3]);
}

}  // namespace
}  // namespace resizer
