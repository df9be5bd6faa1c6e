/*
 * Opens an archive made of volumes and hands it to the engine as a computer, asking the user about
 * volumes that fail on the way. open() builds the reader and tries it without a password; if that
 * is accepted the reader goes straight to the engine, otherwise it waits here for setPassword and
 * then openComputer. After the hand-over this class keeps just the computer's handle, which
 * close() uses to give the computer back.
 */
#include "app/shell/archive_opener.h"

#include <string>

#include "app/disks/da_app_commit.h"
#include "app/shell/quillon_app.h"
#include "engine/core/da_api.h"
#include "framework/text/error_format.h"
#include "framework/text/markup_literal.h"
#include "gui/application/variant_ptr.h"
#include "gui/dialogs/message_box.h"
#include "imaging/media/multi_file_reader.h"
#include "runtime/base/file_error.h"
#include "texts/backup.h"

ErrorRef QuillonArchiveCallBack::RequestVolume(uint32_t volume, const ErrorRef& reason) {
  // With no application there is nobody to ask, so the caller gets its own error back unchanged.
  if (!app_) return reason;
  // Unless the box is shown and answered, the volume is not there.
  ErrorRef answer = make_error(FileError::kCancelled);
  app_->callLocked([&] {
    answer = ask(volume, reason);
    return intptr_t(0);
  });
  return answer;
}

UiString QuillonArchiveCallBack::errorText(const ErrorRef& error) {
  // A null or empty text for the code falls back to the formatted error chain, so the box has
  // something to say.
  if (const char16_t* text = FileErrorText(error.Code()); text && *text) return UiString(text);
  return UiString(Processor::FormatErrorChain(error));
}

UiString QuillonArchiveCallBack::questionText(uint32_t volume, const ErrorRef& reason,
                                              uint32_t& style) {
  const UiString number = UiString::fromUtf8(std::to_string(volume));
  if (reason.Is(FileError::kNotFound)) {
    style = MessageBoxRequest::kInformation;
    return formatMessage(UiString(texts::kRetryWhenReady), VariantPtr(number));
  }
  style = MessageBoxRequest::kError;
  // What the error says may name files: it is shown as it stands, never read as markup.
  const UiString said = UiString(Processor::MarkupLiteral(errorText(reason).unicode()));
  // A busy volume gets the error's text alone; the advice with the volume's number is for the
  // remaining errors.
  if (reason.Is(FileError::kBusy)) return said;
  return said + UiString(u"<br/>") +
         formatMessage(UiString(texts::kBadMediumAdvice), VariantPtr(number));
}

ErrorRef QuillonArchiveCallBack::ask(uint32_t volume, const ErrorRef& reason) {
  UiWindow* owner = app_->getActiveWindow(true);
  CvPendingDialog* pending = app_->pendingDialog();
  // The pending dialog becomes the box's owner, and its timing stands still so that the user's
  // thinking time is not counted as work.
  if (pending) {
    pending->pauseTiming();
    owner = pending;
  }
  uint32_t style = 0;
  const UiString text = questionText(volume, reason, style);
  const intptr_t answer = MessageBoxRequest::show(
      owner, style, text, {}, MessageBoxRequest::kRetry | MessageBoxRequest::kCancel);
  // The answer is masked down to its button bits before the comparison. Any button but Retry
  // counts as a refusal.
  const bool retry = (answer & MessageBoxRequest::kButtonMask) == MessageBoxRequest::kRetry;
  if (!retry) app_->setUserCancelled();
  if (pending) pending->resumeTiming();
  app_->runWhileEvents();
  return retry ? ErrorRef() : make_error(FileError::kCancelled);
}

bool ImageArchiveOpener::open(i_dir& directory, std::u16string_view name) {
  close();
  ErrorRef error;
  auto file = backupmedia::MultiFileArchiveReader::Open(
      directory, name, std::make_unique<QuillonArchiveCallBack>(app_), error);
  if (!file) return false;
  // A true result means failure here, and a success that left no reader is treated the same way.
  if (CreateReader(std::move(file), reader_) || !reader_) {
    reader_.reset();
    return false;
  }
  if (reader_->SetPassword({})) return openComputer();
  needs_password_ = true;
  return true;
}

bool ImageArchiveOpener::setPassword(const UiString& password) {
  if (!reader_ || !needs_password_) return false;
  const std::string bytes = password.toUtf8();
  // A refused password leaves needs_password_ set, so the next try passes the check above. An
  // accepted one leaves the reader here until openComputer is called.
  if (!reader_->SetPassword(
          ConstByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))) {
    return false;
  }
  needs_password_ = false;
  return true;
}

bool ImageArchiveOpener::openComputer() {
  if (computer_) return true;
  if (!reader_) return false;
  da_api_set(DaId::open_archive, std::move(reader_));
  if (da_api_error() != DaError::kNone) return false;
  computer_ = da_api_get(DaId::computer).As<uint32_t>();
  return computer_ != 0;
}

void ImageArchiveOpener::close() {
  if (computer_) {
    // The handle is set as the engine's current computer first, because the close request itself
    // does not name one. Zeroing it afterwards lets open(), the destructor and a caller close
    // repeatedly.
    da_api_set(DaId::computer, computer_);
    da_api_set(DaId::close_computer, 0u);
    computer_ = 0;
  }
  reader_.reset();
  needs_password_ = false;
}
