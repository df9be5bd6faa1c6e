// The three pages by which a wizard that reads an archive chooses it: the archive file, the
// archive's password and the Keepvault's password. The check and restore wizards differ only in
// their texts and help topics.
//
//   cvAddArchiveChoicePages(*this, {.archive_title = ..., ...});
//   if (getCurrent() == kArchivePage && !cvAcceptChosenArchive(*this)) return 0;  // leavePage
#pragma once

#include "app/wizards/archive_subwizard.h"

// The decisions around those pages that the check and restore wizards take: after the archive
// page, the archive's password page or its place (kSkipArchivePassword); after the logon, the
// Keepvault's password page (3003) or its place (kSkipKeepvaultPassword), where each goes on to
// the point in time or to the archives' password.
inline constexpr int kAfterArchive = 2000;
inline constexpr int kSkipArchivePassword = 2002;
inline constexpr int kSkipKeepvaultPassword = 3004;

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

// Leaving the archive page: a file must open as an archive, and the Keepvault must be reachable
// and hold archives. False, after the message, when the choice cannot be taken.
bool cvAcceptChosenArchive(CvArchiveSubwizardBase& wizard);
