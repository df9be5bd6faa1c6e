// The wizard that checks an archive: the user picks the archive (and types its password when it
// has one), the summary says where it lies, and Proceed reads every chunk of it and compares its
// hash. The main window's verb "check_image" opens CvCheckImageWizard.
//
//   1      welcome
//   1001   the archive; one that does not open is refused here
//   2001   its password, only when it has one
//   3003   the Keepvault's password, only for the Keepvault with one
//   2001   after it, the password of the Keepvault's archives, when some have one of their own
//   10000  the summary
//
// The run ends with the closing message of its result. Every archive of a Keepvault is checked, or
// the check fails and its message names those that the password given did not open.
#pragma once

#include <cstdint>
#include <vector>

#include "app/wizards/archive_subwizard.h"
#include "operations/backup/check_archive.h"

class CvCheckSubwizard : public CvArchiveSubwizard<DaProcessor::CheckArchive> {
  UI_CLASS(CvCheckSubwizard);

 public:
  // The pages are numbered by the wizard from the first at start.
  static constexpr uint32_t kStartAtArchive = 0x1000;
  static constexpr int kWelcomePage = 1;
  static constexpr int kKeepvaultPasswordPage = 3003;
  // After the passwords of the Keepvault and its archives: on to the summary.
  static constexpr int kAfterKeepvaultPasswords = 3005;
  // The pages' help topics.
  static constexpr int kHelpWizard = 100500;
  static constexpr int kHelpArchivePage = 100501;
  static constexpr int kHelpPassword = 100020;

  CvCheckSubwizard(UiWindow* owner, uint32_t options,
                   Processor::AutoRef<Processor::Batch> batch = nullptr);
  ~CvCheckSubwizard() override;

  int nextPage(int index) override;
  int leavePage(int index) override;
  bool enterPage(int index) override;
  // On the archive password page with the Keepvault chosen, the password of its archives.
  bool checkPassword(const UiString& text) override;
  // The summary stays the wizard's own: the batch's description would not say where the archive
  // lies.
  using CvArchiveSubwizard::execute;
  bool execute() override;
  bool applySettings() override;
  UiString captionText(int result) override;
  int32_t completeRun() override;

  // A text of the wizard's own code.
  UiString& note() { return note_; }

 protected:
  Processor::AutoRef<DaProcessor::CheckArchive> createOperation() override;
  // The title, the pictures, the name and the help topic.
  void setLooks();
  // The welcome page, with the text that follows its greeting.
  void addWelcomePage(uint32_t flags, const UiString& closing);

 private:
  // The rich text of the summary: where the archive lies, as text.
  UiString summaryFor(const UiString& location);
  // The column, in units, that the location's line needs beyond its label; 0 where it fits.
  int locationColumn(const UiString& summary, const UiString& location);
  UiString locationText();

  UiString note_;
  // The words of the last run's failure when it was not the damage itself; empty otherwise.
  UiString failure_words_;
  // The two passwords that the Keepvault's pages share the password record for.
  UiString keepvault_password_;
  UiString archives_password_;
};

class CvCheckImageWizard : public CvCheckSubwizard {
  UI_CLASS(CvCheckImageWizard);

 public:
  // What the main window makes it with.
  static constexpr uint32_t kShellOptions = 0x400;

  CvCheckImageWizard(UiWindow* owner, uint32_t options = kShellOptions);
  ~CvCheckImageWizard() override;
};
