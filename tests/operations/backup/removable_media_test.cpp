/*
 * Runs backups, checks and restores against a drive held in memory, and looks at what they ask
 * when they need another volume. The shorter tests call OnWriteVolume and OnReadVolume directly
 * with scripted answers. The longer ones make a split backup, move its files out of the drive into
 * a messenger that puts one volume back at each question, and then check or restore the set.
 * Questions pile up in the messenger in the order asked, so tests find them by index and clear
 * them before counting afresh.
 */
#include "disks/holders/holder.h"
// What the user is asked when an archive lies on discs.
#include "operations/model/factories.h"
#include "operations/model/selection.h"
#include "script_fixture.h"
#include "support/disk_images.h"
#include "support/memory_directory.h"

namespace {

using DaProcessor::LocationKind;
using testing::HasSubstr;
using enum BatchResult;
using enum MessageFlags;

class RemovableMedia : public ScriptTest {
 protected:
  RemovableMedia() {
    // The kind decides what is asked: a drive of kind kVolume, as in the hard disk's test below,
    // gets no request for a disc.
    drive_.kind = static_cast<EntryKind>(LocationKind::kDiscWriter);
    machine_.AddDisk(
        16 * kMiB,
        {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"f", support::RandomContent(500000, 1)}}}});
    Open();
  }

  // Each call makes a new operation over the same drive_, so one finds the files that another left
  // there.
  template <class Operation>
  AutoRef<Operation> OnDisc() {
    const auto operation = MakeRef<Operation>(messenger_);
    EXPECT_TRUE(operation->SetFileLocation(u"a.svb", support::OpenDirectory(drive_).get()));
    return operation;
  }

  std::string Asked(size_t index) const {
    return Processor::FormatMessageText(messenger_->requests.at(index)).ToUtf8();
  }

  support::Medium drive_;
};

TEST_F(RemovableMedia, EachNewMediumIsAskedFor) {
  const auto backup = OnDisc<Stelvarin::Backup>();
  messenger_->answers = {kOk, kOk, kOk};
  for (const uint32_t volume : {1, 2, 3}) EXPECT_FALSE(backup->OnWriteVolume(volume, {}));
  EXPECT_THAT(Asked(0), HasSubstr("Вставьте чистый диск"));
  // Asked when volume 3 is due: the disc to be marked is the one just filled, volume 2.
  EXPECT_THAT(Asked(2), HasSubstr("пометьте его как том 2"));
  // The three answers are used up, and a question left without one ends as a cancel.
  EXPECT_TRUE(backup->OnWriteVolume(4, {}).Is(FileError::kCancelled));

  // After a write error the extra button offers to format the disc; choosing it returns
  // kMediumChanged, not the empty error that kOk gives.
  messenger_->answers = {kExtra1};
  EXPECT_TRUE(
      backup->OnWriteVolume(4, make_error(FileError::kWrite)).Is(backupmedia::kMediumChanged));
  EXPECT_EQ(messenger_->requests.back().button_text, u"&Форматировать");
}

TEST_F(RemovableMedia, InQuietModeAQuestionBecomesAnError) {
  const auto backup = OnDisc<Stelvarin::Backup>();
  backup->SetMessageMode(DaProcessor::MessageMode::kQuiet);
  EXPECT_FALSE(backup->OnWriteVolume(1, {}));
  EXPECT_TRUE(backup->OnWriteVolume(2, {}).Is(Stelvarin::kQuietModeError));
  // The question that could not be put is kept as the error's cause, so the caller can still tell
  // which disc was wanted.
  const ErrorRef error = backup->OnReadVolume(2, make_error(FileError::kNotFound));
  EXPECT_TRUE(error.Is(Stelvarin::kQuietModeError));
  EXPECT_EQ(error.Cause().GetText(), u"Вставьте диск, помеченный как том 2.");
  EXPECT_THAT(messenger_->requests, testing::IsEmpty());
}

// A volume file missing from a folder of a hard disk is said not to be there, with the folder it
// was looked for in; no disc is asked for, and Cancel alone is offered, as a Retry would look in
// the same folder again.
TEST_F(ScriptTest, AVolumeFileMissingFromAHardDisksFolderIsNamedWithTheFolder) {
  support::Medium disk;
  disk.kind = static_cast<EntryKind>(LocationKind::kVolume);
  const auto restore = MakeRef<Stelvarin::Restore>(messenger_);
  ASSERT_TRUE(restore->SetFileLocation(u"C:\\backups\\a.svb", support::OpenDirectory(disk).get()));
  messenger_->answers = {kCancel, kCancel};
  EXPECT_TRUE(restore->OnReadVolume(3, make_error(FileError::kNotFound)).Is(FileError::kCancelled));
  // An error with a text of its own keeps it and gains the folder; one without, as above, is
  // worded from the volume's number.
  EXPECT_TRUE(
      restore
          ->OnReadVolume(3, make_error_wtext(FileError::kNotFound, u"Том архива a3.svb не найден."))
          .Is(FileError::kCancelled));
  ASSERT_EQ(messenger_->requests.size(), 2u);
  EXPECT_EQ(messenger_->requests[0].message.ToUtf8(),
            "Том 3 архива не найден в папке \"C:\\backups\\\".");
  EXPECT_EQ(messenger_->requests[1].message.ToUtf8(),
            "Том архива a3.svb не найден. Его искали в папке \"C:\\backups\\\".");
  for (const auto& asked : messenger_->requests) {
    EXPECT_EQ(asked.flags & (kRetry | kCancel), kCancel);
    EXPECT_EQ(asked.details.ToUtf8().find("Повторить"), std::string::npos);
  }
}

// Changes the disc whenever it is asked to.
class DiscChanger : public FakeMessenger {
 public:
  // Keeps a reference to the drive, which must outlive it, and takes over the volumes. There must
  // be at least one, as Ask takes the first or the last of them unchecked.
  DiscChanger(support::Medium& drive, std::map<std::u16string, Bytes> volumes)
      : drive_(drive), volumes_(std::move(volumes)) {}

  // Leaves a single volume in the drive: the first by name if the message names volume 1,
  // otherwise the last. That covers sets of two, where both volume 2 and "the last volume" mean
  // the same file.
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    const bool first = request.message.indexOf(u"том 1") >= 0;
    drive_.files = {first ? *volumes_.begin() : *volumes_.rbegin()};
    requests.push_back(request);
    // The twentieth question is cancelled, so that an operation that keeps asking for the same
    // disc ends instead of looping for ever.
    return requests.size() < 20 ? kRetry : kCancel;
  }

 private:
  support::Medium& drive_;
  std::map<std::u16string, Bytes> volumes_;
};

TEST_F(RemovableMedia, AnArchiveIsCheckedDiscByDisc) {
  const auto backup = OnDisc<Stelvarin::Backup>();
  // The 500000 random bytes hardly compress, so a split at 400000 gives two volumes.
  Read(Stelvarin::BackupScript(*backup), R"(<source letter="C"/><options split="400000"/>)");
  messenger_->answers = {kOk};
  ASSERT_EQ(Run(*backup), kSucceeded);
  ASSERT_EQ(drive_.files.size(), 2u);

  // The exchange empties the drive as it hands the volumes over, so the check has to ask from the
  // start.
  const auto changer = MakeRef<DiscChanger>(drive_, std::exchange(drive_.files, {}));
  const auto check = MakeRef<Stelvarin::CheckArchive>(changer);
  check->SetFileLocation(u"a.svb", support::OpenDirectory(drive_).get());
  EXPECT_EQ(Run(*check), kSucceeded);
  EXPECT_EQ(changer->requests.at(0).message, u"Вставьте последний том многотомного архива.");

  drive_.files.clear();
  messenger_->requests.clear();
  // One Retry against the empty drive brings the question again; with no answer left for it,
  // opening fails after two.
  messenger_->answers = {kRetry};
  EXPECT_EQ(OnDisc<Stelvarin::Restore>()->OpenForRead(), DaProcessor::OpenResult::kStreamFailed);
  EXPECT_EQ(messenger_->requests.size(), 2u);
}

// A restore from discs takes the last one, under its numbered name, and asks for the others.
TEST_F(RemovableMedia, ARestoreTakesEachDiscOfTheSetAsItIsAskedFor) {
  const auto backup = OnDisc<Stelvarin::Backup>();
  Read(Stelvarin::BackupScript(*backup), R"(<source letter="C"/><options split="400000"/>)");
  messenger_->answers = {kOk};
  ASSERT_EQ(Run(*backup), kSucceeded);
  ASSERT_EQ(drive_.Names(), (std::vector<std::u16string>{u"a1.svb", u"a2.svb"}));
  // The restore goes to this second, empty disk. Opening the machine again does not touch the
  // volumes, which lie in drive_.
  machine_.AddDisk(16 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {}}});
  Close();
  Open();

  const auto changer = MakeRef<DiscChanger>(drive_, std::exchange(drive_.files, {}));
  const auto restore = MakeRef<Stelvarin::Restore>(changer);
  ASSERT_TRUE(restore->SetFileLocation(u"a.svb", support::OpenDirectory(drive_).get()));
  ASSERT_EQ(restore->OpenForRead(), DaProcessor::OpenResult::kDone);
  ASSERT_EQ(changer->requests.size(), 1u);
  EXPECT_EQ(changer->requests[0].message, u"Вставьте последний том многотомного архива.");

  DaProcessor::CreateArchiveObject(restore->GetComputer(), restore->GetPitNumber())->Select();
  da_api_set(DaId::cur_disk, 0);
  da_api_set(DaId::disk_next);
  {
    // The block ends the recording before SaveState and Run. Inside it the walk stops at the first
    // partition, which is then copied to the one on the new disk.
    const DaProcessor::Recording recording;
    da_api_set(DaId::holder, 0);
    while (DaProcessor::NextHolder(DaId::next_disk) && !da_api_get(DaId::is_partition)) continue;
    da_api_set(DaId::copy);
    da_api_set(DaId::target, machine_.Partition(1, 1).Id());
    da_api_set(DaId::flush);
  }
  ASSERT_TRUE(restore->SaveState());
  EXPECT_EQ(Run(*restore), kSucceeded);
  // The volumes are checked before anything is written, and then read.
  ASSERT_EQ(changer->requests.size(), 5u);
  // One question opened the archive, these two belong to the check, and two more to the reading: 1
  // + 2 + 2 = 5.
  EXPECT_THAT(changer->requests[1].message.ToUtf8(), HasSubstr("помеченный как том 1"));
  EXPECT_THAT(changer->requests[2].message.ToUtf8(), HasSubstr("помеченный как том 2"));
  Close();
  const support::Path& target = machine_.Image(1);
  EXPECT_TRUE(support::PartitionHolds(target, support::ReadPartitionTable(target).at(0),
                                      VolumeType::kFat12,
                                      {{"f", support::RandomContent(500000, 1)}}));
}

}  // namespace
