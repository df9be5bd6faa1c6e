// The Keepvault: its names, its place, and the archives that it keeps and drops.
#include "disks/mount/volume_mount_manager.h"
#include "operations/backup/keepvault_password.h"
#include "operations/backup/keepvault_store.h"
#include "script_fixture.h"
#include "support/directory_access.h"

namespace DaProcessor {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using enum BatchResult;

// Three letters count in base 26, so ABA is 0*676 + 1*26 + 0 = 26 and ZZZ is 17575; the digits
// give the last number, 0 when there are none. A fourth letter in front, F, means files: FAAB is
// files 1, while FAA is image 5*676 = 3380. Text gives upper case, and Parse must take lower case
// too.
TEST(KeepvaultName, IsReadAndWritten) {
  const std::pair<std::u16string, KeepvaultName> names[] = {
      {u"AAA.SVB", {StoreKind::kImage, 0, 0}},     {u"FAAB2.SVB", {StoreKind::kFiles, 1, 2}},
      {u"ABA12.SVB", {StoreKind::kImage, 26, 12}}, {u"FAA.SVB", {StoreKind::kImage, 3380, 0}},
      {u"ZZZ.SVB", {StoreKind::kImage, 17575, 0}},
  };
  for (const auto& [text, name] : names) {
    EXPECT_EQ(name.Text(), text);
    EXPECT_EQ(KeepvaultName::Parse(String(text).toLower().getTerminatedBuffer()), name);
  }
  // Refused are too few letters, a written zero, text after the extension or the number, a digit
  // among the letters, a first letter of four other than F, and an overlong number.
  for (const auto text : {u"AA.SVB", u"AAA0.SVB", u"AAA.SVB1", u"F1AA.SVB", u"GAAA.SVB",
                          u"AAA1h.SVB", u"AAA99999999999.SVB", u".SVB"}) {
    EXPECT_FALSE(KeepvaultName::Parse(text)) << String(text);
  }
  EXPECT_EQ(NewestKeepvaultIndex(std::vector<uint32_t>{0, 1, 2}), 2u);
  // Indexes wrap round after ZZZ, so the highest is not always the newest: with 17574 and 17575
  // still there beside 0 and 1, the newest is 1.
  EXPECT_EQ(NewestKeepvaultIndex(std::vector<uint32_t>{0, 1, 17574, 17575}), 1u);
}

constexpr support::PartitionEntry kData = {2048, 65536, 0x06};
// It has the Keepvault's partition type but another label, so a search by type alone would find
// two places.
constexpr support::PartitionEntry kLookalike = {67584, 16384, 0xBC};
constexpr support::PartitionEntry kVault = {83968, 24576, 0xBC};
const std::string kDisk = R"(<source disk="1"/>)";
const std::string kIncrement = kDisk + R"(<options incremental="true"/>)";

// `more` lands inside the archive element, where the tests put a password or the pit of one point.
std::string Vault(const std::string& more = "") {
  return "<archive><place>0</place>" + more + "</archive>";
}

// The Keepvault has 12 MiB, and lies on the disk that is backed up.
class Keepvault : public ScriptTest {
 protected:
  // tree_ is filled by its own initializer before this body runs, so the data partition can be
  // made from it here.
  Keepvault() {
    machine_.AddDisk(64 * kMiB,
                     {{kData, VolumeType::kFat16, tree_},
                      {kLookalike, VolumeType::kFat12, {}, {"-n", "CORVANE"}},
                      {kVault, VolumeType::kFat16, {}, {"-s", "1", "-n", "CORVANE KV"}}});
    Open();
  }

  // Changes tree_ and the mounted volume together, so that tree_ stays what the data partition
  // should hold; a test copies it to remember a state.
  void SetPayload(size_t size, uint64_t seed) {
    tree_["payload"] = support::RandomContent(size, seed);
    support::PutFile(*disks::mount_manager_root(), u"C:\\payload", tree_["payload"]);
  }

  // Takes the partition out of the disk's image instead of asking the mounted volume, so the names
  // are those that reached the disk. The check of the volume is an EXPECT, as an ASSERT cannot
  // stand in a function that returns a value.
  std::vector<std::string> Files() const {
    const support::Path volume = machine_.scratch() / "vault.img";
    support::ExtractPartition(machine_.Image(0), kVault, volume);
    EXPECT_TRUE(support::VolumeIsClean(volume, VolumeType::kFat16));
    std::vector<std::string> names;
    for (const auto& file : support::ExtractTree(volume, VolumeType::kFat16)) {
      names.push_back(file.first);
    }
    return names;
  }

  static std::vector<KeepvaultPoint> Points(const String& password = {}) {
    return ScanImageArchiveFiles(*FindKeepvaultPlace()->GetDir(), password);
  }

  static std::string Pit(const KeepvaultPoint& point) {
    return "<pit>" + uuid_text(point.id) + "</pit>";
  }

  support::FileTree tree_ = support::SeededTree(5, 10, 20 * kKiB);
};

TEST_F(Keepvault, IsKnownByTypeAndLabel) {
  const auto browser = MakeRef<PlaceBrowser>();
  ASSERT_EQ(browser->GetPlaces().size(), 1u);
  // The iterator is made before the place is removed, and must still yield it when the browser has
  // none left.
  const auto walk = browser->CreatePlaceIterator();
  browser->RemovePlace(FindKeepvaultPlace().get());
  EXPECT_FALSE(browser->HasPlaces());
  const AutoRef<BackupPlace> place = Query<BackupPlace>(walk->Current());
  EXPECT_EQ(place->GetSizeBytes(), kVault.size * kSector);
  EXPECT_GT(place->GetFreeBytes(), 11 * kMiB);
}

TEST_F(Keepvault, AppendsToTheNewestArchiveAndRestoresAnyPoint) {
  std::vector<support::FileTree> states;
  // The first increment finds no archive to join and starts AAA with a full point; the second
  // becomes AAA2. The plain backup starts AAB, and the last increment joins that newest archive as
  // AAB2, not AAA.
  for (const std::string& sources : {kIncrement, kIncrement, kDisk, kIncrement}) {
    SetPayload(100 * kKiB, states.size());
    // The payload changes under a clock that stands still, so only its contents tell.
    const std::string options = R"(<options backup_corvane_svc="true" fast_incremental="false"/>)";
    ASSERT_EQ(BackUp(Vault() + sources + options), kSucceeded);
    states.push_back(tree_);
  }
  EXPECT_THAT(Files(), ElementsAre("AAA.SVB", "AAA2.SVB", "AAB.SVB", "AAB2.SVB"));
  EXPECT_EQ(Check(Vault()), kSucceeded);

  const std::vector<KeepvaultPoint> points = Points();
  ASSERT_EQ(points.size(), states.size());
  // Each restore writes to the very disk that holds the archives, so every later round also needs
  // the Keepvault to have come through the earlier ones.
  for (size_t point = 0; point < points.size(); ++point) {
    EXPECT_EQ(points[point].type, point % 2 ? PitType::kIncremental : PitType::kFull);
    ASSERT_EQ(Restore(PlanDiskRestore(Vault(Pit(points[point])), 0)), kSucceeded);
    EXPECT_TRUE(
        support::PartitionHolds(machine_.Image(0), kData, VolumeType::kFat16, states[point]));
  }
  EXPECT_EQ(Files().size(), 4u) << "the Keepvault was never imaged into itself";
}

TEST_F(Keepvault, MakesRoomByDeletingOnlyTheOldestOpenArchive) {
  SetPayload(3400 * kKiB, 1);
  ASSERT_EQ(BackUp(Vault("<password>p</password>") + kDisk), kSucceeded);
  // Three archives of some 3400 KiB leave about 2000 of the 12288 KiB, so the fourth needs room.
  // AAA is the oldest but has a password, so AAB goes instead, and the fourth lies in two files,
  // AAD1 and AAD2.
  for (int archive = 0; archive < 3; ++archive) ASSERT_EQ(BackUp(Vault() + kDisk), kSucceeded);
  EXPECT_THAT(Files(), ElementsAre("AAA.SVB", "AAC.SVB", "AAD1.SVB", "AAD2.SVB"));
  EXPECT_EQ(Check(Vault("<password>p</password>")), kSucceeded);

  // Nothing makes enough room for this one, and the archive that it is added to must survive.
  SetPayload(9 * kMiB, 2);
  // Deleting AAC leaves less than 12288 - 2 * 3400 = 5488 KiB free, and the payload alone takes
  // 9216. AAA is shut and AAD is what the increment builds on, so the run fails; AAC is gone by
  // then, but no piece of the new point stays.
  EXPECT_EQ(BackUp(Vault() + kIncrement), kFailed);
  ASSERT_EQ(messenger_->requests.size(), 1u);
  EXPECT_EQ(messenger_->requests[0].message,
            u"Нет свободного места в Keepvault Corvane. (0x70015)");
  EXPECT_THAT(Files(), ElementsAre("AAA.SVB", "AAD1.SVB", "AAD2.SVB"));
  EXPECT_EQ(Check(Vault("<password>p</password>")), kSucceeded);
}

TEST_F(Keepvault, ATakenNameDeletesNothing) {
  SetPayload(4500 * kKiB, 1);
  for (int archive = 0; archive < 2; ++archive) ASSERT_EQ(BackUp(Vault() + kDisk), kSucceeded);
  const auto place = FindKeepvaultPlace();
  bool append = true;
  ErrorRef error;
  const auto output = OpenKeepvaultOutput(*place->GetDir(), StoreKind::kImage, append, error);
  // Put there only after the output was opened, under the name that the next increment of AAB
  // takes. The write must then fail, and not delete an archive as it would for want of room.
  support::PutFile(*place->GetDir(), u"AAB2.SVB", Bytes(1000, 7));
  stream_write_exact(*output, Bytes(1000, 1));
  output->Flush();
  EXPECT_TRUE(output->failed());
  EXPECT_EQ(Points().size(), 2u);
}

// An archive that cannot be continued is left as it is, and the log says why the points that were
// asked to join it start an archive of their own.
TEST_F(Keepvault, ADamagedArchiveIsNamedAndKeptWhenANewOneStarts) {
  SetPayload(100 * kKiB, 1);
  for (const std::string& sources : {kDisk, kIncrement}) {
    ASSERT_EQ(BackUp(Vault() + sources), kSucceeded);
  }
  const auto place = FindKeepvaultPlace();
  Bytes cut = support::GetFile(*place->GetDir(), u"AAA.SVB");
  cut.resize(cut.size() / 2);
  support::PutFile(*place->GetDir(), u"AAA.SVB", cut);

  SetPayload(100 * kKiB, 2);
  // Cleared so that the lines looked for below can only come from the third backup.
  log().clear();
  ASSERT_EQ(BackUp(Vault() + kIncrement), kSucceeded);
  EXPECT_THAT(log(), HasSubstr("Архив AAA.SVB поврежден или неполон"));
  EXPECT_THAT(log(), HasSubstr("Основной файл архива AAA.SVB"));
  EXPECT_THAT(Files(), ElementsAre("AAA.SVB", "AAA2.SVB", "AAB.SVB"));
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files on a failure.
  EXPECT_TRUE(support::GetFile(*place->GetDir(), u"AAA.SVB") == cut);

  const std::vector<KeepvaultPoint> points = Points();
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.back().file_name, u"AAB.SVB");
  // An increment was asked for, but with nothing to build on the point has to be a full one.
  EXPECT_EQ(points.back().type, PitType::kFull);
  ASSERT_EQ(Restore(PlanDiskRestore(Vault(Pit(points.back())), 0)), kSucceeded);
  EXPECT_TRUE(support::PartitionHolds(machine_.Image(0), kData, VolumeType::kFat16, tree_));
}

TEST_F(Keepvault, ACheckFailsForAnyBadArchive) {
  EXPECT_EQ(Check(Vault()), kSucceeded) << "empty";
  SetPayload(300 * kKiB, 1);
  ASSERT_EQ(BackUp(Vault("<password>secret</password>") + kDisk), kSucceeded);
  for (const std::string& sources : {kDisk, kIncrement, kIncrement}) {
    ASSERT_EQ(BackUp(Vault() + sources), kSucceeded);
  }
  // An archive that the password given leaves shut was not checked, and fails the check.
  EXPECT_EQ(Check(Vault()), kFailed);
  EXPECT_THAT(log(), HasSubstr("Архив AAA.SVB защищен паролем"));
  // Only the case of one letter differs, and the archive must stay shut.
  EXPECT_EQ(Check(Vault("<password>secreT</password>")), kFailed);

  const auto place = FindKeepvaultPlace();
  rio_dir& root = *place->GetDir();
  // Damages one file, expects the check to fail, and puts the good bytes back so that the next
  // case starts from a whole Keepvault. A damage that empties the bytes stands for a missing file,
  // which is deleted, not written empty.
  const auto fails_with = [&](std::u16string_view name, void (*damage)(Bytes&)) {
    const Bytes good = support::GetFile(root, name);
    Bytes bad = good;
    damage(bad);
    bad.empty() ? root.DeleteFile(name) : support::PutFile(root, name, bad);
    EXPECT_EQ(Check(Vault("<password>secret</password>")), kFailed) << String(name);
    support::PutFile(root, name, good);
  };
  fails_with(u"AAA.SVB", [](Bytes& bytes) { bytes[bytes.size() / 2] ^= 1; });
  fails_with(u"AAB.SVB", [](Bytes& bytes) { bytes[bytes.size() / 2] ^= 1; });
  fails_with(u"AAA.SVB", [](Bytes& bytes) { bytes.resize(1000); });
  fails_with(u"AAB.SVB", [](Bytes& bytes) { bytes.clear(); });
  // AAB2 is neither the first nor the last file of its archive, which goes on to AAB3, so a gap in
  // the middle must be noticed too.
  fails_with(u"AAB2.SVB", [](Bytes& bytes) { bytes.clear(); });
  // Shows that the damage alone made the checks above fail, and that each file was put back.
  EXPECT_EQ(Check(Vault("<password>secret</password>")), kSucceeded);
}

TEST_F(Keepvault, OnlyAnAbsentPasswordLetsEverybodyIn) {
  const auto place = FindKeepvaultPlace();
  // Writes the text as raw UTF-16, hence the length times the size of a char16_t.
  const auto store = [&](const String& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.getBuffer());
    support::PutFile(*place->GetDir(), KeepvaultPasswordFileName,
                     {bytes, text.length() * sizeof(char16_t)});
  };
  // With no password file any password passes, but no answer does, not even an empty one.
  EXPECT_TRUE(CheckKeepvaultPassword(*place, u"any"));
  EXPECT_FALSE(CheckKeepvaultAnswer(*place, u""));

  // The file holds three lines, each protected by itself: the password, the question and its
  // answer.
  store(ProtectedForm(u"pass") + u"\n" + ProtectedForm(u"Кто?") + u"\n" + ProtectedForm(u"я"));
  EXPECT_TRUE(CheckKeepvaultPassword(*place, u"pass"));
  EXPECT_FALSE(CheckKeepvaultPassword(*place, u""));
  EXPECT_EQ(GetKeepvaultQuestion(*place), u"Кто?");
  EXPECT_TRUE(CheckKeepvaultAnswer(*place, u"я"));

  // With the password's line alone there is no question, and nothing counts as its answer, not
  // even the password.
  store(ProtectedForm(u"pass"));
  EXPECT_EQ(GetKeepvaultQuestion(*place), u"");
  EXPECT_FALSE(CheckKeepvaultAnswer(*place, u"pass"));
  // A file that cannot be understood must not count as an absent one, which would let everybody
  // in.
  store(u"damaged");
  EXPECT_FALSE(CheckKeepvaultPassword(*place, u""));
}

}  // namespace
}  // namespace DaProcessor
