// The place where one archive lives. A stream opens the archive's volume files there, and puts the
// writer or the reader of the archive's format on top of them.
#pragma once

#include <memory>

#include "imaging/image/image_builder.h"
#include "imaging/image/image_reader.h"
#include "imaging/media/media_callback.h"
#include "imaging/media/media_request.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/file_imager.h"
#include "runtime/utilities/uuid.h"

namespace DaProcessor {

class ImageArchive;

// What the directory of an archive says it is; see i_dir::GetDirKind. The system's own drives are
// all kVolume.
enum class LocationKind : uint32_t {
  kNone = 0,
  kFloppy = 129,
  kRemovableDrive = 130,
  kVolume = 131,
  kNetworkShare = 132,
  kDisc = 133,
  kDiscWriter = 134,
  kTape = 135,
  kFolder = 137,
};

// Gives a directory the account for a location. An empty text is one that is not given.
struct LoginRecord : TaggedRequest<RequestTag("SPWD")> {
  String user_name;
  String password;
  String path;
};

// Answers the directory's error, and leaves it without one.
ErrorRef SendLogin(i_dir& directory, const String& user_name, const String& password,
                   const String& path = {});

enum class StreamMode { kReading = 0, kWriting = 1, kClosed = 2 };

class ImageStream {
 public:
  // The owner outlives the stream, and every reader and writer that is taken from it.
  explicit ImageStream(ImageArchive& owner) : owner_(owner) {}
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;
  virtual ~ImageStream() = default;

  virtual String GetLocationText() const = 0;
  virtual LocationKind GetLocationKind() const { return LocationKind::kNone; }
  virtual bool IsHidden() const { return false; }
  virtual bool IsFileLocation() const { return false; }
  virtual bool CanTestPassword() const { return true; }
  virtual AutoRef<BackupPlace> GetPlace() { return nullptr; }

  // The file's name without its directory.
  const String& GetName() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  // Where the volume files lie; null when that cannot be reached.
  virtual i_dir* GetDirectory() = 0;

  virtual bool Login(const String& /*user_name*/, const String& /*password*/) { return true; }
  // True if the location has answered the request.
  virtual bool Control(FileRequest& /*request*/) { return false; }
  // Bytes per second if positive, a percentage if negative, and 0 for no limit.
  virtual int64_t GetSpeedLimit() const { return 0; }
  // Keeps a partition that holds nothing but archives out of the marked backup.
  virtual void ExcludeOwnPartition() {}

  // Both close first, and trace why they fail.
  ErrorRef OpenForWrite(bool append, uint64_t volume_size);
  // `pit` tells the Keepvault which of its archives is meant.
  ErrorRef OpenForRead(const Uuid& pit);
  // Whether every earlier volume is there and as long as the set records, before a job that must
  // not stop halfway for want of one. One that is not found is asked of the owner, as reading
  // would ask for it; the error names the volume. Reads only the volumes' headers and sizes.
  ErrorRef CheckEveryVolume();
  // For the volumes that are still to be written.
  bool ApplyVolumeParameters(uint64_t volume_size);
  StreamMode GetMode() const;

  BackupImageBuilder* GetImageWriter() const { return image_writer_.get(); }
  BackupImageReader* GetImageReader() const { return image_reader_.get(); }
  FileBackupBuilder* GetFileWriter() const { return file_writer_.get(); }
  FileBackupReader* GetFileReader() const { return file_reader_.get(); }
  // Whichever of the four there is.
  PasswordProtected* GetImageObject() const;
  // The writing side is closed afterwards.
  std::shared_ptr<BackupImageBuilder> TakeImageWriter() { return std::move(image_writer_); }
  // The reader is shared, and outlives the closing of the stream.
  std::shared_ptr<BackupImageReader> TakeImageReader() const { return image_reader_; }

  // An archive that was not finished loses what has been added to it.
  void CloseWriting();
  void CloseStreams();
  virtual void Close() { CloseStreams(); }

 protected:
  using VolumeCallback = std::unique_ptr<backupmedia::MultiFileArchiveCallBack>;

  ImageArchive& GetOwner() const { return owner_; }
  // These hand the requests for volumes to the owner.
  VolumeCallback CreateReadCallback() const;
  VolumeCallback CreateWriteCallback() const;
  backupmedia::VolumeOptions GetVolumeOptions(uint64_t volume_size) const;
  std::unique_ptr<ri_file> OpenVolumes(i_dir& directory, const String& name, ErrorRef& error) const;

  // These answer null, with `error` set and traced, on failure. The output is a rio_file if
  // `append` is still set afterwards.
  virtual std::unique_ptr<o_file> OpenOutput(bool& append, uint64_t volume_size,
                                             ErrorRef& error) = 0;
  virtual std::unique_ptr<ri_file> OpenInput(const Uuid& pit, ErrorRef& error) = 0;

 private:
  // Null when the stream lies on no removable disc, or no volume there opens.
  std::unique_ptr<ri_file> OpenVolumeOnMedium(const Uuid& pit);
  ErrorRef OpenWriter(std::unique_ptr<o_file> output, bool append);
  ErrorRef OpenReader(std::unique_ptr<ri_file> input);

  ImageArchive& owner_;
  String name_;
  std::unique_ptr<BackupImageBuilder> image_writer_;
  std::shared_ptr<BackupImageReader> image_reader_;
  std::unique_ptr<FileBackupBuilder> file_writer_;
  std::unique_ptr<FileBackupReader> file_reader_;
};

// Whether `entry` is a numbered volume of the archive of that name: "a12.svb" for "a.svb".
bool NamesVolumeOf(std::u16string_view entry, std::u16string_view archive);

// Without one of its added volumes, an archive opens as if the later points had never been made:
// the error names the volume that is missing.
ErrorRef LostLaterPoints(ImageStream& stream);

// The points of an archive are read from its last volume, and their data from all: the error names
// an earlier volume that is missing, foreign or shorter than the archive records.
ErrorRef UnreadableVolume(ImageStream& stream);

// Why the point of the open archive that ArchivePit numbers `point` (an image's item, an archive
// of files' number from 1) cannot be restored whole: the volume file that holds its data, or data
// that it shares with an earlier point, and that is missing, foreign or cut, named. Empty where it
// can. Asks for no volume.
ErrorRef PointVolumeProblem(const ImageStream& stream, int32_t point);

// The number by which the listings show that point: from 1, the oldest first.
uint32_t ShownPointNumber(const ImageStream& stream, int32_t point);

// That those points of the open archive whose volumes PointVolumeProblem refuses cannot be
// restored, as one line that numbers them from 1 and gives the first reason; empty where there are
// none.
String PointsWithoutVolumesText(const ImageStream& stream);

// Whether the error, or one of its causes, says that an archive's own bytes are damaged or cut.
bool IsDamage(const ErrorRef& error);
// That the archive cannot be read, naming it: damaged where `error` says so, an internal failure
// otherwise.
void TraceUnreadable(const ImageStream& stream, const ErrorRef& error);

// Why data of the open image could not be read: a disk or a partition whose data is damaged looks
// to the planner as if it held nothing. Empty while every read found the image whole.
ErrorRef ImageDamage(const ImageStream& stream);

}  // namespace DaProcessor
