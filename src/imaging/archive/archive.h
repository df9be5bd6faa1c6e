// The ways into a file archive: Creator for a new one, Essence to read one, Archiver to add to one.
//
// The files, folders and callbacks that they are given stay the caller's. They must outlive the
// archive object, which must outlive its points and activities. One thread uses them at a time.
// Callbacks may be null. A null result comes with `error` set.
#pragma once

#include "files/layer/backup_stream.h"
#include "imaging/archive/activity.h"
#include "imaging/archive/depository.h"

namespace Archive {

// For the points that are written.
struct PointSettings {
  std::u16string password = {};
  uint32_t compression = PitRecord::kOldCompression;  // The deflate level plus one; 0 counts as 1.
};

// While it is locked, all but Unlock and CreateVerifier fail with kAccessDenied.
class Essence {
 public:
  virtual ~Essence() = default;

  // An archive without a password starts unlocked. A wrong password locks it again.
  virtual bool Unlock(std::u16string_view password);

  uint32_t GetPointCount(ErrorRef& error) const;
  Pit* GetPoint(uint32_t index, ErrorRef& error);
  // Why the point cannot be restored whole where the archive lies in volume files, one of them
  // read past a file missing in the middle: the first file that holds its header block or the
  // data of one of its entries, its own or an earlier point's, and that is missing, of another set
  // or cut, named. Empty where all of them can be read, and where the point's list of entries is
  // damaged, which reading it names. Asks for no file.
  ErrorRef PointVolumeProblem(uint32_t index);

  // Damage that the check finds in a stream is named with the volume file and the place in it,
  // the point that stored the stream, the entry whose data it holds where one does, and the
  // points that need it.
  std::unique_ptr<Activity> CreateVerifier(Progress* progress);
  // The clone ends by flushing `destination`.
  std::unique_ptr<Activity> CreateCloner(o_file& destination, PointSettings settings,
                                         const std::vector<uint32_t>& indexes,
                                         BackupCallback* callback, ErrorRef& error);
  // `selection` mirrors the point's tree and names what is restored; null restores everything.
  std::unique_ptr<Activity> CreateRestorer(uint32_t index, rio_dir& target, RestoreFlags flags,
                                           i_dir* selection, RestoreCallback* callback,
                                           ErrorRef& error);

 protected:
  // Throws.
  explicit Essence(ri_file& archive);
  void ThrowIfLocked() const;

  Depository depository_;

 private:
  // `damage`, found in the `length` bytes from `offset` (0: in the stream that begins there), said
  // as CreateVerifier tells.
  ErrorRef NameDamage(uint64_t offset, uint64_t length, const ErrorRef& damage);

  friend std::unique_ptr<Essence> OpenEssence(ri_file& archive, ErrorRef& error);

  bool locked_;
};

// Writes one point. The backup ends by flushing the archive; if it fails, an existing archive is
// as it was before.
class Creator {
 public:
  virtual ~Creator() = default;

  // The description of the point.
  void SetName(std::u16string name) { name_ = std::move(name); }
  void SetCompression(uint32_t compression) { settings_.compression = compression; }
  virtual std::unique_ptr<Activity> CreateBackup(i_dir& source, BackupOptions options,
                                                 BackupCallback* callback, ErrorRef& error) = 0;

 protected:
  explicit Creator(PointSettings settings) : settings_(std::move(settings)) {}
  PitRecord NewRecord(PointKind kind) const;

  PointSettings settings_;

 private:
  std::u16string name_;
};

// The new point gets the password that has unlocked the archive.
class Archiver : public Essence, public Creator {
 protected:
  Archiver(ri_file& archive, PointSettings settings)
      : Essence(archive), Creator(std::move(settings)) {}
};

std::unique_ptr<Creator> CreateCreator(o_file& archive, PointSettings settings);

// A file that does not end with a backup point gives kNoPoints.
std::unique_ptr<Essence> OpenEssence(ri_file& archive, ErrorRef& error);
// A differential point holds what changed since the first one, any other what changed since the
// last one.
std::unique_ptr<Archiver> OpenArchiver(rio_file& archive, PointSettings settings, PointKind kind,
                                       ErrorRef& error);

}  // namespace Archive
