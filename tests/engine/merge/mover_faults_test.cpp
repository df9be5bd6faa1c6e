// The movers where the file layer fails them one operation at a time: an object that does not
// move lies whole on its source alone, and nothing on the target is emptied or left half made.
#include <gmock/gmock.h>

#include "disks/holders/holder.h"
#include "disks/mount/volume_opener.h"
#include "engine/merge/mover_list.h"
#include "files/factory/driver_factory.h"
#include "runtime/base/unit_text.h"
#include "support/command.h"
#include "support/directory_access.h"
#include "support/errors.h"
#include "support/faulty_dir.h"
#include "support/machine/test_machine.h"

namespace parter_operation {
namespace {

using support::Faults;
using support::FaultyDir;
using support::FileTree;
using support::VolumeType;

// A list that its owner has found room for.
class ReadyList final : public MoverListImpl {
 public:
  using MoverListImpl::list;
  using MoverListImpl::MoverListImpl;

  // As the operation does over two volumes of one file system.
  void CopyExtended() { flags_.same_file_system = true; }

  bool Start() override {
    const bool listed = MoverListImpl::Start();
    if (listed) state_ = operation_state::kReady;
    return listed;
  }
};

// The move of every object of the second partition into "Old" on the first, by the list and its
// movers alone, with faults of the target's or the source's file layer.
class MoverFaults : public testing::Test {
 protected:
  static constexpr uint32_t kSize = 40 * kMiB / 512;

  void MakeVolumes(VolumeType target, const FileTree& target_tree, const FileTree& source_tree) {
    machine_.AddDisk(128 * kMiB,
                     {{{2048, kSize, support::PartitionTypeOf(target)}, target, target_tree},
                      {{2048 + kSize, kSize, 0x06}, VolumeType::kFat16, source_tree}});
    machine_.Open();
  }

  Mounter::RootSource RootOf(uint32_t partition, const Faults& faults) {
    return [&machine = machine_, partition, &faults]() -> std::unique_ptr<rio_dir> {
      std::unique_ptr<rio_dir> root =
          disks::volume_root_dir(create_fs_driver, machine.Partition(0, partition).Id());
      if (!root) return nullptr;
      return std::make_unique<FaultyDir>(std::move(root), faults);
    };
  }

  // Lists and moves until the list ends, or until a mover waits for room. The state of the list.
  uint32_t Move(ReadyList& list) {
    list.AddPath(u"");
    list.SetTargetPath(u"Old");
    EXPECT_TRUE(list.Start());
    while (list.Step()) {
      if (list.GetState() == operation_state::kTargetFull) break;
    }
    return list.GetState();
  }

  void Unmount() {
    EXPECT_TRUE(source_.Unmount());
    EXPECT_TRUE(target_.Unmount());
  }

  void MakeSourceReadOnly(std::u16string_view name) {
    const Faults none;
    const std::unique_ptr<rio_dir> root = RootOf(2, none)();
    root->SetAttributes(name, DosAttribute::kReadOnly | DosAttribute::kArchive);
    ASSERT_TRUE(root->ok());
    ASSERT_TRUE(support::Succeeded(support::Dismount(*root)));
  }

  // Whether mtools sees the read-only bit of that file of the FAT source.
  bool SourceIsReadOnly(const std::string& name) const {
    const support::Path volume = machine_.scratch() / "source";
    support::ExtractPartition(machine_.Image(0),
                              support::ReadPartitionTable(machine_.Image(0)).at(1), volume);
    // The flags stand before the name: "  A  R      ::/BIG.BIN".
    const std::string line = support::OutputOf({"mattrib", "-i", volume.string(), "::/" + name});
    return line.substr(0, line.find("::")).find('R') != std::string::npos;
  }

  FileTree TreeOf(uint32_t partition, VolumeType type) const {
    const support::Path volume = machine_.scratch() / "volume";
    support::ExtractPartition(machine_.Image(0),
                              support::ReadPartitionTable(machine_.Image(0)).at(partition - 1),
                              volume);
    EXPECT_TRUE(support::VolumeIsClean(volume, type));
    return support::ExtractTree(volume, type);
  }

  support::TestMachine machine_;
  Faults source_faults_;
  Faults target_faults_;
  Mounter source_{RootOf(2, source_faults_)};
  Mounter target_{RootOf(1, target_faults_)};
};

class TakenNames : public MoverFaults, public testing::WithParamInterface<VolumeType> {};

// A look-up that fails to read does not tell that a name is free: the file that holds it stays
// whole, and so does the source that was to take its name.
TEST_P(TakenNames, ANameThatCouldNotBeLookedUpIsNeitherEmptiedNorTaken) {
  const VolumeType target = GetParam();
  MakeVolumes(target, {{"Old/a.bin", Bytes(3000, 1)}},
              {{"a.bin", Bytes(7000, 2)}, {"b.bin", Bytes(5000, 3)}});
  target_faults_ = [](std::string_view operation, std::u16string_view name) {
    return operation == "find" && name == u"a.bin";
  };
  ReadyList list(source_, target_);
  EXPECT_EQ(Move(list), operation_state::kNotAllMoved);
  Unmount();
  EXPECT_TRUE(support::SameTree(TreeOf(1, target),
                                {{"Old/a.bin", Bytes(3000, 1)}, {"Old/b.bin", Bytes(5000, 3)}}));
  EXPECT_TRUE(support::SameTree(TreeOf(2, VolumeType::kFat16), {{"a.bin", Bytes(7000, 2)}}));
}

INSTANTIATE_TEST_SUITE_P(, TakenNames, testing::Values(VolumeType::kExt2, VolumeType::kFat16));

// A path to move that is not there is passed by; one that could not be looked up refuses the move.
TEST_F(MoverFaults, AGivenPathIsPassedByOnlyWhenItIsMissing) {
  MakeVolumes(VolumeType::kFat16, {}, {{"A/x.bin", Bytes(3000, 1)}});
  source_faults_ = [](std::string_view operation, std::u16string_view name) {
    return operation == "find" && name == u"A";
  };
  for (const auto& [path, listed] : {std::pair(u"B", true), std::pair(u"A", false)}) {
    ReadyList list(source_, target_);
    list.AddPath(path);
    EXPECT_EQ(list.Start(), listed) << Utf16ToUtf8(path);
  }
}

// A damaged source whose 24 nested folders each hold two entries for the next: a listing that went
// into every folder that an entry leads to would go through the deepest 2^24 times, and move its
// files as often. The listing goes into each folder once and ends at the second entry.
TEST_F(MoverFaults, ASourceThatReachesAFolderTwiceEndsTheListing) {
  std::string path;
  for (int level = 0; level < 24; ++level) path += "a/";
  machine_.AddDisk(
      128 * kMiB,
      {{{2048, kSize, 0x06}, VolumeType::kFat16, {}},
       {{2048 + kSize, kSize, 0x83}, VolumeType::kExt2, {{path + "x.bin", Bytes(300, 1)}}}});
  const support::PartitionEntry source = support::ReadPartitionTable(machine_.Image(0)).at(1);
  const support::Path volume = machine_.scratch() / "source";
  support::ExtractPartition(machine_.Image(0), source, volume);
  std::string links;
  for (std::string folder; folder.size() + 2 < path.size(); folder += "a/") {
    links += "ln " + folder + "a " + folder + "b\n";
  }
  support::OutputOf({"debugfs", "-w", "-f", "-", volume}, links);
  support::ReplacePartition(machine_.Image(0), source, volume);
  machine_.Open();
  ReadyList list(source_, target_);
  list.AddPath(u"");
  list.SetTargetPath(u"Old");
  EXPECT_FALSE(list.Start());
}

struct StubCase {
  const char* name;
  bool source;  // the source's file layer fails, else the target's
  const char* operation;
  int good;  // this many such operations on the file succeed first
  // The target's file system; the same as the source's makes the security block go along.
  VolumeType target = VolumeType::kExt2;
  bool read_only = false;  // the source file, which the mover must make writable first
};

class MoverStubs : public MoverFaults, public testing::WithParamInterface<StubCase> {};

// Whatever fails on the way, the file ends whole on its source and nowhere else.
TEST_P(MoverStubs, AFileThatDoesNotMoveLeavesNothingOnTheTarget) {
  const StubCase& stub = GetParam();
  const Bytes big = support::RandomContent(10 * kMiB + 123, 7);
  MakeVolumes(stub.target, {{"own.bin", Bytes(4000, 4)}},
              {{"big.bin", big}, {"small.bin", Bytes(6000, 5)}});
  if (stub.read_only) MakeSourceReadOnly(u"big.bin");
  int seen = 0;
  (stub.source ? source_faults_ : target_faults_) = [&](std::string_view operation,
                                                        std::u16string_view name) {
    return operation == stub.operation && name == u"big.bin" && seen++ >= stub.good;
  };
  ReadyList list(source_, target_);
  if (stub.target == VolumeType::kFat16) list.CopyExtended();
  EXPECT_EQ(Move(list), operation_state::kNotAllMoved);
  Unmount();
  EXPECT_TRUE(support::SameTree(TreeOf(1, stub.target),
                                {{"own.bin", Bytes(4000, 4)}, {"Old/small.bin", Bytes(6000, 5)}}));
  EXPECT_TRUE(support::SameTree(TreeOf(2, VolumeType::kFat16), {{"big.bin", big}}));
  // A source that stays keeps the attributes that it had.
  if (stub.read_only) {
    EXPECT_TRUE(SourceIsReadOnly("big.bin"));
  }
}

// A copy that is done but whose source could not be deleted leaves the object on both volumes, and
// the source as it was.
TEST_F(MoverFaults, ASourceThatCouldNotBeDeletedKeepsItsReadOnlyBit) {
  MakeVolumes(VolumeType::kExt2, {}, {{"a.bin", Bytes(5000, 3)}});
  MakeSourceReadOnly(u"a.bin");
  source_faults_ = [](std::string_view operation, std::u16string_view name) {
    return operation == "delete" && name == u"a.bin";
  };
  ReadyList list(source_, target_);
  EXPECT_EQ(Move(list), operation_state::kNotAllMoved);
  Unmount();
  EXPECT_TRUE(SourceIsReadOnly("a.bin"));
}

constexpr StubCase kStubs[] = {
    // The source no longer opens after the first of two chunks.
    {"SourceLostAfterAChunk", true, "open", 2},
    // The copy is whole, but its times or attributes could not be set.
    {"TimesNotSet", false, "open", 2},
    {"AttributesNotSet", false, "attributes", 0},
    // The target no longer opens for the second chunk.
    {"TargetLostAfterAChunk", false, "open", 1},
    // What the source holds could not all be read or made ready before the copy.
    {"SecurityNotRead", true, "security", 0, VolumeType::kFat16},
    {"ReadOnlyNotCleared", true, "attributes", 0, VolumeType::kExt2, true},
    // A read-only source made writable for the move, which then failed.
    {"ReadOnlySourceLostAfterAChunk", true, "open", 2, VolumeType::kExt2, true},
    {"ReadOnlyTargetLostAfterAChunk", false, "open", 1, VolumeType::kExt2, true},
};
INSTANTIATE_TEST_SUITE_P(, MoverStubs, testing::ValuesIn(kStubs),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace parter_operation
