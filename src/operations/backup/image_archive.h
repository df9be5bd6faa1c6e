// One archive: where it lives, how it is protected and written, and which of its points is meant.
// While an image is open for reading, the engine presents its contents as a computer.
//
//   const auto archive = MakeRef<ImageArchive>();
//   archive->SetFileLocation(u"D:\\a.svb");
//   if (archive->OpenForRead() != OpenResult::kDone) ...
//   CreateArchiveObject(archive->GetComputer(), archive->GetPitNumber())->Select();
#pragma once

#include <atomic>
#include <memory>

#include "engine/core/da_id.h"
#include "imaging/media/volume_format.h"
#include "operations/backup/archive_pit.h"
#include "operations/backup/helpers.h"
#include "operations/backup/image_stream.h"
#include "runtime/scheduler/mutex.h"

namespace DaProcessor {

enum class ArchiveKind : uint32_t { kFiles = 0, kImage = 1, kUndetermined = 2 };

// A full backup starts a new archive; the others add a point to the existing one.
enum class BackupKind : uint32_t { kFull = 0, kIncremental = 1, kDifferential = 2 };

enum class OpenResult : uint32_t {
  kDone = 0,
  kWrongPassword = 1,
  kNoLocation = 2,
  kStreamFailed = 3,  // GetLastError tells why.
  kPointNotFound = 4,
  kLoginRefused = 5,
  kClosed = 6,  // Only as a state.
};

enum class SpeedMode : uint32_t { kPercent = 0, kKilobytesPerSecond = 1 };
inline constexpr uint32_t kFullSpeed = 100;

// In a request for a volume: the last one, whatever its number.
inline constexpr uint32_t kLastVolume = 0;

// Its lock is for derived operations, to keep a cancel away from half-made work.
class ImageArchive : public Iface<ImageArchive, 0x8301AC64>, public Processor::ProtectedObject {
 public:
  // Walks the points from the oldest.
  class Iterator : public Processor::InterfaceIterator {
   public:
    virtual AutoRef<ArchivePit> GetCurrentItem() = 0;
    AutoRef<Processor::Interface> Current() override { return GetCurrentItem(); }
  };

  ~ImageArchive() override;

  // The location. A new one closes the archive, but keeps the selected point.

  // `path` lies below `root`, or else in the name space of the drive letters. Only its form is
  // tested, and whether a folder stands at its name, which is refused with the reason traced.
  bool SetFileLocation(const String& path, i_dir* root = nullptr);
  // Whether the last SetFileLocation was refused for naming a folder.
  bool NamedAFolder() const { return folder_named_; }
  // The Keepvault; without a place, that of the local computer.
  void SetHiddenLocation(AutoRef<BackupPlace> place = nullptr);
  // This system reaches no recorders and no storage servers: both trace that, and refuse.
  bool SetDeviceLocation(const String& name);
  bool SetStorageServerLocation(const String& address);

  // Null without a location.
  ImageStream* GetStream() const { return stream_.get(); }
  virtual String GetLocationText();
  // As it was given to SetFileLocation.
  const String& GetLocationPath() const { return location_path_; }
  AutoRef<BackupPlace> GetPlace() const { return stream_ ? stream_->GetPlace() : nullptr; }
  // With the account below. A refusal is traced.
  bool Login();

  LocationKind GetLocationKind() const;
  bool IsHidden() const { return stream_ && stream_->IsHidden(); }
  bool IsFileLocation() const { return stream_ && stream_->IsFileLocation(); }
  bool IsLocalVolume() const { return GetLocationKind() == LocationKind::kVolume; }
  bool IsNetworkShare() const { return GetLocationKind() == LocationKind::kNetworkShare; }
  bool IsFolder() const { return GetLocationKind() == LocationKind::kFolder; }
  // A floppy or another drive with removable media; a disc; a tape.
  bool IsKind129Or130() const;
  bool IsRemovableDisk() const;
  bool IsKind135() const { return GetLocationKind() == LocationKind::kTape; }

  // The archive's password, and the account for its location. The protected setters answer false,
  // and leave the value empty, for a text that is not in the protected form.

  const String& GetPassword() const { return password_; }
  void SetPassword(const String& text) { password_ = text; }
  String GetProtectedPassword() const { return ProtectedForm(password_); }
  bool SetProtectedPassword(const String& text) { return AssignProtected(password_, text); }

  const String& GetUserName() const { return user_name_; }
  void SetUserName(const String& text) { user_name_ = text; }
  String GetProtectedUserName() const { return ProtectedForm(user_name_); }
  bool SetProtectedUserName(const String& text) { return AssignProtected(user_name_, text); }

  const String& GetLocationPassword() const { return location_password_; }
  void SetLocationPassword(const String& text) { location_password_ = text; }
  String GetProtectedLocationPassword() const { return ProtectedForm(location_password_); }
  bool SetProtectedLocationPassword(const String& text) {
    return AssignProtected(location_password_, text);
  }

  // Of an archive that is open, or whose opening has failed for the password.
  bool IsPasswordRequired();
  bool ApplyPasswordToImage();

  // Settings.

  ArchiveKind GetKind() const { return kind_; }
  BackupKind GetBackupKind() const { return backup_kind_; }
  void SetBackupKind(BackupKind kind);
  // In bytes; backupmedia::kNoSizeLimit unless the archive is split.
  uint64_t GetVolumeSize() const { return volume_size_; }
  void SetVolumeSize(uint64_t size) { volume_size_ = size; }
  bool IsSplit() const { return volume_size_ != backupmedia::kNoSizeLimit; }

  SpeedMode GetDiskSpeedMode() const { return disk_speed_mode_; }
  void SetDiskSpeedMode(SpeedMode mode) { disk_speed_mode_ = mode; }
  uint32_t GetDiskSpeedValue() const { return disk_speed_value_; }
  void SetDiskSpeedValue(uint32_t value) { disk_speed_value_ = value; }
  SpeedMode GetNetworkSpeedMode() const { return network_speed_mode_; }
  void SetNetworkSpeedMode(SpeedMode mode) { network_speed_mode_ = mode; }
  uint32_t GetNetworkSpeedValue() const { return network_speed_value_; }
  void SetNetworkSpeedValue(uint32_t value) { network_speed_value_ = value; }

  // Whether files are backed up and restored with their access rights.
  bool KeepsSecurity() const { return keep_security_; }
  void SetKeepSecurity(bool keep) { keep_security_ = keep; }
  // Whether an operation leaves the archive open when it has finished.
  bool KeepsOpen() const { return keep_open_; }
  void SetKeepOpen(bool keep) { keep_open_ = keep; }
  // Whether the first volume is written without asking for a medium.
  virtual bool GetMediaFlag() const { return false; }

  // Opening. The engine must be open; failures are traced.

  OpenResult OpenForRead();
  OpenResult OpenForWrite();
  virtual OpenResult Open() { return OpenForRead(); }
  // kDone, kClosed, or kWrongPassword while an image waits for its password.
  OpenResult GetState() const;
  const ErrorRef& GetLastError() const { return last_error_; }
  // Also forgets the selected point.
  void Close();
  // Closes only the engine's computer of the image; the location and the selected point stay.
  void CloseComputer();
  // Whether `text` unlocks the image, which is open or waits for its password. The archive's own
  // password stays as it was.
  bool CheckPassword(const String& text);

  // No error means "go on" or "try again"; an error ends the work. These retry nothing.
  virtual ErrorRef OnOpenError(const ErrorRef& error) { return error; }
  virtual ErrorRef OnReadVolume(uint32_t /*volume*/, const ErrorRef& error) { return error; }
  virtual ErrorRef OnWriteVolume(uint32_t /*volume*/, const ErrorRef& error) { return error; }
  // The medium that the archive was written onto, a volume left in use, kept the chains of
  // clusters that no entry named as files of its root: each by its path from the medium's root,
  // and the count of those left taken, which the root had no room for.
  virtual void OnChainsSaved(std::u16string_view /*medium*/, const SavedChainsRequest& /*chains*/) {
  }

  // A stop asked of a run that writes a new copy: its writer stops before the copy takes its place
  // and takes back what it wrote, unless the copy has reached that step already. Of a restore of
  // files: it stops before the files take their places, unless all of them are written already,
  // which then counts as committed. Either may be called at an interrupt point, on any thread.
  void RequestStopBeforeCommit() { stop_before_commit_ = true; }
  bool CopyCommitted() const { return copy_committed_; }
  // From the writer of the new copy, or the restore of files.
  bool StopsBeforeCommit() const { return stop_before_commit_ && !copy_committed_; }
  void OnCopyCommitted() { copy_committed_ = true; }

  // The contents.

  // Null unless an archive of files is open for reading.
  FileBackupReader* GetFileReader() const { return stream_ ? stream_->GetFileReader() : nullptr; }
  bool HasComputer() const { return computer_ != 0; }
  // The engine's handle of the computer in the open image.
  uint32_t GetComputer() const;
  // Gives the image to the engine again if that has been closed meanwhile.
  void ReselectComputer();

  // A closed archive takes any identifier, and looks for it when it opens. The nil one is no point.
  bool SelectPit(const Uuid& id);
  const Uuid& GetSelectedPitId() const { return selected_pit_; }
  bool IsPitSelected() const { return !selected_pit_.IsNil(); }
  // Says that the archive holds no point of this identifier.
  void TracePitNotFound(const Uuid& id);
  // Of the selected point, or else of the newest. kDaNoPoint while the archive is closed.
  int32_t GetPitNumber() const { return pit_number_; }
  // Opens the archive if need be. Never null; it is empty for the Keepvault, whose points
  // ScanArchiveFiles lists.
  std::unique_ptr<Iterator> CreatePitsIterator();
  bool IsEmpty();

 protected:
  // Closes the writing side if the kind changes.
  void SetKind(ArchiveKind kind);
  void SetLastError(const ErrorRef& error) { last_error_ = error; }
  // Whatever reads through the engine's computer must go now.
  virtual void OnComputerClosing() {}

 private:
  void ReleaseStream();
  PasswordProtected* GetImageObject() const {
    return stream_ ? stream_->GetImageObject() : nullptr;
  }
  bool UnlockImage();
  bool OpenComputer();
  bool SelectComputer() const;
  bool FindSelectedPit();

  std::unique_ptr<ImageStream> stream_;
  std::atomic<bool> stop_before_commit_ = false;
  std::atomic<bool> copy_committed_ = false;
  String location_path_;
  String password_;
  String user_name_;
  String location_password_;

  ArchiveKind kind_ = ArchiveKind::kUndetermined;
  BackupKind backup_kind_ = BackupKind::kFull;
  uint64_t volume_size_ = backupmedia::kNoSizeLimit;
  SpeedMode disk_speed_mode_ = SpeedMode::kPercent;
  uint32_t disk_speed_value_ = kFullSpeed;
  SpeedMode network_speed_mode_ = SpeedMode::kPercent;
  uint32_t network_speed_value_ = kFullSpeed;
  bool keep_security_ = true;
  bool keep_open_ = false;

  ErrorRef last_error_;
  bool folder_named_ = false;
  uint32_t computer_ = 0;
  Uuid selected_pit_ = {};
  int32_t pit_number_ = kDaNoPoint;
};

}  // namespace DaProcessor
