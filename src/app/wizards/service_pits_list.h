// The archives of the Keepvault by date, for the restore wizard: the disk archives and the file
// archives of the place on which the wizard's file browser stands, each under its creation date,
// with the details and disk map of the chosen one. An archive that cannot be read is not listed;
// one that cannot be opened for its map is listed with the map hidden.
#pragma once

#include <cstdint>

#include "app/wizards/pits_list_base.h"
#include "operations/backup/backup_place.h"

class CvFileBrowser;

class CvServicePitsList : public Stelvarin::CvPitsListBase {
  UI_CLASS(CvServicePitsList);

 public:
  // `place` null: the place of the provider's current item (a place item), else the Keepvault.
  CvServicePitsList(UiComposite* parent, CvFileBrowser* provider, UiObject* target,
                    UiMessageId message, uint32_t options, bool only_first_group,
                    Processor::AutoRef<DaProcessor::BackupPlace> place = {});

  UiString detailsText(const Point& point) override;
  DaProcessor::BackupPlace* place() const { return place_.get(); }
  // The text that archives with a password of their own are listed and opened with; read each
  // time the list is filled.
  void setPasswordSource(const UiString* password) { password_ = password; }
  // Lists the archives again when the password changed since they were listed.
  void rescan();

 protected:
  bool openPointArchive(const Point& point) override;
  void fillDiskPits(std::vector<Point>& points) override;
  void fillFilePits(std::vector<Point>& points) override;

 private:
  CvServicePitsList() = default;

  Processor::AutoRef<DaProcessor::BackupPlace> place_;
  Processor::String password() const;

  // The place's, kept open while the list lives.
  rio_dir* directory_ = nullptr;
  const UiString* password_ = nullptr;
  Processor::String scanned_with_;
};

class CvWizardServicePitsList : public Stelvarin::CvWizardPitsListBase {
 public:
  // The restore wizard passes the options 0xC00 (LAYOUT_FILL).
  // `password`, when given, is what the list's archives with a password are opened with.
  CvWizardServicePitsList(Uuid* value, CvFileBrowser* provider, uint32_t options,
                          bool only_first_group, const UiString* password = nullptr);

 protected:
  Stelvarin::CvPitsListBase* makeList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                                      UiMessageId message, uint32_t options,
                                      bool only_first_group) override;

 private:
  const UiString* password_;
};
