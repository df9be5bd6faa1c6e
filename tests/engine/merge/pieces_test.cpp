// The parts of a move that need no volume: paths, the object table and the exchange of pieces.
#include <gmock/gmock.h>

#include <map>

#include "engine/merge/mounter.h"
#include "engine/merge/object_table.h"
#include "engine/merge/piece_exchange.h"
#include "runtime/base/memory_file.h"
#include "support/file_tree.h"

namespace parter_operation {
namespace {

TEST(SplitPath, TakesTheLastNameAndOneTrailingSeparator) {
  using Split = std::pair<std::u16string, std::u16string>;
  const std::pair<std::u16string, Split> kCases[] = {
      {u"", {u"", u""}},      {u"/", {u"", u""}},          {u"c", {u"", u"c"}},
      {u"/c", {u"/", u"c"}},  {u"a/b/c", {u"a/b/", u"c"}}, {u"a/b/c/", {u"a/b/", u"c"}},
      {u"a//", {u"a/", u""}},
  };
  for (const auto& [path, split] : kCases) EXPECT_EQ(SplitPath(path, u'/'), split);
}

ObjectRecord File(uint64_t bytes, uint64_t id = 0, uint32_t links = 1, uint32_t flags = 0) {
  return {.needed = bytes, .allocated = bytes, .file_id = id, .links = links, .flags = flags};
}

TEST(ObjectTable, CountsEachHardLinkedFileOnceAndWhatKeepsLinksOutside) {
  ObjectTable table;
  table.Add(File(100), u"a/", u"plain", u"t/a/", entry_status::kListed);
  // Two of three links of one file, and both links of another.
  table.Add(File(1000, 7, 3), u"a/", u"x1", u"t/a/", entry_status::kListed);
  table.Add(File(1000, 7, 3), u"b/", u"x2", u"t/b/", entry_status::kListed);
  table.Add(File(50, 9, 2), u"a/", u"y1", u"t/a/", entry_status::kListed);
  table.Add(File(50, 9, 2), u"b/", u"y2", u"t/b/", entry_status::kListed);
  table.Add(File(30, 0, 2), u"a/", u"no id", u"t/a/", entry_status::kListed);
  table.Add({.allocated = 4096, .type = object_type::kFolder}, u"", u"a", u"t/",
            entry_status::kListed);

  const SizeSums& sums = table.allocated();
  EXPECT_EQ(sums.all, 100u + 2000 + 100 + 30 + 4096);
  EXPECT_EQ(sums.not_hard_links, 100u + 30 + 4096);
  EXPECT_EQ(sums.hard_linked_once, 1000u + 50);
  EXPECT_EQ(sums.linked_outside, 1000u);
  EXPECT_EQ(sums.multi_link_without_id, 30u);

  // Folders last; the links of one file side by side, those with all their links here first.
  std::vector<std::u16string> order;
  for (size_t index = 0; index < table.size(); ++index) order.push_back(table.At(index).name);
  EXPECT_THAT(order, testing::ElementsAre(u"plain", u"no id", u"y1", u"y2", u"x1", u"x2", u"a"));
}

TEST(ObjectTable, FoldersAreKeyedByTheirWholePath) {
  ObjectTable table;
  std::vector<uint32_t> indexes;
  for (int i = 0; i < 70000; ++i) {
    const std::string number = std::to_string(i);
    indexes.push_back(table.PathIndex(u"f" + std::u16string(number.begin(), number.end()) + u"/"));
  }
  EXPECT_EQ(indexes.back(), 69999u);
  EXPECT_EQ(table.PathIndex(u"f69999/"), 69999u);
  EXPECT_EQ(table.Path(12345), u"f12345/");
}

TEST(ObjectTable, TheCursorStaysOnAnEntryUntilItIsDoneAndProblemsAreCounted) {
  ObjectTable table;
  table.Add(File(1), u"", u"a", u"", entry_status::kListed);
  table.Add(File(1), u"", u"b", u"", entry_status::kSourceMissing);
  table.Add(File(1), u"", u"c", u"", entry_status::kListed);
  EXPECT_EQ(table.problem_count(), 1u);
  EXPECT_EQ(table.NextSelectable(), 0u);
  table.SetStatus(0, entry_status::kMoving);
  EXPECT_EQ(table.NextSelectable(), 0u);
  table.SetStatus(0, entry_status::kMoved);
  EXPECT_EQ(table.NextSelectable(), 2u);
  table.SetStatus(2, entry_status::kNoRoom);
  EXPECT_EQ(table.NextSelectable(), std::nullopt);
  EXPECT_EQ(table.problem_count(), 2u);
  EXPECT_EQ(table.finished_count(), 3u);
}

TEST(ObjectsView, SelectsByTypeAndFlag) {
  ObjectTable table;
  table.Add(File(1, 0, 1, object_flag::kSparse), u"d/", u"sparse", u"", 0);
  table.Add(File(1), u"d/", u"plain", u"", 0);
  table.Add({.type = object_type::kLink}, u"d/", u"link", u"", 0);
  table.Add({.type = object_type::kFolder, .flags = object_flag::kSparse}, u"", u"d", u"", 0);
  ObjectsList& view = table.View();
  view.SetFilter(0x00010200);
  ASSERT_EQ(view.Count(), 1u);
  EXPECT_EQ(view.GetPath(0), u"d/sparse");
  view.SetFilter(0x00100000);
  ASSERT_EQ(view.Count(), 1u);
  EXPECT_EQ(view.GetName(0), u"link");
  EXPECT_EQ(view.GetFlags(0), 0x00100000u);
}

// The target as the first phase leaves it: the pieces from the end first, the head last.
Bytes Reversed(const Bytes& file, uint64_t piece) {
  Bytes reversed;
  uint64_t end = file.size();
  for (; end >= piece; end -= piece) {
    reversed.insert(reversed.end(), file.begin() + (end - piece), file.begin() + end);
  }
  reversed.insert(reversed.end(), file.begin(), file.begin() + end);
  return reversed;
}

TEST(PieceExchange, PutsTheReversedPiecesBackInOrder) {
  constexpr uint64_t kPiece = 4096;
  for (const uint64_t size : {kPiece * 5 + 123, kPiece * 6 + 7, kPiece * 4, kPiece * 1, kPiece + 1,
                              kPiece - 1, uint64_t{0}}) {
    const Bytes original = support::RandomContent(size, size);
    const std::unique_ptr<rio_file> file = NewMemoryFile(Reversed(original, kPiece));
    std::array<Bytes, 2> buffers{Bytes(kPiece), Bytes(kPiece)};
    PieceExchange exchange(size, kPiece);
    EXPECT_EQ(exchange.steps(), (size / kPiece + 1) / 2) << size;
    while (!exchange.finished()) {
      for (const PieceTransfer& transfer : exchange.NextStep()) {
        const ByteSpan buffer = std::span(buffers[transfer.buffer]).first(transfer.length);
        file->SeekSet(transfer.position);
        const size_t moved =
            transfer.kind == PieceTransfer::Kind::kRead ? file->Read(buffer) : file->Write(buffer);
        ASSERT_EQ(moved, transfer.length);
      }
    }
    file->SeekSet(0);
    EXPECT_EQ(stream_read_rest(*file), original) << size;
  }
}

// Over 4 GiB, each byte stands for where it came from: the file is a map of stretches.
class Stretches {
 public:
  struct Stretch {
    uint64_t origin;
    uint64_t length;
  };
  using Map = std::map<uint64_t, Stretch>;

  void Put(uint64_t position, const std::vector<std::pair<uint64_t, uint64_t>>& pieces) {
    for (const auto& [origin, length] : pieces) {
      Cut(position);
      Cut(position + length);
      map_.erase(map_.lower_bound(position), map_.lower_bound(position + length));
      map_[position] = {origin, length};
      position += length;
    }
  }
  std::vector<std::pair<uint64_t, uint64_t>> Get(uint64_t position, uint64_t length) {
    Cut(position);
    Cut(position + length);
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    for (auto it = map_.lower_bound(position); it != map_.end() && it->first < position + length;
         ++it) {
      pieces.emplace_back(it->second.origin, it->second.length);
    }
    return pieces;
  }
  // Whether every byte is back where it came from.
  bool InOrder() const {
    return std::ranges::all_of(map_,
                               [](const auto& item) { return item.first == item.second.origin; });
  }

 private:
  void Cut(uint64_t position) {
    auto it = map_.upper_bound(position);
    if (it == map_.begin()) return;
    --it;
    const uint64_t offset = position - it->first;
    if (offset == 0 || offset >= it->second.length) return;
    map_[position] = {it->second.origin + offset, it->second.length - offset};
    it->second.length = offset;
  }

  Map map_;
};

TEST(PieceExchange, AFileOfMoreThanFourGiBComesBackInOrder) {
  constexpr uint64_t kPiece = 0x700000;
  for (const uint64_t size : {5 * kGiB + 12345, 4 * kGiB + kPiece * 3}) {
    const uint64_t whole = size / kPiece;
    const uint64_t head = size % kPiece;
    Stretches file;
    uint64_t position = 0;
    for (uint64_t j = 0; j < whole; ++j, position += kPiece) {
      file.Put(position, {{size - (j + 1) * kPiece, kPiece}});
    }
    if (head != 0) file.Put(position, {{0, head}});
    std::array<std::vector<std::pair<uint64_t, uint64_t>>, 2> buffers;
    PieceExchange exchange(size, kPiece);
    while (!exchange.finished()) {
      for (const PieceTransfer& transfer : exchange.NextStep()) {
        if (transfer.kind == PieceTransfer::Kind::kRead) {
          buffers[transfer.buffer] = file.Get(transfer.position, transfer.length);
        } else {
          file.Put(transfer.position, buffers[transfer.buffer]);
        }
      }
    }
    EXPECT_TRUE(file.InOrder()) << size;
  }
}

}  // namespace
}  // namespace parter_operation
