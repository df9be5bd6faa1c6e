#include "gui/dialogs/dialog_hooks.h"

#include "framework/object/auto_ref.h"
#include "gui/application/application.h"
#include "gui/dialogs/error_dialog.h"
#include "gui/dialogs/help_popup.h"
#include "gui/dialogs/messenger.h"

void cvInstallDialogHooks() {
  uiSetCorvaneHooks({
      .show_error = [](UiCorvaneApp& app,
                       const Common::Error& error) { return CvErrorDialog::showModal(error, app); },
      .show_help_popup = [](UiCorvaneApp& app,
                            const HelpRequest& request) { return cvShowHelpPopup(app, request); },
      .make_messenger = [](UiCorvaneApp& app) -> Processor::AutoRef<Processor::Messenger> {
        return Processor::MakeRef<CvMessenger>(&app);
      },
  });
}
