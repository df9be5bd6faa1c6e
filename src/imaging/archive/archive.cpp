/*
 * Makes the jobs that back up, verify, clone and restore an archive, and guards its points with a
 * password. Backup into an existing archive, clone, restore and the point queries refuse while it
 * is locked, so a protected archive needs Unlock first. The functions that take an `error` do
 * their work inside ResultOr, which turns a thrown error into that value. Jobs are only prepared
 * here, though an added backup already reads its base at this stage; the work itself waits for
 * Run.
 */
#include "imaging/archive/archive.h"

#include "imaging/archive/backuper.h"
#include "imaging/archive/cloner.h"
#include "imaging/archive/errors.h"
#include "imaging/archive/kept_record.h"
#include "imaging/archive/reader.h"
#include "imaging/archive/restorer.h"
#include "imaging/archive/verifier.h"
#include "imaging/image/item_faults.h"
#include "imaging/media/media_request.h"
#include "texts/imaging_errors.h"

namespace Archive {

namespace {

class CreatorImpl final : public Creator {
 public:
  CreatorImpl(o_file& archive, PointSettings settings)
      : Creator(std::move(settings)), archive_(archive) {}

  std::unique_ptr<Activity> CreateBackup(i_dir& source, BackupOptions options,
                                         BackupCallback* callback, ErrorRef& error) override {
    // The first point of a new archive is full and has no base, so the index, the data start and
    // the earlier records that PlanPoint fills in are left at their defaults.
    return ResultOr(error, [&] {
      NewPoint point{.record = NewRecord(PointKind::kFull)};
      return std::make_unique<Backuper>(archive_, std::move(point), source, options, callback);
    });
  }

 private:
  o_file& archive_;
};

class ArchiverImpl final : public Archiver {
 public:
  ArchiverImpl(rio_file& archive, PointSettings settings, PointKind kind)
      : Archiver(archive, std::move(settings)), archive_(archive), kind_(kind) {}

  bool Unlock(std::u16string_view password) override {
    const bool accepted = Essence::Unlock(password);
    // NewRecord makes the new point's password check from settings_, so an accepted password has
    // to replace the one given there; a refused one leaves it alone.
    if (accepted) settings_.password = password;
    return accepted;
  }

  std::unique_ptr<Activity> CreateBackup(i_dir& source, BackupOptions options,
                                         BackupCallback* callback, ErrorRef& error) override {
    return ResultOr(error, [&] {
      return std::make_unique<Backuper>(archive_, PlanPoint(), source, options, callback);
    });
  }

 private:
  NewPoint PlanPoint() {
    ThrowIfLocked();
    // A second backup would overwrite the first, of which the depository knows nothing.
    if (SizeOfArchive(archive_) != depository_.size()) throw Common::Error(FileError::kBusy);

    const uint32_t count = depository_.Count();
    NewPoint point{.record = NewRecord(kind_), .appended_to = &archive_};
    point.record.index = count;
    point.record.data_start = depository_.size();
    // Indexes count from 0. With three points in the archive the new one gets index 3; a
    // differential builds on point 0, any other kind on point 2, the latest.
    const Pit& base = depository_.GetPoint(kind_ == PointKind::kDifferential ? 0 : count - 1);
    point.base = BaseTree::Read(archive_, base.record());
    point.base_kept = BaseKept(base);
    point.earlier = depository_.LoadedRecords();

    archive_.SeekSet(depository_.size());
    ThrowIfError(stream_take_error(archive_));
    backupmedia::PaddingRequest padding;
    archive_.QueryExtension(padding);
    // Padding moves only the place where writing begins; data_start stays at the old end. With a
    // size of 1000 and an answered count of 24 this is 1024, without an answer 1000.
    point.write_position = depository_.size() + (WasAnswered(archive_) ? padding.count : 0);
    return point;
  }

  // Without its base's record the new point could not say which of the files that it keeps
  // unchanged hold another's bytes or zeros: it is not made, and the record is named.
  KeptRecord BaseKept(const Pit& base) {
    try {
      return ReadKeptRecord(archive_, base.record());
    } catch (const Common::Error& error) {
      // Only damage is put in other words, naming the point by its number counted from 1; other
      // errors pass on unchanged.
      if (!error.Is(FileError::kDamaged)) throw;
      throw Common::Error(
          make_error_wtext(FileError::kDamaged,
                           resizer::Said(texts::kBaseKeptRecordDamaged, base.record().index + 1)));
    }
  }

  rio_file& archive_;
  const PointKind kind_;
};

}  // namespace

Essence::Essence(ri_file& archive)
    : depository_(archive), locked_(!depository_.CheckPassword({})) {}

// Each call replaces the earlier result: a wrong password locks an archive that was already
// unlocked.
bool Essence::Unlock(std::u16string_view password) {
  locked_ = !depository_.CheckPassword(password);
  return !locked_;
}

void Essence::ThrowIfLocked() const {
  if (locked_) throw Common::Error(FileError::kAccessDenied);
}

uint32_t Essence::GetPointCount(ErrorRef& error) const {
  return ResultOr(error, [&] {
    ThrowIfLocked();
    return depository_.Count();
  });
}

Pit* Essence::GetPoint(uint32_t index, ErrorRef& error) {
  return ResultOr(error, [&] {
    ThrowIfLocked();
    return &depository_.GetPoint(index);
  });
}

// Needs no Unlock and has no `error` to fill: if the records cannot be read, the list of starts
// stays empty and the verifier is made all the same.
std::unique_ptr<Activity> Essence::CreateVerifier(Progress* progress) {
  // Where the points begin, as far as their records can be read: the check in order finds the
  // rest itself.
  std::vector<uint64_t> starts;
  if (!ReturningErrors([&] { depository_.GetPoint(0); })) {
    for (const PitRecord& record : depository_.LoadedRecords()) {
      starts.push_back(record.data_start);
    }
  }
  return MakeVerifierOfPoints(depository_.archive(), progress, std::move(starts),
                              [this](uint64_t offset, uint64_t length, const ErrorRef& damage) {
                                // The verifier calls back into this object, which therefore has to
                                // outlive it.
                                return NameDamage(offset, length, damage);
                              });
}

std::unique_ptr<Activity> Essence::CreateCloner(o_file& destination, PointSettings settings,
                                                const std::vector<uint32_t>& indexes,
                                                BackupCallback* callback, ErrorRef& error) {
  return ResultOr(error, [&] {
    ThrowIfLocked();
    return std::make_unique<Cloner>(depository_, destination, settings, indexes, callback);
  });
}

std::unique_ptr<Activity> Essence::CreateRestorer(uint32_t index, rio_dir& target,
                                                  RestoreFlags flags, i_dir* selection,
                                                  RestoreCallback* callback, ErrorRef& error) {
  return ResultOr(error, [&] {
    ThrowIfLocked();
    return MakeRestorer(depository_.archive(), depository_.GetPoint(index), target, flags,
                        selection, callback);
  });
}

// Uses settings_ as they are at the call, so in an archiver a password given to Unlock counts only
// if that came before. Index and data start are left to the caller.
PitRecord Creator::NewRecord(PointKind kind) const {
  return {.kind = kind,
          .name = name_,
          .password_check = PasswordCheck(settings_.password),
          .compression = settings_.compression};
}

std::unique_ptr<Creator> CreateCreator(o_file& archive, PointSettings settings) {
  return std::make_unique<CreatorImpl>(archive, std::move(settings));
}

std::unique_ptr<Essence> OpenEssence(ri_file& archive, ErrorRef& error) {
  // The constructor already checks a password against the archive, so it runs inside the lambda
  // for its errors to reach `error`.
  return std::unique_ptr<Essence>(ResultOr(error, [&] { return new Essence(archive); }));
}

std::unique_ptr<Archiver> OpenArchiver(rio_file& archive, PointSettings settings, PointKind kind,
                                       ErrorRef& error) {
  return ResultOr(error, [&] { return std::make_unique<ArchiverImpl>(archive, settings, kind); });
}

}  // namespace Archive
