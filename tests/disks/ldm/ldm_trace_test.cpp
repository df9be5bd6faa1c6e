// What the dynamic-disk code tells the trace while it reads a group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "disks/ldm/database_writer.h"
#include "disks/ldm/ldm_model.h"
#include "disks/ldm/ps_ldm_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "framework/text/trace_dispatcher.h"
#include "memory_group.h"
#include "support/errors.h"

namespace Fdisk {
namespace {

using ldm_test::GenerateImages;
using ldm_test::MemoryDisks;
using support::Succeeded;

constexpr int kLdmCategory = 12;

struct Line {
  int code;
  std::string text;
};
std::vector<Line> traced;

void Record(int, int category, int code, const Processor::String& text) {
  if (category == kLdmCategory) traced.push_back({code, text.ToUtf8()});
}

// Collects the lines of the dynamic-disk code while it lives.
class Traces {
 public:
  Traces() : level_(Processor::trace_get_level()) {
    traced.clear();
    Processor::trace_set_level(Processor::kTraceDebug);
    Processor::trace_register_sink(Record);
  }
  ~Traces() {
    Processor::trace_unregister_sink(Record);
    Processor::trace_set_level(level_);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Line& line : traced) texts.push_back(line.text);
    return texts;
  }
  // The lines appear in this order, others between them; the first one missing, or none.
  std::string Missing(const std::vector<std::string>& expected) const {
    auto at = traced.begin();
    for (const std::string& text : expected) {
      at = std::find_if(at, traced.end(), [&](const Line& line) { return line.text == text; });
      if (at == traced.end()) return text;
      ++at;
    }
    return {};
  }

 private:
  int level_;
};

std::vector<Ldm::PresentDisk> PresentDisks(const MemoryDisks& disks) {
  std::vector<Ldm::PresentDisk> present;
  for (const auto& [id, portion] : disks.raw) {
    struct Raw : LocationVisitor {
      void Visit(RawLocation& location) override { found = &location; }
      RawLocation* found = nullptr;
    } raw;
    portion.GetLocation().Accept(raw);
    present.push_back({raw.found->GetDiskId(), raw.found->GetSimpleDisk()});
  }
  std::ranges::sort(present, {}, &Ldm::PresentDisk::id);
  return present;
}

constexpr uint64_t kPrivStart = 32768 - 2048;

// While it reads the disks the model tells nothing; then it lists the volumes, the oldest record
// first and numbered from the newest.
TEST(LdmTraces, ARescanTellsOnlyItsVolumeList) {
  MemoryDisks disks(GenerateImages());
  PSMbrDriver mbr;
  PSLdmDriver ldm;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  Traces traces;
  ASSERT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
  const std::vector<std::string> texts = traces.Texts();
  ASSERT_EQ(texts.size(), 11u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "LDM: New ProcessDisks(rawLayer, headLayer)");
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(texts[i], "ProcessDisks: One more disk to check");
  EXPECT_EQ(texts[4], "------ Volumes Objects ------");
  const char* const names[] = {"Volume1", "Volume2", "Stripe3", "Volume4", "Raid5"};
  const std::regex volume("VOLUME: 0000000(\\d): [0-9a-f]+ '(\\w+)'");
  for (size_t i = 0; i < 5; ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(texts[5 + i], match, volume)) << texts[5 + i];
    EXPECT_EQ(match[1], std::to_string(4 - i));
    EXPECT_EQ(match[2], names[i]);
  }
  EXPECT_EQ(texts[10], "LDM initialization complete");
}

// A model built without a computer is built for the trace, which then tells every step: here a
// damaged table of contents, a disk whose headers do not read and so is missing from its group,
// and the records of the group.
TEST(LdmTraces, AModelWithoutAComputerTellsEveryStep) {
  std::vector<Bytes> images = GenerateImages();
  images[0][(kPrivStart + 1) * 512] = 'X';     // TOCBLOCK copy 0 loses its signature
  images[2][(kPrivStart + 2047) * 512] = 'X';  // and the last disk its second header
  MemoryDisks disks(images);
  disks.fails = [](size_t disk, IoCode code, uint64_t first, uint64_t) {
    return disk == 0 && code == IoCode::kRead && first == kPrivStart + 2;  // copy 1 does not read
  };
  PSMbrDriver mbr;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  Traces traces;
  Ldm::LdmInit(PresentDisks(disks), mbr.GetPortions(), nullptr);
  EXPECT_EQ(
      traces.Missing(
          {"******* PANIC:  NO LDM COMPUTER DEFINED ***********", "Look like MBR Dynamic disk",
           "Priv Start = 7800", "Pub  Start = 3f", "ReadPrivHead: End DB PRIVHEAD signature failed",
           "LDM disk PRIVHEADs corrupted", "Building List of Disk Groups",
           "Calculate partitional space", "Calculate partitional space finish",
           "-------------------------------------", "Detect Disk Group = 'StelvarinDg0'",
           // Disk 0 comes first: the group lists its disks newest first.
           "Private Start = 7800", "TOCBLOCK signature 0 failed", "Private Start = 7800",
           "Read TOCBLOCK 1 failed", "TOC 2 preloaded", "TOC 3 preloaded", "Scanning database area",
           "Sequence 2 = 1", "Sequence 2 = 1", "TOC 2 selected as primary", "TOC 0 preloaded",
           "TOC 0 selected as primary", "Scanning Records 4", "  Accept Record",
           "  Single record found", "  Unpack Dg", "Preprocess Database",
           "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - -",
           "  Dg        = 'StelvarinDg0'", "  Disk    = 'Disk1'", "    ** Disk Type: Dynamic",
           "        - - - - Partitional Area", "        start=0000003f, size=000077c1",
           "LdmDisk::GetLdmFreeSpaces() checkpoint 2", "CutRegion: 0000003f size=00000800",
           "CutRegion: After subdisk", "        - - - - Free Spaces Area",
           "        start=00001c3f, size=00005bc1", "  Disk    = 'Disk3'",
           "    ** Disk Type: Dynamic Missing", "  Volume   = 'Volume1'", "    VolType  = 'gen'",
           "------------ Volume Info --------------", "  Volume   = 'Raid5'", "    RAID 5",
           "    FAILED REDUNDANCY", "  Volume   = 'Volume1'", "    SIMPLE RESTRICTED",
           "    HEALTHY", "------ Volumes Objects ------", "LDM initialization complete"}),
      "");
}

// Gives the volume Raid5 a drive hint so long that its record takes three blocks.
void GiveRaid5AHint(MemoryDisks& disks, const std::string& hint) {
  PSMbrDriver mbr;
  PSLdmDriver ldm;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  ASSERT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
  auto& group = const_cast<Ldm::LdmDiskGroup&>(*ldm.GetComputer().Groups.front());
  for (const auto& record : group.Records) {
    if (record->Name.view() == "Raid5") record->SetDriveHint(&hint);
  }
  ASSERT_TRUE(Succeeded(Ldm::FlushGroup(group)));
}

// The fragments of a record are found wherever they lie, and an unreadable block passed on the
// way is told, once, whatever the trace switch says.
TEST(LdmTraces, AnUnreadableBlockOnTheWayToAFragmentIsAlwaysTold) {
  MemoryDisks disks(GenerateImages());
  const std::string hint(200, 'H');
  ASSERT_NO_FATAL_FAILURE(GiveRaid5AHint(disks, hint));
  PSMbrDriver mbr;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  {
    Traces traces;
    Ldm::LdmInit(PresentDisks(disks), mbr.GetPortions(), nullptr);
    EXPECT_EQ(traces.Missing({"  Accept Record", "  Multiple record, len = 3",
                              "  Volume   = 'Raid5'", "    NtMntName= '" + hint + "'"}),
              "");
  }
  // The first record sector, blocks 4 to 7, does not read on any disk.
  constexpr uint64_t kFirstRecordSector = kPrivStart + 17 + 1;
  disks.fails = [](size_t, IoCode code, uint64_t first, uint64_t count) {
    return code == IoCode::kRead && first <= kFirstRecordSector &&
           kFirstRecordSector < first + count;
  };
  Traces traces;
  PSLdmDriver ldm;
  ASSERT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
  // The search for the second fragment passes the four blocks; each is told once.
  const size_t told = std::ranges::count_if(traced, [](const Line& line) {
    return line.text == "I/O error read VBLK" && line.code == 0x100FA9;
  });
  EXPECT_EQ(told, 4u);
  const auto& volumes = ldm.GetComputer().Volumes;
  const auto raid = std::ranges::find(volumes, "Raid5", &Ldm::LdmVolumeEntry::Name);
  ASSERT_NE(raid, volumes.end());
  EXPECT_EQ(raid->Record->Volume.NtMntName.view(), hint);
}

// A fragment serves one record: heads that repeat the number of a record of several blocks are
// dropped, each told, and do not take its fragments again.
TEST(LdmTraces, HeadsThatRepeatARecordsNumberAreDroppedAndTold) {
  MemoryDisks disks(GenerateImages());
  const std::string hint(200, 'H');
  ASSERT_NO_FATAL_FAILURE(GiveRaid5AHint(disks, hint));
  // On every disk, the head of the record of three blocks again in the empty blocks behind it.
  constexpr size_t kCopies = 600;
  constexpr uint64_t kConfigStart = kPrivStart + 17;
  for (const auto& device : disks.devices) {
    uint8_t* area = device->bytes.data() + kConfigStart * 512;
    const auto block = [&](size_t index) { return area + index * 128; };
    const auto count_of = [&](size_t index) { return block(index)[14] << 8 | block(index)[15]; };
    size_t head = 4;
    while (!(count_of(head) == 3 && block(head)[12] == 0 && block(head)[13] == 0)) ++head;
    size_t empty = head;
    while (std::memcmp(block(empty), "VBLK", 4) != 0 || count_of(empty) != 0) ++empty;
    for (size_t copy = 0; copy < kCopies; ++copy) {
      std::memcpy(block(empty + copy) + 8, block(head) + 8, 120);
    }
  }
  PSMbrDriver mbr;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  Traces traces;
  Ldm::LdmInit(PresentDisks(disks), mbr.GetPortions(), nullptr);
  const auto told = [](const std::string& text) {
    return std::ranges::count_if(traced, [&](const Line& line) { return line.text == text; });
  };
  EXPECT_EQ(
      std::ranges::count_if(traced,
                            [](const Line& line) {
                              return line.text.ends_with("repeats the number of an earlier one");
                            }),
      ptrdiff_t{kCopies});
  EXPECT_EQ(told("    RAID 5"), 1);
}

// A cut leaves what remains of the extents it meets at the head of the list, the last piece first,
// and tells how it met each.
TEST(LdmTraces, ACutTellsHowItMetEachExtent) {
  using Ldm::Extent;
  struct Case {
    Ldm::ExtentList list;
    Extent cut;
    Ldm::ExtentList left;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {{{100, 900}}, {300, 100}, {{400, 600}, {100, 200}}, {"Before subdisk", "After subdisk"}},
      {{{100, 900}}, {100, 900}, {}, {"Full overlapped"}},
      {{{100, 900}}, {100, 50}, {{150, 850}}, {"After subdisk"}},
      {{{100, 900}}, {950, 100}, {{100, 850}}, {"Before subdisk"}},
      {{{100, 900}}, {1000, 10}, {{100, 900}}, {}},
      {{{150, 100}}, {100, 100}, {{200, 50}}, {"After subdisk"}},
      {{{100, 100}, {300, 100}, {500, 100}, {700, 10}},
       {150, 400},
       {{550, 50}, {100, 50}, {700, 10}},
       {"Before subdisk", "Full overlapped", "After subdisk"}},
  };
  for (const Case& c : cases) {
    Traces traces;
    Ldm::ExtentList list = c.list;
    Ldm::CutRegion(list, c.cut.Start, c.cut.Length);
    EXPECT_EQ(list, c.left) << c.cut.Start << "+" << c.cut.Length;
    std::vector<std::string> told;
    for (const std::string& text : traces.Texts())
      told.push_back(text.substr(strlen("CutRegion: ")));
    EXPECT_EQ(told, c.told) << c.cut.Start << "+" << c.cut.Length;
  }
}

// A commit that cannot read one copy of the table of contents tells which, stamps the others and
// reports the failure.
TEST(LdmTraces, ACommitTellsTheCopyItCouldNotRewrite) {
  MemoryDisks disks(GenerateImages());
  PSMbrDriver mbr;
  PSLdmDriver ldm;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  ASSERT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
  auto& group = const_cast<Ldm::LdmDiskGroup&>(*ldm.GetComputer().Groups.front());
  const size_t primary = static_cast<uint32_t>(group.PrimaryDisk->id) - 100;
  disks.fails = [primary](size_t disk, IoCode code, uint64_t first, uint64_t) {
    return disk == primary && code == IoCode::kRead && first == kPrivStart + 2046;
  };
  Traces traces;
  const ErrorRef error = Ldm::FlushGroup(group);
  EXPECT_EQ(error.Code(), 0x100FA9u);
  EXPECT_EQ(traces.Missing({"Error read TOC 2"}), "");
  const Bytes& image = disks.devices[primary]->bytes;
  for (const uint64_t offset : {1, 2, 2045, 2046}) {
    const uint64_t at = (kPrivStart + offset) * 512 + 0x0C;
    const uint64_t sequence = uint64_t{image[at + 6]} << 8 | image[at + 7];
    EXPECT_EQ(sequence, offset == 2046 ? 1u : 2u) << offset;
  }
}

// Breaking a mirror tells what it did not find.
TEST(LdmTraces, ABreakOfNoMirrorTellsWhy) {
  MemoryDisks disks(GenerateImages());
  PSMbrDriver mbr;
  PSLdmDriver ldm;
  ASSERT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
  ASSERT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
  ObjectId free{}, mirror{};
  for (const auto& [id, portion] : ldm.GetPortions()) {
    if (portion.IsReserved()) free = id;
  }
  for (const auto& entry : ldm.GetComputer().Volumes) {
    if (entry.Name == "Volume4") mirror = entry.Record->ObjectId;
  }
  struct Case {
    ObjectId portion;
    uint32_t code;
    const char* told;
  };
  for (const Case& c : {Case{free, 0x101B5E, "BREAK MIRROR: portion is empty"},
                        Case{mirror, 0x101B62, "BREAK MIRROR: Plex not found by Index"}}) {
    NamedVars::VarContainer request;
    request.Set(keys::BreakMirror, true);
    request.Set(keys::portion, c.portion);
    request.Set(keys::PlexIndex, 9);
    Traces traces;
    EXPECT_EQ(ldm.CreatePortion(request).error.Code(), c.code) << c.told;
    EXPECT_EQ(traces.Missing({"BREAK MIRROR: start", c.told}), "");
  }
}

}  // namespace
}  // namespace Fdisk
