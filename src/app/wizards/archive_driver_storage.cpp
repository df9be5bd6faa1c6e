/*
 * Opens an archive at one point, mounts its partitions and offers the root folder of each drive
 * that can be read as a place to search for drivers. The storages share one mount object, so the
 * archive stays open until the last of them is gone. Until that object exists, each failing path
 * has to close the archive itself.
 */
#include "app/wizards/archive_driver_storage.h"

#include "installed/drivers/driver_trace.h"
#include "operations/backup/partition_mounter.h"
#include "operations/model/factories.h"
#include "operations/model/selection.h"

namespace Stelvarin {
namespace {

using Processor::AutoRef;
using Processor::String;

// The archive's partitions, mounted for as long as a storage holds them.
class ArchiveMount {
 public:
  // Takes over an archive that is already open; from then on the destructor is what closes it.
  ArchiveMount(AutoRef<DaProcessor::ImageArchive> archive, std::unique_ptr<MountManager> mounter)
      : archive_(std::move(archive)), mounter_(std::move(mounter)) {}
  ArchiveMount(const ArchiveMount&) = delete;
  ArchiveMount& operator=(const ArchiveMount&) = delete;
  ~ArchiveMount() {
    // The drives read through the archive's computer, which closing it takes away.
    mounter_.reset();
    archive_->Close();
  }

  MountManager& mounter() { return *mounter_; }
  String GetLocationText() { return archive_->GetLocationText(); }

 private:
  const AutoRef<DaProcessor::ImageArchive> archive_;
  // Members are destroyed only after the destructor's body has run, so the mounter has to be reset
  // in that body to go before Close().
  std::unique_ptr<MountManager> mounter_;
};

// A read-only storage: the setters refuse by returning false. Connect() lends the folder, which
// the storage still owns, so the pointer must not be used after the storage is gone.
class ArchiveDriverStorage final : public Processor::Implements<ZazedadOzudedur::DriverStorage> {
 public:
  ArchiveDriverStorage(std::shared_ptr<ArchiveMount> mount, String path,
                       std::unique_ptr<rio_dir> folder)
      : mount_(std::move(mount)), path_(std::move(path)), folder_(std::move(folder)) {}
  // The folder goes before the share in the mount, since dropping the last share unmounts the
  // drive that the folder belongs to.
  ~ArchiveDriverStorage() override { folder_.reset(); }

  bool SetPath(const String& /*path*/) override { return false; }
  const String& GetPath() override { return path_; }
  bool SetUserName(const String& /*name*/) override { return false; }
  const String& GetUserName() override { return none_; }
  bool SetPassword(const String& /*password*/) override { return false; }
  const String& GetPassword() override { return none_; }
  i_dir* Connect() override { return folder_.get(); }

 private:
  const std::shared_ptr<ArchiveMount> mount_;
  const String path_;
  // Stays empty. The credential getters return references and need an object that lives as long as
  // the storage.
  const String none_;
  std::unique_ptr<rio_dir> folder_;
};

}  // namespace

ZazedadOzudedur::DriverStorageList MountArchiveDriverStorages(
    AutoRef<DaProcessor::ImageArchive> archive, const Uuid& point) {
  if (!archive) return {};
  // Opening gives the engine a computer, which becomes its selection.
  const DaProcessor::PushSelection kept;
  // The point is chosen before the opening, so that the computer and the point number read below
  // belong to it.
  archive->SelectPit(point);
  // The kind is asked only of an archive that did open; one that is not an image takes the same
  // way out.
  if (archive->OpenForRead() != DaProcessor::OpenResult::kDone ||
      archive->GetKind() != DaProcessor::ArchiveKind::kImage) {
    ZazedadOzudedur::Trace(
        Processor::kTraceWarning,
        u"The drivers of the archive '{0}' cannot be searched: it does not open.",
        archive->GetLocationText());
    archive->Close();
    return {};
  }
  std::unique_ptr<MountManager> mounter = DaProcessor::CreatePartitionMounter(
      DaProcessor::CreateArchiveObject(archive->GetComputer(), archive->GetPitNumber()));
  if (!mounter) {
    ZazedadOzudedur::Trace(Processor::kTraceWarning,
                           u"The archive '{0}' has no partition to search for drivers.",
                           archive->GetLocationText());
    archive->Close();
    return {};
  }
  // The archive has been moved from here on, so its location text is asked of the mount.
  const auto mount = std::make_shared<ArchiveMount>(std::move(archive), std::move(mounter));
  ZazedadOzudedur::DriverStorageList storages;
  // Letters without a drive, and drives whose root does not open, are passed over: with readable
  // drives at C and E only, the list holds two storages, whose paths end in " (C:)" and " (E:)".
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const std::shared_ptr<MountManager::DriveHandler> drive = mount->mounter().GetHandler(letter);
    std::unique_ptr<rio_dir> folder = drive ? drive->OpenPath(u"/") : nullptr;
    if (!folder || folder->failed()) continue;
    const String path =
        mount->GetLocationText() + u" (" + String(std::u16string(1, letter)) + u":)";
    storages.push_back(Processor::MakeRef<ArchiveDriverStorage>(mount, path, std::move(folder)));
  }
  // If no storage was made, the local share is the last one, and returning closes the archive.
  return storages;
}

}  // namespace Stelvarin
