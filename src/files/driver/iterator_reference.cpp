/*
 * Wraps a driver's iterator object as a cursor whose queries record failures instead of throwing
 * them. CallIfOk guards the work: it refuses after an earlier error, and otherwise takes the
 * driver's mutex and runs the query. Ask builds on it for queries with a single result and gives a
 * fallback where the query did not succeed. Passing the last entry counts as an error too,
 * kEndOfFile, so a caller must look at the error to tell a fallback from an answer.
 */
#include "files/driver/references.h"

using IteratorReference = FileSystemDriver::IteratorReference;

IteratorReference::IteratorReference(FileSystemDriver& driver,
                                     std::unique_ptr<IteratorObject> object)
    : driver_(driver.shared_from_this()), object_(std::move(object)) {
  // Without an object there is no entry to stand on, so the cursor starts in the state that Next
  // leaves it in after the last entry.
  if (!object_) SetError(FileError::kEndOfFile);
}

IteratorReference::~IteratorReference() {
  MutexGuard guard(driver_->mutex());
  // Ended by hand, because members are destroyed after the guard has released the mutex, which the
  // object's destructor needs.
  object_.reset();
}

// Leads from an iterator that a caller passes in back to the driver's own object. Null, another
// kind of iterator, a failed or finished one and one of another driver are all refused with kOpen.
// The result lives no longer than the iterator, and no lock is taken here.
FileSystemDriver::IteratorObject& IteratorReference::ObjectOf(i_dir::iterator* at,
                                                              const FileSystemDriver& driver) {
  const auto* reference = dynamic_cast<IteratorReference*>(at);
  if (!reference || reference->failed() || !reference->object_ ||
      reference->driver_.get() != &driver) {
    throw Common::Error(FileError::kOpen);
  }
  return *reference->object_;
}

template <class Action>
void IteratorReference::CallIfOk(Action&& action) {
  if (failed()) return;
  if (!object_) return SetError(FileError::kEndOfFile);
  MutexGuard guard(driver_->mutex());
  RecordingErrors(*this, action);
}

template <class Result>
Result IteratorReference::Ask(Result (IteratorObject::*query)(), Result on_error) {
  Result result = std::move(on_error);
  // Assigned only once the query has returned, so one that throws leaves on_error in place.
  CallIfOk([&] { result = (*object_.*query)(); });
  return result;
}

void IteratorReference::Next() {
  CallIfOk([this] {
    if (!object_->TryNext()) SetError(FileError::kEndOfFile);
  });
}

std::unique_ptr<file_identifier> IteratorReference::GetIdentifier() {
  the_identifier id = Ask(&IteratorObject::GetIdentifier);
  return ok() ? std::make_unique<the_identifier>(std::move(id)) : nullptr;
}

std::u16string IteratorReference::GetName() { return Ask(&IteratorObject::GetName); }

std::u16string IteratorReference::GetShortName() { return Ask(&IteratorObject::GetShortName); }

uint64_t IteratorReference::GetSize() { return Ask(&IteratorObject::GetSize); }

uint64_t IteratorReference::GetAllocatedSize() { return Ask(&IteratorObject::GetAllocatedSize); }

EntryKind IteratorReference::GetKind() {
  EntryKind kind{};
  CallIfOk([&] {
    ErrorRef error;
    // TryGetKind hands its failure back in `error`; the kind found beside it is then dropped and
    // the zero value is returned.
    const EntryKind found = object_->TryGetKind(error);
    if (error) {
      SetError(std::move(error));
    } else {
      kind = found;
    }
  });
  return kind;
}

int64_t IteratorReference::GetWriteTime() { return Ask(&IteratorObject::GetWriteTime); }

int64_t IteratorReference::GetCreationTime() { return Ask(&IteratorObject::GetCreationTime); }

int64_t IteratorReference::GetAccessTime() { return Ask(&IteratorObject::GetAccessTime); }

uint32_t IteratorReference::GetAttributes() {
  return Ask(&IteratorObject::GetAttributes, kNoEntryValue);
}

uint32_t IteratorReference::GetMode() { return Ask(&IteratorObject::GetMode, kNoEntryValue); }

bool IteratorReference::IsHidden() { return Ask(&IteratorObject::IsHidden, true); }

// User 0 is root, so a failed query must not look like 0 and gives kNoEntryValue.
uint32_t IteratorReference::GetUser() { return Ask(&IteratorObject::GetUser, kNoEntryValue); }

uint32_t IteratorReference::GetGroup() { return Ask(&IteratorObject::GetGroup, kNoEntryValue); }

uint32_t IteratorReference::GetLinkCount() { return Ask(&IteratorObject::GetLinkCount, 1u); }

uint32_t IteratorReference::GetDeviceMajor() { return Ask(&IteratorObject::GetDeviceMajor); }

uint32_t IteratorReference::GetDeviceMinor() { return Ask(&IteratorObject::GetDeviceMinor); }

uint64_t IteratorReference::GetFileId() { return Ask(&IteratorObject::GetPosition); }

std::u16string IteratorReference::GetSymlinkTarget() {
  return Ask(&IteratorObject::GetSymlinkTarget);
}

void IteratorReference::GetDetails(EntryDetails& details, uint32_t parts) {
  CallIfOk([&] {
    // The identifier bit is masked out here and served below, where details.id is refilled if it
    // already holds a the_identifier, and replaced if it is null or of another type.
    object_->GetDetails(details, parts & ~EntryDetails::kIdentifier);
    if (parts & EntryDetails::kIdentifier) {
      // A walk asks for one entry's details after another's: the identifier keeps its room.
      if (auto* const own = dynamic_cast<the_identifier*>(details.id.get())) {
        object_->ReadIdentifier(*own);
      } else {
        details.id = std::make_unique<the_identifier>(object_->GetIdentifier());
      }
    }
  });
}

void IteratorReference::QueryExtension(FileRequest& request) {
  if (auto* security = request.As<GetSecurityRequest>()) {
    security->data = Ask(&IteratorObject::GetSecurityData);
  } else if (auto* notes = request.As<DataNotesRequest>()) {
    CallIfOk([&] { object_->AnswerDataNotes(*notes); });
  } else {
    // Other requests go to the base class without the mutex and whether or not the cursor has
    // failed.
    file_object::QueryExtension(request);
  }
}
