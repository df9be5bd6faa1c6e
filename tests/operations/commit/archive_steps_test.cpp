// The model and the list of steps where an archive is involved.
#include "disks/mount/volume_mount_manager.h"
#include "imaging/image/image_reader.h"
#include "imaging/media/multi_file_appender.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"
#include "operations/commit/pending_steps.h"
#include "operations/engine_fixture.h"
#include "operations/model/browser.h"

namespace DaProcessor {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// On the second disk, so that backing up the first does not include the archive itself.
constexpr std::u16string_view kArchivePath = u"D:\\a.svb";

// Builds the list anew before reading it, so the titles reflect the calls made up to now.
std::vector<std::string> StepTitles(bool backup_mode) {
  BuildDaApiBatch(backup_mode);
  std::vector<std::string> titles;
  for (const PendingStep& step : PendingSteps().steps()) titles.push_back(step.title.ToUtf8());
  return titles;
}

// The first child that has the interface.
template <class Face>
AutoRef<Face> ChildOf(const AutoRef<Holder>& parent) {
  // Children without the interface are passed over, so a caller can ask for a disk or a partition
  // whatever else stands before it.
  auto it = MakeRef<DaBrowser>()->CreateChildIterator(Query<BrowserItem>(parent).get());
  while (it->IsValid() && !Query<Face>(it->Current())) it->Next();
  return Query<Face>(it->Current());
}

// An archive of the first disk, whose partition is "OLD" at the first point and "NEW" at the
// second.
class ArchiveSteps : public EngineFixture {
 protected:
  // Builds an archive with two points that differ in the volume label, then opens it for the
  // tests. Failures throw, because GoogleTest's ASSERT macros cannot be used in a constructor.
  ArchiveSteps() {
    machine_.AddDisk(6 * kCylinderBytes,
                     {{Cylinders(0, 3, 0x06), VolumeType::kFat16, {}, {"-n", "OLD"}}});
    machine_.AddDisk(10 * kCylinderBytes, {{Cylinders(0, 5, 0x06), VolumeType::kFat16}});
    OpenEngine();

    rio_dir& root = *disks::mount_manager_root();
    ErrorRef error;
    std::unique_ptr<BackupImageBuilder> builder;
    ThrowIfError(CreateBuilder(
        backupmedia::CreateMultiFileArchiveWriter(root, kArchivePath, nullptr, {}, error),
        builder));
    BackUp(std::move(builder));

    PlanLabel(IdOf(0, 1), u"NEW");
    // The new label must reach the disk before the second backup, or both points would hold "OLD".
    da_api_commit();
    ThrowIfError(CreateAppender(
        backupmedia::OpenMultiFileArchiveAppender(root, kArchivePath, nullptr, nullptr, {}, error),
        builder));
    BackUp(std::move(builder));

    // Opened after both backups, so that it sees both points.
    std::unique_ptr<BackupImageReader> reader;
    ThrowIfError(CreateReader(
        backupmedia::MultiFileArchiveReader::Open(root, kArchivePath, nullptr, error), reader));
    da_api_set(DaId::open_archive, std::move(reader));
  }

  // Takes the builder over. The prelock step gets a plain pointer, as the builder is still needed
  // here while the steps are listed; the commit then receives ownership.
  void BackUp(std::unique_ptr<BackupImageBuilder> builder) {
    // Disks count from one here, but from zero in machine_.
    FindDiskByNumber(1)->Select();
    da_api_set(DaId::backup_disk, DaBackupMark::kUsedBlocks);
    da_api_set(DaId::backup_prelock, builder.get());
    EXPECT_THAT(StepTitles(true),
                ElementsAre("Сохранение структуры разделов", "Создание образа раздела"));
    da_api_set(DaId::backup_commit, std::move(builder));
    EXPECT_EQ(da_api_error(), DaError::kNone);
  }
};

TEST_F(ArchiveSteps, EachPointShowsItsOwnDisks) {
  const int32_t newest = da_api_get(DaId::archive_pit_cur).As<int32_t>();
  const AutoRef<Holder> first = CreateArchiveObject(0, 0);
  const AutoRef<Holder> current = CreateComputerObject();
  EXPECT_EQ(ChildOf<Partition>(ChildOf<Disk>(first))->GetLabel(), u"OLD");
  EXPECT_EQ(ChildOf<Partition>(ChildOf<Disk>(current))->GetLabel(), u"NEW");
  EXPECT_TRUE(ChildOf<Disk>(first)->IsArchived());
  // Looking into an older point must leave the current one as it was; selecting it below is what
  // changes it.
  EXPECT_EQ(da_api_get(DaId::archive_pit_cur), newest);

  first->Select();
  // The computer's own second disk must still be there after a point of the archive is selected.
  EXPECT_EQ(Query<Partition>(PartitionAt(1, 1))->GetLetter(), 'D');
  EXPECT_TRUE(first->IsSelected());
  EXPECT_EQ(da_api_get(DaId::archive_pit_cur), 0);
}

TEST_F(ArchiveSteps, ARestoreNamesItsTarget) {
  const auto saved = ChildOf<Partition>(ChildOf<Disk>(CreateArchiveObject(0, 0)));
  {
    // The inner scope ends the recording before StepTitles builds the list.
    const Recording recording;
    da_api_set(DaId::archive_check);
    saved->Select();
    da_api_set(DaId::copy);
    // The target is the machine's second disk, which the description shows as number 2.
    da_api_set(DaId::disk, machine_.Disk(1).GetOrdinal());
    da_api_set(DaId::flush);
  }
  ASSERT_THAT(StepTitles(false), ElementsAre("Проверка архива", "Восстановление раздела"));
  const std::string rows = PendingSteps().steps().back().description.ToUtf8();
  EXPECT_THAT(rows, HasSubstr("Жесткий диск:\t2<endl/>"));
  // The label comes from the first point, although the disk itself now says "NEW".
  EXPECT_THAT(rows, HasSubstr("Метка тома:\t\"OLD\"<endl/>"));
  // With 255 heads and 63 sectors a cylinder has 7.84 MiB. Three of them less the first 63 sectors
  // make 23.5, and five whole ones make 39.22.
  EXPECT_THAT(rows, HasSubstr("Размер:\t23.5 Мб -> 39.22 Мб<endl/>"));
}

}  // namespace
}  // namespace DaProcessor
