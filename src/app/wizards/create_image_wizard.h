// The backup wizard as the main window's verb "create_image" opens it: the backup subwizard with
// its name, title, pictures and help, a welcome page and the summary whose Proceed runs the backup.
#pragma once

#include <cstdint>

#include "app/wizards/backup_subwizard.h"

class CvCreateImageWizard : public CvBackupSubwizard {
  UI_CLASS(CvCreateImageWizard);

 public:
  static constexpr int kWelcomePage = 1;
  static constexpr int kHelpWizard = 100009;
  // What the main window makes it with: no logon page.
  static constexpr uint32_t kShellOptions = SUBWIZARD_NO_LOGON_PAGE;

  explicit CvCreateImageWizard(UiWindow* owner, uint32_t options = kShellOptions);
  ~CvCreateImageWizard() override;
};
