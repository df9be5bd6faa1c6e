/*
 * Passes an activation from the operation to one routine that the whole process shares behind a
 * lock. The operation holds the password, question and answer in plain form and converts them at
 * its protected accessors, which also supply the texts for the routine. Execute only opens the
 * local computer; the activation itself runs in GetResult.
 */
#include "operations/backup/keepvault_activation.h"

#include <mutex>
#include <utility>

#include "framework/script/protected_string.h"
#include "framework/text/trace.h"
#include "operations/backup/keepvault_password.h"
#include "texts/backup.h"

namespace Stelvarin {
namespace {

constexpr int kTraceCategory = 100;

struct Routine {
  std::mutex lock;
  KeepvaultActivationRoutine call;
};

Routine& routine() {
  // Built at the first call, so the routine can be set during start-up without depending on the
  // order in which globals are constructed.
  static Routine held;
  return held;
}

// An empty text, or one that does not decode, gives the empty text.
String Decoded(const String& text) {
  String plain;
  return Processor::decode_protected_string(plain, text) ? plain : String();
}

String Protected(const String& text) {
  String encoded;
  return Processor::encode_protected_string(encoded, text) ? encoded : String();
}

}  // namespace

void SetActivateKeepvault(KeepvaultActivationRoutine call) {
  const std::lock_guard guard(routine().lock);
  routine().call = std::move(call);
}

bool ActivateKeepvault(const KeepvaultActivation& activation) {
  KeepvaultActivationRoutine call;
  {
    const std::lock_guard guard(routine().lock);
    // The routine is copied under the lock and called after it is released. Held during the call,
    // the lock would block other callers throughout and deadlock a routine that sets a new one.
    call = routine().call;
  }
  return call && call(activation);
}

}  // namespace Stelvarin

namespace DaProcessor {

using namespace Stelvarin;

bool ActivateKPVOperationImpl::Execute(Processor::Progress* /*progress*/) {
  return OpenLocalComputer();
}

String ActivateKPVOperationImpl::GetDescription() {
  // Changing the password wins when both flags are set.
  if (flags_ & kChangePassword) return String(texts::kChangeKeepvaultPassword);
  if (flags_ & kPrepareKeepvault) return String(texts::kPrepareKeepvault);
  return String(texts::kActivateDawnlift);
}

BatchResult ActivateKPVOperationImpl::GetResult(Processor::Progress* progress) {
  const bool boot = flags_ & kWriteBoot;
  Processor::trace_format(2, kTraceCategory, 124,
                          String(boot ? texts::kActivatingDawnlift : texts::kPreparingDawnlift));
  const KeepvaultActivation activation{
      .flags = flags_,
      .parent = progress,
      .messenger = messenger_,
      .file_name = (flags_ & kOem) ? String() : String(KeepvaultPasswordFileName),
      .source = GetSource(),
      .password = GetProtectedZonePassword(),
      .question = GetProtectedQuestion(),
      .answer = GetProtectedAnswer(),
  };
  const bool done = ActivateKeepvault(activation);
  // Cancelling is tested first, so a cancelled run reports that even if the routine succeeded.
  if (IsCancelled()) return BatchResult::kCancelled;
  if (done) {
    // kKeepMbr decides before the boot flag: 0x11 gives the text about adding to the loader, 0x01
    // the activated one and 0x08 the prepared one.
    const TextId text = (flags_ & kKeepMbr) ? texts::kDawnliftActivatedAddToLoader
                        : boot              ? texts::kDawnliftActivated
                                            : texts::kDawnliftPrepared;
    Processor::trace_format(2, kTraceCategory, 125, String(text));
    return BatchResult::kSucceeded;
  }
  Processor::trace_format(
      4, kTraceCategory, 126,
      String(boot ? texts::kDawnliftNotActivated : texts::kDawnliftNotPrepared));
  return BatchResult::kFailed;
}

void ActivateKPVOperationImpl::SetProtectedZonePassword(const String& password) {
  // The file's name is a marker and not a protected text, so it must skip decoding. The getter
  // makes the same test, which lets the marker survive a round trip.
  password_ = password == String(KeepvaultPasswordFileName) ? password : Decoded(password);
}

String ActivateKPVOperationImpl::GetProtectedZonePassword() {
  return password_ == String(KeepvaultPasswordFileName) ? password_ : Protected(password_);
}

void ActivateKPVOperationImpl::SetProtectedQuestion(const String& question) {
  question_ = Decoded(question);
}

String ActivateKPVOperationImpl::GetProtectedQuestion() { return Protected(question_); }

void ActivateKPVOperationImpl::SetProtectedAnswer(const String& answer) {
  answer_ = Decoded(answer);
}

String ActivateKPVOperationImpl::GetProtectedAnswer() { return Protected(answer_); }

}  // namespace DaProcessor

namespace Stelvarin {

AutoRef<ActivateKPVOperation> CreateActivateKPVOperation() {
  return Processor::MakeRef<DaProcessor::ActivateKPVOperationImpl>();
}

}  // namespace Stelvarin
