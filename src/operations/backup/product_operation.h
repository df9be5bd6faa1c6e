// What the product's operations add to those of DaProcessor: they talk to the user. Without a
// messenger every question counts as cancelled; in quiet mode none is asked, and the work fails
// with an error whose cause is the question.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "framework/batch/messenger.h"
#include "operations/backup/archive_operation.h"

namespace Stelvarin {

using Processor::AutoRef;
using Processor::Iface;
using Processor::MessageFlags;
using Processor::MessageRequest;
using Processor::String;

inline constexpr uint32_t kQuietModeError = make_error_code(1, 1009);

// The codes of the messages that are not about one error.
enum class ArchiveMessage : uint32_t {
  kInsertFirstMedium = make_error_code(100, 0x03),
  kInsertNextMedium = make_error_code(100, 0x04),
  kReplaceUnusableArchive = make_error_code(100, 0x6C),
  kInsertLastVolume = make_error_code(100, 0x70),
  kKeepvaultFull = make_error_code(100, 0x71),
  // A file system cannot be read; kOk images its partition sector by sector.
  kSectorBySector = make_error_code(100, 0x72),
};

// This edition restores no applications, and says so.
std::unique_ptr<DaProcessor::RestorerResolver> CreateRefusingResolver();

// `text` without the sentences that tell how to go on in the window, which a script cannot: the
// buttons to press ("Нажмите "Повторить", …") or the medium to insert ("Вставьте диск, …"), nor
// any that follows them; empty where that is all.
String WithoutWindowAdvice(const String& text);

// `text` with the words that speak of what the window shows, a file or partitions selected there or
// a name to choose in it, put as a script has them.
String InScriptWords(const String& text);

class SvImageArchive : public Iface<SvImageArchive, 0x8E33AD74, DaProcessor::ImageArchive> {};

class ArchiveOperation
    : public Processor::Implements<DaProcessor::ArchiveOperation, SvImageArchive> {
 public:
  String GetLocationText() override;
  ErrorRef OnReadVolume(uint32_t volume, const ErrorRef& error) override;
  ErrorRef OnWriteVolume(uint32_t volume, const ErrorRef& error) override;

  bool IsRemovableMedia() const { return IsKind129Or130() || IsRemovableDisk() || IsKind135(); }
  bool IsQuiet() { return GetMessageMode() == DaProcessor::MessageMode::kQuiet; }
  // kNone without a messenger.
  virtual MessageFlags AskUser(const MessageRequest& request);
  // Whether what the work fails to write is the archive; otherwise it is a disk of the machine.
  virtual bool WritesArchive() { return true; }
  // Whether a callback after the operation's own tells the user of each failed step in words of
  // its own: the operation's callback then asks its questions only and traces the rest.
  virtual bool CallerTellsFailures() { return false; }
  // Whether the operation names the archive and what is damaged in it once it ends, so that a
  // failed step of its check need not be told.
  virtual bool TellsArchiveDamage() { return false; }
  // The user has declined to make a failed write of a disk again, so the failure that reaches the
  // writing side next has been asked about already.
  void NoteDeclinedWrite() { declined_write_ = true; }
  // Where the user answered Cancel as the last run asked for a medium: the volumes that it wrote
  // onto the media taken out of the drive before, which make no archive of their own. The volume
  // on the medium still in the drive is taken back. Nothing where the run ended otherwise.
  std::optional<uint32_t> VolumesLeftByCancel() const { return volumes_left_by_cancel_; }

 protected:
  void SetMessenger(const AutoRef<Processor::Messenger>& messenger) { messenger_ = messenger; }
  // Does the work with a BackupCallback in front of the commit.
  bool RunWithCallback(DaProcessor::Commit& commit, const std::function<bool()>& work);
  // Lets the user insert the right medium when the archive does not open.
  ErrorRef OnReadError(const ErrorRef& error);

 private:
  // The go-on answer gives no error.
  ErrorRef Confirm(const MessageRequest& request, MessageFlags go_on);
  MessageRequest NewMediumRequest(uint32_t volume, uint32_t previous) const;
  // The volumes written before the request for `volume`'s medium, the last of them on the medium
  // still in the drive.
  uint32_t VolumesWritten(uint32_t volume, uint32_t previous) const;
  MessageRequest WriteErrorRequest(uint32_t volume, const ErrorRef& error) const;

  Processor::MemberRef<Processor::Messenger> messenger_{this};
  // Of the last request on the writing side.
  uint32_t last_volume_ = 0;
  bool declined_write_ = false;
  std::optional<uint32_t> volumes_left_by_cancel_;
};

}  // namespace Stelvarin
