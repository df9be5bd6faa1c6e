// One row of the colour legend of the disk map: the caption of a kind of region and a well with its
// colour. Picking a colour in the well changes the process-wide table of the disk browser at once,
// and every map and every other legend follows through the browser's change 0x100. The colours are
// never written back to the settings.
#pragma once

#include "app/disks/da_browser.h"
#include "gui/colors/color_well.h"
#include "gui/widgets/line_frames.h"

class CvDaColorControl : public UiHorizontalFrame {
  UI_CLASS(CvDaColorControl);

 public:
  enum : UiMessageId { ID_WELL = 62 };

  // `kind` is one of CvDaBrowser's colours.
  CvDaColorControl(UiComposite* parent, Processor::AutoRef<CvDaBrowser> owner, int kind,
                   uint32_t options = 0);

  void create() override;
  void destroy() override;
  void processPendingChanges(uint32_t bits) override;

  int kind() const { return kind_; }
  UiColorWell* well() const { return well_; }
  // The catalogue caption of a kind.
  static UiString caption(int kind);

 protected:
  CvDaColorControl() = default;

 private:
  UiResult onWell(const UiMessage& message);

  Processor::AutoRef<CvDaBrowser> owner_;
  int kind_ = CvDaBrowser::COLOR_PRIMARY;
  UiColorWell* well_ = nullptr;
  bool attached_ = false;
};
