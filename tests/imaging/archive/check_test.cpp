// A check inflates an archive's streams on the compute pool, in ranges cut ahead of the thread that
// takes what they found in order. Whatever it meets must be what a check of every stream in order
// meets, wherever the damage lies against the cuts.
#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "imaging/archive/fixture.h"
#include "imaging/archive/header.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/verifier.h"
#include "imaging/archive/writer.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"
#include "support/command.h"
#include "support/memory_directory.h"

namespace Archive {
namespace {

// Where a range may begin inside a long stream: behind the empty stored block that ends a piece,
// and at a full stored block.
const Bytes kPieceEnd = {0x00, 0x00, 0xFF, 0xFF};
const Bytes kFullStoredBlock = {0x00, 0xFF, 0xFF, 0x00, 0x00};

// Set in the copy of the test that runs on one core.
constexpr char kOnOneCore[] = "STELVARIN_CHECK_ON_ONE_CORE";

std::string Outcome(const ErrorRef& error) {
  std::ostringstream text;
  text << error;
  return text.str();
}

// A backup that the fixture needs, whose failure names its error: gtest tells of the program's own
// exceptions only that one was thrown.
void Require(const ErrorRef& error) {
  if (error) throw std::runtime_error("the fixture's backup failed: " + Outcome(error));
}

void CollectStarts(const Slot& slot, std::vector<uint64_t>& starts) {
  for (const auto& child : slot.children) {
    starts.push_back(child->data_start);
    if (child->data_length != 0) starts.push_back(child->data_start + child->data_length);
    CollectStarts(*child, starts);
  }
}

// At a compression: normal, the image backups' encoder, and the best, zlib's.
class CheckTest : public ArchiveTest, public testing::WithParamInterface<uint32_t> {
 protected:
  // Two points of many small files and long ones that shrink or do not: more ranges than the pool
  // has cores, and long streams cut inside.
  CheckTest() {
    FileTree tree;
    for (int number = 0; number < 300; ++number) {
      tree["small/" + std::to_string(number)] =
          CompressibleContent((number * 37) % (6 * kKiB), number);
    }
    tree["long"] = CompressibleContent(2 * kMiB, 1);
    tree["random"] = RandomContent(kMiB + 1000, 2);
    Mount(u'C', VolumeType::kFat16, tree, 24 * kMiB);
    const PointSettings settings{.compression = GetParam()};
    Require(Backup({u"C:"}, nullptr, PointKind::kFull, settings));
    PutFile(root(), u"C:\\small\\7", RandomContent(5 * kKiB, 7));
    PutFile(root(), u"C:\\later", CompressibleContent(kMiB, 8));
    Require(Backup({u"C:"}, nullptr, PointKind::kIncremental, settings));
    whole_ = ArchiveBytes();
  }

  // Where the ranges may be cut: where the items' data regions begin and end, and inside long
  // streams.
  std::vector<uint64_t> Cuts() {
    Reader reader(*archive_);
    const std::optional<Trailer> trailer = ReadTrailer(reader, whole_.size());
    reader.Seek(trailer->header_offset);
    const std::optional<PitRecord> record = ReadNextRecord(reader);
    std::vector<uint64_t> cuts;
    CollectStarts(ReadItemTree(reader, *record), cuts);
    for (const Bytes& pattern : {kPieceEnd, kFullStoredBlock}) {
      for (auto at = whole_.begin();
           (at = std::search(at, whole_.end(), pattern.begin(), pattern.end())) != whole_.end();
           ++at) {
        cuts.push_back((at - whole_.begin()) + (pattern == kPieceEnd ? pattern.size() : 0));
      }
    }
    std::erase_if(cuts, [&](uint64_t cut) { return cut == 0 || cut >= whole_.size(); });
    std::ranges::sort(cuts);
    cuts.erase(std::ranges::unique(cuts).begin(), cuts.end());
    return cuts;
  }

  static void ExpectSameAsInOrder(ri_file& archive) {
    const std::string ahead = Outcome(MakeVerifier(archive, nullptr)->Run());
    const std::string in_order = Outcome(MakeVerifierInOrder(archive, nullptr)->Run());
    EXPECT_EQ(ahead, in_order);
  }

  Bytes whole_;
};

TEST_P(CheckTest, FindsWhatACheckInOrderFinds) {
  EXPECT_TRUE(Succeeded(Verify()));
  const std::vector<uint64_t> cuts = Cuts();
  ASSERT_GT(cuts.size(), 50u);

  // Damage in the last stream of a range, in its first, and in a stream that ranges share; then
  // elsewhere, every so often.
  std::vector<uint64_t> damaged;
  for (size_t index = 0; index < cuts.size(); index += cuts.size() / 40) {
    damaged.insert(damaged.end(), {cuts[index] - 1, cuts[index], cuts[index] + 2});
  }
  for (uint64_t at = 1; at < whole_.size(); at += whole_.size() / 31) damaged.push_back(at);
  size_t refused = 0;
  for (const uint64_t at : damaged) {
    if (at >= whole_.size()) continue;
    SCOPED_TRACE(at);
    Bytes flipped = whole_;
    flipped[at] ^= 1 << at % 8;
    SetArchive(flipped);
    ExpectSameAsInOrder(*archive_);
    refused += !Succeeded(Verify());
  }
  // Neither checks the kinds of an entry's streams, nor the padding bits of deflate.
  EXPECT_GT(refused, damaged.size() * 3 / 4);

  // Read errors of the archive, a stream cut short, and a stream's check value replaced.
  for (const uint64_t at : {cuts[cuts.size() / 3], cuts[cuts.size() / 2] + 100, cuts.back() - 1}) {
    SCOPED_TRACE(at);
    UnreadableByte unreadable(whole_, at);
    ExpectSameAsInOrder(unreadable);
    EXPECT_TRUE(FailedWith(MakeVerifier(unreadable, nullptr)->Run(), FileError::kRead));

    Bytes cut_short = whole_;
    cut_short.erase(cut_short.begin() + static_cast<ptrdiff_t>(at),
                    cut_short.begin() + static_cast<ptrdiff_t>(at + 1));
    SetArchive(cut_short);
    ExpectSameAsInOrder(*archive_);
  }

  // On one core the pool's ranges are fewer, and this thread checks some of them itself.
  if (GetParam() == 2 && !std::getenv(kOnOneCore)) {
    EXPECT_TRUE(CurrentTestSucceeds("0", {std::string(kOnOneCore) + "=1"}));
  }
}

TEST_P(CheckTest, IsCancelledWhileRangesAreInFlight) {
  for (const int percent : {-1, 10, 60}) {
    Callback cancel;
    cancel.cancel_at = percent;
    ErrorRef error;
    const auto essence = OpenEssence(*archive_, error);
    ASSERT_TRUE(essence) << error;
    EXPECT_TRUE(
        FailedWith(Run(essence->CreateVerifier(&cancel), {}, &cancel), FileError::kCancelled));
  }
}

// A set of volumes, one of which is taken away once it is open, as from a set on several media:
// one in the middle of the data, and the one where the last header block begins, which the plan of
// the ranges reads first. The check asks for it once, where the check in order asks, and never
// from the pool; a Cancel there ends it as cancelled, and the volume put back lets it check the
// rest.
TEST_P(CheckTest, AsksOnceForAMissingVolumeWhereACheckInOrderAsks) {
  using namespace backupmedia;
  Reader trailer_reader(*archive_);
  const uint64_t header_offset = ReadTrailer(trailer_reader, whole_.size())->header_offset;
  // The block then begins at the end of the second volume of three.
  const uint64_t header_share = header_offset / 2 + 1;
  for (const auto& [share, missing] : {std::pair(400 * kKiB, 3u), std::pair(header_share, 2u)}) {
    Medium medium;
    const std::unique_ptr<rio_dir> root = OpenDirectory(medium);
    WriteVolumes(*root, whole_, share);
    ErrorRef error;
    const std::u16string name = ArchiveNameGenerator(u"a.svb").GetName(missing);
    ASSERT_TRUE(medium.files.contains(name));
    ASSERT_GT(medium.files.size(), missing);

    for (const bool retry : {false, true}) {
      uint64_t asked_at = 0;
      for (const bool ahead : {true, false}) {
        SCOPED_TRACE(testing::Message() << "volume " << missing << (retry ? " retry" : " cancel")
                                        << (ahead ? " ahead" : ""));
        VolumeAsking* asked = nullptr;
        const auto reader = OpenWithoutVolume(medium, *root, name, retry, asked, error);
        ASSERT_TRUE(reader) << error;
        VolumeAsking& asking = *asked;

        const ErrorRef outcome =
            (ahead ? MakeVerifier : MakeVerifierInOrder)(*reader, nullptr)->Run();
        if (retry) {
          EXPECT_TRUE(Succeeded(outcome));
        } else {
          EXPECT_TRUE(FailedWith(outcome, FileError::kCancelled));
          medium.files.insert(std::move(*asking.kept));
        }
        EXPECT_THAT(asking.asked, testing::ElementsAre(missing));
        EXPECT_EQ(asking.elsewhere, 0);
        if (ahead) {
          asked_at = asking.at;
        } else {
          EXPECT_EQ(asking.at, asked_at);
        }
        ASSERT_TRUE(medium.files.contains(name));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, CheckTest, testing::Values(2u, 10u));

// Deflated in one stream with a sync flush after each piece, as zlib's level 1 made archives
// before, whose pieces refer back past the empty stored block that ends each.
Bytes SyncFlushed(ConstByteSpan content) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes deflated(deflateBound(&stream, content.size()) + content.size() / 1000 + 64);
  stream.next_out = deflated.data();
  stream.avail_out = static_cast<uInt>(deflated.size());
  constexpr size_t kPiece = 256 * kKiB;
  for (size_t at = 0; at < content.size(); at += kPiece) {
    const size_t piece = std::min(kPiece, content.size() - at);
    stream.next_in = const_cast<uint8_t*>(content.data() + at);
    stream.avail_in = static_cast<uInt>(piece);
    EXPECT_NE(deflate(&stream, at + piece < content.size() ? Z_SYNC_FLUSH : Z_FINISH),
              Z_STREAM_ERROR);
  }
  deflated.resize(stream.total_out);
  deflateEnd(&stream);
  return deflated;
}

TEST_F(ArchiveTest, ACheckTakesPiecesThatReferBackInOrder) {
  const Bytes content = CompressibleContent(8 * kMiB, 5);
  Writer writer(*archive_, 0, 2);
  Item item;
  item.name = u"long";
  writer.WriteStream(StreamKind::kIdentifier, IdentifierRecord(item, 0));
  ByteWriter stream;
  stream.Write(static_cast<uint8_t>(BackupStreamKind::kData));
  stream.WriteBytes(SyncFlushed(content));
  stream.Write<le32>(Crc32(content));
  writer.WriteRaw(stream.bytes());
  item.data_length = writer.Position();
  Slot tree;
  tree.AddChild(item.Clone()).data_length = item.data_length;
  WriteHeaderBlock(writer, PitRecord{}, {}, tree);
  writer.Close();
  ASSERT_TRUE(Succeeded(writer.error()));

  const Bytes whole = ArchiveBytes();
  ASSERT_NE(std::search(whole.begin(), whole.end(), kPieceEnd.begin(), kPieceEnd.end()),
            whole.end());
  EXPECT_TRUE(Succeeded(Verify()));
  for (uint64_t at = 1; at < whole.size(); at += whole.size() / 23) {
    SCOPED_TRACE(at);
    Bytes flipped = whole;
    flipped[at] ^= 0x10;
    SetArchive(flipped);
    EXPECT_EQ(Outcome(MakeVerifier(*archive_, nullptr)->Run()),
              Outcome(MakeVerifierInOrder(*archive_, nullptr)->Run()));
  }
}

}  // namespace
}  // namespace Archive
