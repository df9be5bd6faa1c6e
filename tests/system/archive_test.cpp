// Archives: where they can lie, and that no damage and no mistake passes for success.
#include <regex>

#include "sample_machine.h"

namespace support {
namespace {

// The file name stays out of it: the element goes inside the archive element of a script, so the
// same string serves backup, check and the Keepvault jobs below.
const std::string kPassword = "<password>пароль-1</password>";
// Sized against the 3 MiB of noise in the source: 3145728 bytes at 1000000 a volume fill three
// volumes and begin a fourth.
const std::string kSplit = "<options split='1000000'/>";

// Gives each test a fresh source disk with one ext2 partition, which the tests attach by
// `--disk-ro` or back up through `BackUp`.
class Archive : public SampleMachine {
 protected:
  // Random bytes do not shrink, so the archive takes at least the 3 MiB of the file, which the
  // volume counts, damage offsets and disk sizes below rely on. It must be declared before
  // `source_`, whose initializer reads it.
  const PartitionContent content_{
      {2048, 40960, 0x83}, VolumeType::kExt2, {{"noise.bin", RandomContent(3 * kMiB, 1)}}};
  const Path source_ = NewDisk(24 * kMiB, {content_});
};

// The parameter is the file system of the disk that holds the archive; the source stays ext2
// throughout.
class ArchiveOn : public Archive, public testing::WithParamInterface<VolumeType> {};

TEST_P(ArchiveOn, SplitAndProtectedItRestores) {
  UseArchiveDisk(GetParam(), 40 * kMiB);
  ASSERT_TRUE(Succeeded(BackUp(source_, kSplit, kPassword)));
  // Three full volumes and the rest, as 3145728 = 3 * 1000000 + 145728, plus what the archive adds
  // of its own.
  EXPECT_EQ(ArchiveFiles().size(), 4);
  EXPECT_TRUE(Succeeded(Check(kPassword)));

  const Path target = NewBlankDisk(24 * kMiB);
  // The password is the file's first line without its newline: it has to match `kPassword`, which
  // has none.
  const CommandResult plan =
      PlanRestore(target, {"--from", "1", "--to", "2", "--password-file", NewFile("пароль-1\n")});
  // The plan is printed as a script, so the password must not show in it. The script still has to
  // lead to the password, since the run below gets no password option.
  EXPECT_THAT(plan.out, testing::Not(testing::HasSubstr("пароль")));
  ASSERT_TRUE(Succeeded(RunScript(plan.out, {"--disk", target})));
  EXPECT_TRUE(DiskHolds(target, {content_}));
}

INSTANTIATE_TEST_SUITE_P(, ArchiveOn,
                         testing::Values(VolumeType::kFat32, VolumeType::kNtfs, VolumeType::kExt3),
                         testing::PrintToStringParamName());

TEST_F(Archive, RefusesAWrongPassword) {
  ASSERT_TRUE(Succeeded(BackUp(source_, {}, kPassword)));
  const FileTree files = ArchiveFiles();
  for (const std::string wrong : {"<password>пароль-2</password>", ""}) {
    EXPECT_TRUE(FailedWith(Check(wrong), "пароля"));
    EXPECT_TRUE(FailedWith(BackUp(source_, "<options incremental='true'/>", wrong), "пароля"));
  }
  // On the command line the password comes from a file, which the line names.
  const CommandResult list = Launch({"list", kArchivePath});
  EXPECT_TRUE(FailedWith(list,
                         "Архив C:\\a.svb защищён паролем: укажите файл, первая строка "
                         "которого — пароль, параметром --password-file."));
  // No script was run here, so the message must not send the user to one.
  EXPECT_THAT(list.err, testing::Not(testing::HasSubstr("сценари")));
  const Path wrong = NewFile("пароль-2\n");
  EXPECT_TRUE(FailedWith(Launch({"list", kArchivePath, "--password-file", wrong}),
                         "Пароль из файла " + wrong.string() + " не подходит к архиву C:\\a.svb."));
  // Compared after the refused incremental backups too, so a refusal that had added a volume or
  // touched the archive would show.
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));
}

// A point that the archive lacks, the all-zero identifier among them, is refused by its
// identifier and the archive's name, and the target stays as it was.
TEST_F(Archive, AnUnknownPointIsRefusedByItsIdentifier) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  // A valid plan serves as the template: only its point identifier is swapped below, so nothing
  // else can be the reason for a refusal.
  const CommandResult plan = PlanRestore(NewBlankDisk(24 * kMiB), {"--from", "1", "--to", "2"});
  ASSERT_TRUE(Succeeded(plan));
  const std::regex pit("<pit>[^<]*</pit>");
  // Without a match `regex_replace` would return the plan unchanged, and the loop would run a
  // valid restore.
  ASSERT_TRUE(std::regex_search(plan.out, pit));
  for (const std::string id :
       {"00000000-0000-0000-0000-000000000000", "0123ABCD-89AB-CDEF-0123-456789ABCDEF"}) {
    const std::string script = std::regex_replace(plan.out, pit, "<pit>" + id + "</pit>");
    const Path target = NewBlankDisk(24 * kMiB);
    EXPECT_TRUE(FailedWith(RunScript(script, {"--disk", target}),
                           "Копии " + id + " в архиве " + kArchivePath + " нет."))
        << id;
    // The first sector is where a restore would put the partition table; on a blank disk it is all
    // zeros.
    EXPECT_EQ(ReadFileRange(target, 0, 512), Bytes(512, 0)) << id;
  }
}

TEST_F(Archive, DamageFailsTheCheckAndTheRestore) {
  ASSERT_TRUE(Succeeded(BackUp(source_, kSplit)));
  FileTree flipped = ArchiveFiles();
  // Copied before the bit is flipped, so that each tree carries one kind of damage only.
  FileTree incomplete = flipped;
  const std::string second_volume = std::next(flipped.begin())->first;
  // The second volume is a full one of 1000000 bytes, so this offset exists and lies in the middle
  // of it.
  flipped[second_volume][500000] ^= 1;
  incomplete.erase(second_volume);

  // Picked by its last volume, the archive opens with a volume missing, and fails only where the
  // damage lies: no volume is left that a system would take for whole.
  const std::string last = "C:\\" + std::prev(flipped.end())->first;
  for (const FileTree& files : {flipped, incomplete}) {
    UseArchiveDisk(VolumeType::kFat32, 40 * kMiB, files);
    EXPECT_TRUE(FailedWith(Check(), ""));
    EXPECT_TRUE(FailedWith(Restore(NewBlankDisk(24 * kMiB)), ""));

    EXPECT_TRUE(
        FailedWith(RunScript("<check><archive><file>" + last + "</file></archive></check>"), ""));
    const Path target = NewBlankDisk(24 * kMiB);
    const CommandResult plan =
        Launch({"--disk", target, "plan-restore", last, "--from", "1", "--to", "2"});
    // A missing volume is found before anything is planned, damage inside one only where the
    // run reads there.
    if (!files.contains(second_volume)) {
      EXPECT_TRUE(FailedWith(plan, second_volume));
      // The plan failed, so there is no script to run.
      continue;
    }
    ASSERT_TRUE(Succeeded(plan));
    EXPECT_TRUE(FailedWith(RunScript(plan.out, {"--disk", target}), ""));
    // The restore may have written part of the partition before it met the damage; what it left
    // must not pass for the source.
    EXPECT_FALSE(PartitionHolds(target, content_.entry, VolumeType::kExt2, content_.tree));
  }
}

TEST_F(Archive, AFullDiskFailsTheBackupAndKeepsTheEarlierPoints) {
  // Room for the first point of about 3 MiB, but not for 8 MiB more of random data: 3 + 8 is over
  // 10.
  UseArchiveDisk(VolumeType::kFat12, 10 * kMiB);
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const FileTree files = ArchiveFiles();
  // `content_` is const, while adding files updates the description passed in, so a copy takes the
  // change.
  PartitionContent changed = content_;
  AddFilesToPartition(source_, changed, {{"more.bin", RandomContent(8 * kMiB, 2)}});

  EXPECT_TRUE(FailedWith(BackUp(source_, "<options incremental='true'/>"), ""));
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));
}

TEST_F(Archive, InTheKeepvaultIsCheckedToo) {
  const PartitionEntry entry{2048, 100000, 0xBC};
  const Path vault = NewDisk(60 * kMiB, {{entry, VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}});
  const Command disks = {"--disk-ro", source_, "--disk", vault};
  const std::string place = "<archive><place>0</place></archive>";
  ASSERT_TRUE(Succeeded(RunScript("<backup>" + place + "<source disk='2'/></backup>", disks)));
  EXPECT_TRUE(Succeeded(RunScript("<check>" + place + "</check>", disks)));

  // Byte 1048576 + 2097152 = 3145728 of the disk: 2 MiB into the partition, within an archive of
  // more than 3 MiB that is the only one there.
  const uint64_t within_archive = entry.start * 512 + 2 * kMiB;
  WriteFileRange(vault, within_archive, RandomContent(16, 3));
  EXPECT_TRUE(FailedWith(RunScript("<check>" + place + "</check>", disks), ""));
}

// Every archive of the Keepvault is checked, or the check fails and names those that the password
// given leaves shut.
TEST_F(Archive, InTheKeepvaultLeftShutByThePasswordFailsTheCheck) {
  const PartitionEntry entry{2048, 100000, 0xBC};
  const Path vault = NewDisk(60 * kMiB, {{entry, VolumeType::kFat32, {}, {"-n", "CORVANE KV"}}});
  const Command disks = {"--disk-ro", source_, "--disk", vault};
  const auto place = [](const std::string& password) {
    return "<archive><place>0</place>" + password + "</archive>";
  };
  const auto back_up = [&](const std::string& password) {
    return RunScript("<backup>" + place(password) + "<source disk='2'/></backup>", disks);
  };
  const auto check = [&](const std::string& password) {
    return RunScript("<check>" + place(password) + "</check>", disks);
  };
  const std::string other = "<password>пароль-2</password>";

  // A Keepvault without archives has nothing left unchecked, so the check succeeds.
  EXPECT_TRUE(Succeeded(check(""))) << "empty";
  ASSERT_TRUE(Succeeded(back_up(kPassword)));
  EXPECT_TRUE(Succeeded(check(kPassword)));
  // The order of the backups decides the names expected below: the first archive is AAA.SVB, this
  // one AAB.SVB. The third has no password and must appear in neither list.
  ASSERT_TRUE(Succeeded(back_up(other)));
  ASSERT_TRUE(Succeeded(back_up("")));

  EXPECT_TRUE(
      FailedWith(check(""),
                 "Архивы, защищенные паролем, не проверены, так как пароль не указан: AAA.SVB, "
                 "AAB.SVB."));
  const CommandResult partly = check(kPassword);
  EXPECT_TRUE(FailedWith(partly,
                         "Архивы, к которым не подходит указанный пароль, не проверены: "
                         "AAB.SVB.\nОперация не выполнена."));
  EXPECT_THAT(partly.err, testing::HasSubstr("Архив AAB.SVB защищен паролем"));
  // AAA.SVB opens with the password given, so naming it would be a false alarm.
  EXPECT_THAT(partly.err, testing::Not(testing::HasSubstr("AAA.SVB")));
}

TEST_F(Archive, AScriptThatCannotBeFollowedChangesNothing) {
  ASSERT_TRUE(Succeeded(BackUp(source_)));
  const FileTree files = ArchiveFiles();
  const auto backup_of = [](const std::string& sources) {
    return "<backup>" + ArchiveElement() + sources + "</backup>";
  };
  const std::pair<std::string, std::string> kCases[] = {
      {backup_of(""), "Не выбран источник"},
      {backup_of("<source disk='3'/>"), "найти диск"},
      {backup_of("<source letter='X'/>"), "найти раздел"},
      {backup_of("<source disk='2'/><source strid='\\local\\hd_sign(1)'/>"), "по адресу"},
      {"<restore>" + ArchiveElement() + "</restore>", "Нет объектов"},
      {"<check><archive><file>C:\\none.svb</file></archive></check>", "не выполнена"},
      {"<clone/>", "должен называться backup, check, restore или install_drivers."},
      {"<backup>\n<archive>", "в строке 2"}};
  for (const auto& [script, reason] : kCases) {
    EXPECT_TRUE(FailedWith(RunScript(script, {"--disk-ro", source_}), reason)) << script;
  }
  // Compared once after the loop, so it answers for all the cases together.
  EXPECT_TRUE(SameTree(ArchiveFiles(), files));
}

}  // namespace
}  // namespace support
