// The progress panel of a status bar: a bar and a caption in one row, which the application drives
// as it does its busy dialog. The status-bar variant stands in for the status line while it shows.
#pragma once

#include "gui/application/progress_base.h"
#include "gui/widgets/line_frames.h"

class CvProgressStatus : public UiHorizontalFrame, public CvProgressBase {
  UI_CLASS(CvProgressStatus);

 public:
  CvProgressStatus(UiComposite* parent, uint32_t options);

  void recalcHost() override { recalc(); }
  void createHost() override { create(); }
  void showHost() override { show(); }
  void hideHost() override { hide(); }
  bool isHostShown() const override { return shown(); }
  bool isHostEnabled() const override { return hasFlag(FLAG_ENABLED); }
  // The panel shows no icon.
  void setHostIcon(UiIcon* /*icon*/) override {}

 protected:
  CvProgressStatus() : CvProgressBase(nullptr, 0) {}
};

// Its parent is a UiStatusbar, whose status line it hides while it is shown.
class CvProgressStatusBar : public CvProgressStatus {
  UI_CLASS(CvProgressStatusBar);

 public:
  using CvProgressStatus::CvProgressStatus;

  void show() override;
  void hide() override;

 private:
  CvProgressStatusBar() = default;
};
