// The points in time of the one archive that a restore or check wizard opened, for choosing one:
// each under its creation time, with its mode and description and the map of its disks. A file
// archive has no map to show. Given no archive, the list holds the points of the image whose
// computer the engine has open, without a map.
//
//   new CvWizardPitsList(&wizard->pointInTime(), fileBrowser, archive, LAYOUT_FILL);
#pragma once

#include <utility>
#include <vector>

#include "app/wizards/pits_list_base.h"
#include "operations/backup/image_archive.h"

// A point's time as the lists show it: date and time, medium style, in the user's locale.
UiString formatPitTime(uint32_t seconds);

class CvPitsList : public Stelvarin::CvPitsListBase {
  UI_CLASS(CvPitsList);

 public:
  // `place`'s current item gives the header: the archive file.
  CvPitsList(UiComposite* parent, CvBrowser* place,
             Processor::AutoRef<DaProcessor::ImageArchive> archive, UiObject* target,
             UiMessageId message, uint32_t options);

  // Before the point's details, why it cannot be restored, where it cannot.
  UiString detailsText(const Point& point) override;
  // Why the point with that identifier cannot be restored: a volume file that it needs is
  // missing, of another set or cut, named as the listing names it. Empty where it can be, and for
  // removable media, whose volumes are asked for as they are needed.
  UiString unrestorableReason(const Uuid& id) const;
  // The identifier of the selected point, all zero with none; false with none.
  bool getSelectedPit(Uuid& out) const;
  DaProcessor::ImageArchive* archive() const { return archive_.get(); }

 protected:
  bool openPointArchive(const Point& point) override;
  void fillDiskPits(std::vector<Point>& points) override;
  void fillFilePits(std::vector<Point>& points) override;
  // The newest point left is not the latest where later ones could not be read: then the user
  // chooses.
  bool selectsLastByDefault() const override { return !later_points_lost_; }
  // A point that cannot be restored says so in its row.
  UiString rowText(const Point& point) override;

 private:
  CvPitsList() = default;
  void fillPits(std::vector<Point>& points, bool files);
  bool isFileArchive() const;

  Processor::AutoRef<DaProcessor::ImageArchive> archive_;
  bool later_points_lost_ = false;
  std::vector<std::pair<Uuid, UiString>> unrestorable_;
};

class CvWizardPitsList : public Stelvarin::CvWizardPitsListBase {
 public:
  CvWizardPitsList(Uuid* value, CvBrowser* place,
                   Processor::AutoRef<DaProcessor::ImageArchive> archive, uint32_t options);

 protected:
  Stelvarin::CvPitsListBase* makeList(UiComposite* parent, CvBrowser* provider, UiObject* target,
                                      UiMessageId message, uint32_t options,
                                      bool only_first_group) override;

 private:
  Processor::AutoRef<DaProcessor::ImageArchive> archive_;
};
