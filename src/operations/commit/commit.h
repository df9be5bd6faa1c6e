// The object under which the engine carries out its pending steps. As a callback it receives the
// engine's progress, questions and errors; as a commit it hands them to listeners and a messenger.
#pragma once

#include <cstdint>

#include "framework/batch/operation.h"
#include "operations/commit/callback.h"

namespace DaProcessor {

using Processor::BatchResult;

// What the user is told when a computer could not be opened.
struct ComputerErrorText {
  String title;
  String text;
  bool known = true;  // False when the code only got the general text.
};

class Commit : public Iface<Commit, 0xACF68464, Processor::Commit, Callback> {
 public:
  // Lists the pending steps for the progress reports, and begins a run. It writes no disk, unless
  // the next link of the chain is a commit that does: then that one runs instead.
  virtual BatchResult Run(bool backup_mode) = 0;
  virtual void EndCommit() = 0;

  // The code of the last error that stopped an engine command, or 0.
  virtual uint32_t GetError() = 0;
  virtual void SetError(uint32_t code) = 0;

  // Whether the current computer opened and has a supported disk; if not, the user is told why.
  // `code` is as `computer_error`; 0 reads that.
  virtual bool CheckComputer(uint32_t code, bool close_on_failure) = 0;
  virtual ComputerErrorText GetComputerErrorText(uint32_t code) = 0;
};

// A CommitImpl.
AutoRef<Commit> CreateCommit();

// What the user is told of a step of the engine that failed, or of the check of a partition that
// failed before the work went on over it, as the commit's trace says it.
String StepFailureText(const ErrorReport& report);

// What the user is shown of an error of an image or a file system; empty for no error.
String ErrorText(const ErrorRef& error);
// Whether ErrorText has a text of the catalogue for the error's code.
bool HasCatalogueText(const ErrorRef& error);

}  // namespace DaProcessor
