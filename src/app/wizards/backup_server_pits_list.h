// The points of archives on a backup server. This machine reaches no server: the list's source is
// empty and no server archive opens, so it shows its header and nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "app/wizards/pits_list_base.h"

// A point as a server reports it.
struct ServerPitRecord {
  Processor::String computer_name;
  uint32_t archive_kind = 0;  // 0 disk archive, 1 file archive, any other: both groups
  DaProcessor::KeepvaultPoint point;
};

class CvBackupServerPitsList : public Stelvarin::CvPitsListBase {
  UI_CLASS(CvBackupServerPitsList);

 public:
  // The server is the data word of the provider's current item; 0 lists nothing.
  CvBackupServerPitsList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                         UiMessageId message, uint32_t options, bool only_first_group);

  // The computer's name, then the creation time, mode and description.
  UiString detailsText(const Point& point) override;
  intptr_t server() const { return server_; }

 protected:
  // The points that the server reports; none on this machine.
  virtual std::vector<ServerPitRecord> serverPoints(intptr_t server);

  bool openPointArchive(const Point& point) override;
  void fillDiskPits(std::vector<Point>& points) override;
  void fillFilePits(std::vector<Point>& points) override;
  bool selectsLastByDefault() const override { return false; }

  CvBackupServerPitsList() = default;

 private:
  intptr_t server_ = 0;
  bool only_first_group_ = false;
  std::vector<ServerPitRecord> records_;
};

class CvWizardBackupServerPitsList : public Stelvarin::CvWizardPitsListBase {
 public:
  CvWizardBackupServerPitsList(Uuid* value, CvBrowser* provider, uint32_t options,
                               bool only_first_group);

 protected:
  Stelvarin::CvPitsListBase* makeList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                                      UiMessageId message, uint32_t options,
                                      bool only_first_group) override;
};
