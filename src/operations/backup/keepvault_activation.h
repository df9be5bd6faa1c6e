// The operation that finishes the setting-up of the Keepvault: it writes the Keepvault's password
// file and installs the recovery loader Dawnlift, or only changes the password, or only prepares
// Dawnlift. Its whole work is one call of the activation routine, which the program's start-up
// sets; the operation leaves nothing in the engine's plan.
//
//   const auto activation = MakeRef<DaProcessor::ActivateKPVOperationImpl>();
//   activation->SetFlags(kWriteBoot);
//   activation->SetZonePassword(password);
//   ...a batch runs it: Execute, GetResult (0, 1 failed, 2 cancelled), Finish...
#pragma once

#include <cstdint>
#include <functional>

#include "framework/batch/messenger.h"
#include "operations/commit/operation.h"

namespace Stelvarin {

using Processor::AutoRef;
using Processor::Iface;
using Processor::String;

// Bits of the flags; the activation script keeps each under the key beside it.
inline constexpr uint32_t kWriteBoot = 0x01;  // "write_boot": the loader starts at boot
inline constexpr uint32_t kForceCopy = 0x02;  // "force_copy": copy the loader files anyway
inline constexpr uint32_t kOem = 0x04;        // "oem": the maker's service partition
inline constexpr uint32_t kPrepareKeepvault = 0x08;
inline constexpr uint32_t kKeepMbr = 0x10;         // "keep_mbr": the boot record stays as it is
inline constexpr uint32_t kChangePassword = 0x20;  // "kpv_change_password": only the password

// What the activation routine is given. The three texts are in the protected form.
struct KeepvaultActivation {
  uint32_t flags = 0;
  Processor::Progress* parent = nullptr;
  // Where the routine shows its errors; null: they go to the trace.
  Processor::Messenger* messenger = nullptr;
  // The password file to write; empty writes none, and so does a password equal to it.
  String file_name;
  String source;
  String password;
  String question;
  String answer;
};

// True when it succeeded. Replaces what was set before; an empty routine makes every activation
// fail.
using KeepvaultActivationRoutine = std::function<bool(const KeepvaultActivation&)>;
void SetActivateKeepvault(KeepvaultActivationRoutine routine);
bool ActivateKeepvault(const KeepvaultActivation& activation);

class ActivateKPVOperation;

// A new operation: flags 0, no messenger and empty texts.
AutoRef<ActivateKPVOperation> CreateActivateKPVOperation();

class ActivateKPVOperation : public Iface<ActivateKPVOperation, 0xA9608D74, Processor::Operation> {
 public:
  virtual void SetFlags(uint32_t flags) = 0;
  virtual uint32_t GetFlags() = 0;
  // Not owned.
  virtual void SetMessenger(Processor::Messenger* messenger) = 0;
  virtual void SetSource(const String& source) = 0;
  virtual String GetSource() = 0;
  // The plain texts, stored as they are given.
  virtual void SetZonePassword(const String& password) = 0;
  virtual String GetZonePassword() = 0;
  virtual void SetQuestion(const String& question) = 0;
  virtual String GetQuestion() = 0;
  virtual void SetAnswer(const String& answer) = 0;
  virtual String GetAnswer() = 0;
  // The protected forms. The password file's name stands for the stored password and passes as it
  // is; a protected text that does not decode clears the field.
  virtual void SetProtectedZonePassword(const String& password) = 0;
  virtual String GetProtectedZonePassword() = 0;
  virtual void SetProtectedQuestion(const String& question) = 0;
  virtual String GetProtectedQuestion() = 0;
  virtual void SetProtectedAnswer(const String& answer) = 0;
  virtual String GetProtectedAnswer() = 0;
};

}  // namespace Stelvarin

namespace DaProcessor {

class ActivateKPVOperationImpl
    : public Processor::Implements<OperationImpl, Stelvarin::ActivateKPVOperation> {
 public:
  // Only makes the local computer current: nothing is planned.
  bool Execute(Processor::Progress* progress) override;
  BatchResult GetResult(Processor::Progress* progress) override;
  void Finish() override {}
  String GetDescription() override;
  uint32_t GetWeight() override { return 50; }

  void SetFlags(uint32_t flags) override { flags_ = flags; }
  uint32_t GetFlags() override { return flags_; }
  void SetMessenger(Processor::Messenger* messenger) override { messenger_ = messenger; }
  void SetSource(const String& source) override { source_ = source; }
  String GetSource() override { return source_; }
  void SetZonePassword(const String& password) override { password_ = password; }
  String GetZonePassword() override { return password_; }
  void SetQuestion(const String& question) override { question_ = question; }
  String GetQuestion() override { return question_; }
  void SetAnswer(const String& answer) override { answer_ = answer; }
  String GetAnswer() override { return answer_; }
  void SetProtectedZonePassword(const String& password) override;
  String GetProtectedZonePassword() override;
  void SetProtectedQuestion(const String& question) override;
  String GetProtectedQuestion() override;
  void SetProtectedAnswer(const String& answer) override;
  String GetProtectedAnswer() override;

 private:
  uint32_t flags_ = 0;
  Processor::Messenger* messenger_ = nullptr;
  String source_;
  String password_;
  String question_;
  String answer_;
};

}  // namespace DaProcessor
