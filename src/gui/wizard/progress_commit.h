// Shows a commit of pending operations in a modal progress dialog for as long as it runs. The
// commit reports on its worker; opening and closing the dialog run on the GUI thread under the
// display lock, and the dialog's setters take that lock themselves. The dialog is modal without a
// loop of its own: the application's main loop goes on while it is shown.
#pragma once

#include <functional>

#include "framework/batch/commit.h"
#include "framework/object/interface.h"
#include "gui/dialogs/pending_dialog.h"

class UiApp;

// Asked on the GUI thread when the user has confirmed Cancel: empty lets the commit be cancelled;
// a text says why the run goes on instead, as one that can no longer be stopped.
using CvCancelGate = std::function<UiString()>;

class CvProgressCommitDialog : public CvPendingDialog {
  UI_CLASS(CvProgressCommitDialog);

 public:
  CvProgressCommitDialog(UiApp* app, Processor::AutoRef<Processor::Commit> commit,
                         CvCancelGate gate = {});
  ~CvProgressCommitDialog() override;
  // The user confirmed Cancel: the commit is told, unless the gate keeps the run going, which the
  // dialog then says in place of its description, with Cancel taken away.
  void cancelConfirmed() override;

 protected:
  CvProgressCommitDialog() = default;

 private:
  Processor::AutoRef<Processor::Commit> commit_;
  CvCancelGate gate_;
};

class CvProgressCommit : public Processor::Implements<Processor::ProgressHandler> {
 public:
  CvProgressCommit(UiApp* app, Processor::AutoRef<Processor::Commit> commit);
  ~CvProgressCommit() override;

  void Update(const Processor::ProgressState& state) override;
  // From the committing worker.
  virtual void begin();
  virtual void end();
  // On the GUI thread.
  virtual void openDialog();
  virtual void closeDialog();

  CvProgressCommitDialog* dialog() const { return dialog_; }
  // For the dialog opened next.
  void setCancelGate(CvCancelGate gate) { gate_ = std::move(gate); }

 private:
  UiApp* app_;
  CvProgressCommitDialog* dialog_ = nullptr;
  Processor::AutoRef<Processor::Commit> commit_;
  CvCancelGate gate_;
};
