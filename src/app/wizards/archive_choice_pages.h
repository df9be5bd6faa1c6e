// The three pages by which a wizard that reads an archive chooses it: the archive file, the
// archive's password and the Keepvault's password. The check and restore wizards differ only in
// their texts and help topics.
//
//   cvAddArchiveChoicePages(*this, {.archive_title = ..., ...});
#pragma once

#include "app/wizards/archive_subwizard.h"

struct CvArchiveChoicePages {
  UiString archive_title;
  UiString archive_description;
  int archive_help = 0;
  UiString password_title;
  UiString password_description;
  int password_help = 0;
  int keepvault_page = 0;
  int keepvault_help = 0;
};

void cvAddArchiveChoicePages(CvArchiveSubwizardBase& wizard, const CvArchiveChoicePages& pages);
