// The create-image wizard's page on which the user says which files a file backup leaves out: all
// hidden ones, all system ones, and those matching a list of masks. Its selector writes the
// wizard's exclusion flags and mask list at each click.
//
//   uint32_t flags = kExcludeMasks;
//   std::vector<UiString> masks = CvSVFilterPage::defaultMasks();
//   CvSVFilterPage::attachToItem(record, &flags, &masks, CvSVFilterPage::kWizardMode);
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/ref_object.h"
#include "gui/base/string.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"

class CvFileFilterSelector;

// The bits of the exclusion flags; the others are left alone.
inline constexpr uint32_t kExcludeHidden = 0x1;
inline constexpr uint32_t kExcludeSystem = 0x2;
inline constexpr uint32_t kExcludeMasks = 0x4;

class CvSVFilterPage : public CvWizardPage {
  UI_CLASS(CvSVFilterPage);

 public:
  // The bits of the mode word.
  static constexpr uint32_t kModeNarrow = 0x2;   // no paddings around the selector
  static constexpr uint32_t kModeExclude = 0x4;  // the exclusion form
  // What the create-image wizard gives.
  static constexpr uint32_t kWizardMode = 5;

  class UserData : public Processor::RefObject {
   public:
    UserData(uint32_t* flags, std::vector<UiString>* masks, uint32_t mode)
        : flags(flags), masks(masks), mode(mode) {}
    uint32_t* const flags;
    std::vector<UiString>* const masks;
    const uint32_t mode;
  };

  CvSVFilterPage() = default;

  static void attachToItem(CvWizardPageRecord& record, uint32_t* flags,
                           std::vector<UiString>* masks, uint32_t mode);
  // The masks of a new wizard: the catalogue's list, cut at its tabs.
  static std::vector<UiString> defaultMasks();

  // Refuses a page without its fields.
  bool setup(const CvWizardPageSetup& setup) override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  CvFileFilterSelector* selector() const { return selector_; }

 private:
  uint32_t* flags_ = nullptr;
  std::vector<UiString>* masks_ = nullptr;
  uint32_t mode_ = 0;
  CvFileFilterSelector* selector_ = nullptr;
};
