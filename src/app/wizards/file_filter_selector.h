// The three choices of the exclusion page (hidden files, system files, files matching the masks)
// and the mask list under them. Each click flips its bit of the caller's flags at once.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/base/string.h"
#include "gui/widgets/packer.h"

class CvSVFilterMaskFrame;
class UiCheckButton;

class CvFileFilterSelector : public UiPacker {
  UI_CLASS(CvFileFilterSelector);

 public:
  enum : UiMessageId { ID_HIDDEN = 62, ID_SYSTEM = 63, ID_MASKS = 64 };
  // The forms of the selector.
  enum : uint32_t { kExclusionForm = 0 };

  CvFileFilterSelector(UiComposite* parent, uint32_t* flags, std::vector<UiString>* masks,
                       uint32_t form = kExclusionForm);

  UiCheckButton* hiddenBox() const { return hidden_; }
  UiCheckButton* systemBox() const { return system_; }
  UiCheckButton* masksBox() const { return masks_box_; }
  CvSVFilterMaskFrame* maskFrame() const { return mask_frame_; }

 protected:
  CvFileFilterSelector() = default;

 private:
  UiResult onCmdHidden(const UiMessage& message);
  UiResult onCmdSystem(const UiMessage& message);
  UiResult onCmdMasks(const UiMessage& message);
  // Flips the bit and shows the sender its new state; true when it is now set.
  bool flip(const UiMessage& message, uint32_t bit);

  uint32_t form_ = kExclusionForm;
  uint32_t* flags_ = nullptr;
  CvSVFilterMaskFrame* mask_frame_ = nullptr;
  UiCheckButton* hidden_ = nullptr;
  UiCheckButton* system_ = nullptr;
  UiCheckButton* masks_box_ = nullptr;
};
