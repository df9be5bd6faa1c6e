// How disks and partitions are named: signatures, id strings and drive letters.
#include "disks/holders/boot_record.h"
#include "disks/holders/easy_volume.h"
#include "disks/holders/holder_trees.h"
#include "disks/holders/id_strings.h"
#include "disks/holders/locks.h"
#include "disks/holders/recalculation.h"
#include "disks/holders/refresh.h"
#include "disks/holders/storage_model_hook.h"
#include "partitioned_machine.h"
#include "runtime/base/scope_exit.h"
#include "support/machine/image_source.h"

namespace disks {
namespace {

// User data that holds nothing but a serial number. Clone() hands out an equal copy, so one set of
// bytes can serve several partitions.
class Serial : public user_holder_data {
 public:
  explicit Serial(Bytes serial) : serial_(std::move(serial)) {}
  std::unique_ptr<user_holder_data> Clone() const override {
    return std::make_unique<Serial>(serial_);
  }
  Bytes SerialNumber() const override { return serial_; }

 private:
  Bytes serial_;
};

class Identity : public PartitionedMachine {};

TEST_F(Identity, IdStringsLeadBackToTheirObjects) {
  machine_.Open();
  const Bytes serial{0xCD, 0xAB, 0x34, 0x12, 1, 0, 0, 0};
  // Partitions 5 and 6 get the same serial on purpose: the serial alone then cannot tell them
  // apart.
  for (const uint32_t number : {5, 6}) Partition(number).SetUserData(Serial(serial).Clone());
  EXPECT_EQ(PartitionIdString(Partition(7)), u"\\local\\hd_sign(5EED0001)\\part_type(0B)num(1)");
  // The serial is printed as two little-endian halves, the first half first: CD AB 34 12 gives
  // 1234ABCD and 01 00 00 00 gives 00000001. The start is that of kSecond and settles which of the
  // two partitions with this serial is meant.
  EXPECT_EQ(PartitionIdString(Partition(6)),
            u"\\local\\hd_sign(5EED0001)\\part_sn(1234ABCD00000001)start(77824)");

  // A number of 0 stands for no match. Letter case does not matter, and type 0C finds the
  // partition of type 0B, as 04 finds that of type 06. Half a serial is enough, but without a
  // start it fits both 5 and 6, so 5 comes back as uncertain; so does a match through the disk's
  // position. An unknown serial, num(0), an unclosed bracket and a foreign root find nothing.
  const struct {
    std::u16string text;
    uint32_t number;
    bool uncertain = false;
  } cases[] = {
      {PartitionIdString(Partition(6)), 6},
      {u"\\LOCAL\\HD_SIGN(5eed0001)\\Part_Type(0c)num(1)", 7},
      {u"\\local\\hd_partsn(1234ABCD)\\part_type(04)num(1)", 1},
      {u"\\local\\hd_num(1)\\part_type(83)num(1)", 6, true},
      {u"\\local\\hd_sign(5EED0001)\\part_sn(1234ABCD)", 5, true},
      {u"\\local\\hd_sign(5EED0001)\\part_sn(1234ABCD00000002)", 0},
      {u"\\local\\hd_sign(5EED0001)\\part_type(83)num(0)", 0},
      {u"\\local\\hd_sign(5EED0001", 0},
      {u"\\remote\\hd_sign(5EED0001)\\part_type(83)num(1)", 0},
  };
  for (const auto& [text, number, uncertain] : cases) {
    const IdMatch<holder> match = ParsePartitionId(nullptr, text);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(match.object, number != 0 ? &Partition(number) : nullptr);
    EXPECT_EQ(match.uncertain, uncertain);
  }
  EXPECT_TRUE(ParseDiskId(nullptr, cases[0].text).more);
}

TEST_F(Identity, OnlyOneOfTwoClonesGetsANewSignature) {
  const support::Path clone = machine_.scratch() / "clone.img";
  support::MakeDisk(clone, 8 * kMiB, machine_.kFirstSignature, {{{2048, 2048, 6}}});
  support::TestMachine::Device& clone_device = machine_.Attach(clone);
  machine_.Open();

  // Sector 0 refuses the write, so the call has to fail instead of returning a signature that is
  // not on the disk.
  clone_device.FailSectors(Transfers::kWrites, 0);
  EXPECT_FALSE(EnsureUniqueSignature(machine_.Disk(1)));
  clone_device.Repair();
  const uint32_t signature = EnsureUniqueSignature(machine_.Disk(1)).value();
  // sfdisk prints the id with a 0x prefix, which stoul accepts in base 16.
  EXPECT_EQ(std::stoul(support::OutputOf({"sfdisk", "--disk-id", clone}), nullptr, 16), signature);
  EXPECT_NE(signature, machine_.kFirstSignature);
  // The clone has changed by now, so this signature is unique again: it is returned as it is, and
  // the first disk sees no write.
  EXPECT_EQ(EnsureUniqueSignature(Disk()), machine_.kFirstSignature);
  EXPECT_EQ(device_.counters().writes, 0u);
}

TEST_F(Identity, EmulatedDiskIsNamedByPosition) {
  const uint64_t before = support::FileChecksum(machine_.Image(0));
  da_computer* computer = OpenEmulatedComputer(support::ImageSource({machine_.Image(0)}));
  EXPECT_EQ(OpenEmulatedComputer(support::ImageSource({})), computer);
  stddisk& disk = *computer->Disks().at(0);
  EXPECT_EQ(disk.GetModel(), "Image disk");
  EXPECT_EQ(DiskIdString(disk), u"\\local\\hd_num(1)");
  EXPECT_EQ(support::FileChecksum(machine_.Image(0)), before);
}

TEST(Letters, FollowEachScheme) {
  support::TestMachine machine;
  for (const uint8_t link : {0x05, 0x0F}) {
    machine.AddDisk(32 * kMiB, {{{2048, 2048, 0x06}},
                                {{4096, 2048, 0x06, true}},
                                {{6144, 2048, 0x07}},
                                {{8192, 20480, link}},
                                {{10240, 2048, 0x06}},
                                {{14336, 2048, 0x0B}}});
  }
  da_computer& computer = machine.Open();
  // Gives one character per partition, with a space between the disks. Number 4 is left out, being
  // the extended partition.
  const auto letters = [&](uint32_t scheme) {
    std::string text;
    for (const size_t drive : {0, 1}) {
      for (const uint32_t number : {1, 2, 3, 5, 6}) {
        const char letter = machine.Partition(drive, number).Letter(scheme);
        text += letter == kNoLetter ? '-' : letter;
      }
      text += drive == 0 ? " " : "";
    }
    return text;
  };
  const char* expected[kLetterSchemes] = {"CD-EF GH-IJ", "CD-G- EF---", "FC-E- GD---",
                                          "IC-EF JD-GH", "C--E- D----", "CD-E- FG---",
                                          "DCEI- GFH--", "DCEIJ GFHKL"};
  for (uint32_t scheme = 0; scheme < kLetterSchemes; ++scheme) {
    EXPECT_EQ(letters(scheme), expected[scheme]) << "scheme " << scheme;
  }

  machine.Disk(1).SetMigrated(true);
  Recalculate(&computer);
  // The migrated disk is lettered by itself, starting at C again, while the first disk keeps its
  // letters.
  EXPECT_EQ(letters(7), "DCEIJ DCEFG");
}

// Finds one volume on the first disk, for as long as it is told to.
struct OneVolumeModel final : StorageModelHook {
  void Open() override {}
  void Close() override {}
  void Refresh(da_computer& computer, disk_easy_vol& easy_disk) override {
    if (!has_volume) return;
    stddisk& disk = *computer.Disks().front();
    const VolumeRef volume = computer.CreateVolume();
    volume->BindToDisk(disk, 400000, 1000, 0);
    volume->SetLocationInfo(VolumeGuid{1, 2, 3, 4});
    UnlockVolume(*volume, LockBits::kWrite);
    easy_disk.Adopt({{disk.GetOrdinal(), 1, 400000, 1000}}, volume);
  }
  bool has_volume = true;
};

TEST_F(Identity, EasyVolumeKeepsItsHolderAcrossRescans) {
  OneVolumeModel model;
  SetStorageModelHook(&model);
  // The model is a local, so the hook must let go of it before it is destroyed. Declared after the
  // model, this runs first, also when an ASSERT leaves the test early.
  const ScopeExit unhook([] { SetStorageModelHook(nullptr); });
  const disk_easy_vol& easy_disk = *machine_.Open(ComputerFlags::kEasyVolumes).EasyVolumeDisk();
  const uint32_t id = easy_disk.Holders().at(0)->Id();

  ASSERT_TRUE(easy_disk.Holders()[0]->Remove({}));
  RestoreAllTrees();
  RefreshAllComputers();
  ASSERT_EQ(easy_disk.Holders().size(), 1u);
  const holder* item = easy_disk.Holders()[0];
  EXPECT_EQ(item->Id(), id);
  EXPECT_EQ(item->Volume()->GetLetter(), 'F');
  EXPECT_EQ(ParsePartitionId(nullptr, PartitionIdString(*item)).object, item);
  // The GUID's first four bytes are printed as one little-endian number, 04030201; the 24 zeros
  // are its other twelve bytes.
  EXPECT_EQ(PartitionIdString(*item),
            u"\\local\\hd_ev\\vol_guid(04030201" + std::u16string(24, u'0') + u")");

  model.has_volume = false;
  RefreshAllComputers();
  EXPECT_TRUE(easy_disk.Holders().empty());
}

}  // namespace
}  // namespace disks
