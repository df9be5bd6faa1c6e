// The choice of a restored partition's file system within its family: ext2 or ext3, FAT16 or
// FAT32. One radio button per type, only the compatible ones shown, and the chosen type's
// description below. The control keeps the choice; the wizard reads it when its page is left and
// plans it itself, so nothing here writes the engine.
#pragma once

#include <array>
#include <cstdint>

#include "gui/widgets/line_frames.h"
#include "gui/wizard/page_subitems.h"
#include "imaging/volume/fs_type.h"

class UiRadioButton;
class UiText;

class CvResizeParamsFS : public UiVerticalFrame {
  UI_CLASS(CvResizeParamsFS);

 public:
  enum : UiMessageId { ID_TYPE = 62 };

  // The engine's desired_fs is the planned type and the first choice.
  CvResizeParamsFS(UiComposite* parent, UiObject* target, UiMessageId message, uint32_t options,
                   const UiRectangle& bounds = {}, const UiPadding& padding = {}, int h_spacing = 0,
                   int v_spacing = 0);

  resizer::FsType chosenFsType() const { return chosen_; }
  // Checks the button of `type` in place of the one checked.
  void choose(resizer::FsType type);
  UiRadioButton* button(resizer::FsType type) const { return buttons_[size_t(type)]; }
  UiText* description() const { return description_; }
  // Whether a restore may turn `planned` into `type`.
  static bool compatible(resizer::FsType planned, resizer::FsType type);

  // The choice does not follow the engine.
  void processPendingChanges(uint32_t /*mask*/) override {}

  UiResult onCmdType(const UiMessage& message);

 protected:
  CvResizeParamsFS() = default;

 private:
  std::array<UiRadioButton*, resizer::kFsTypeCount> buttons_{};
  UiText* description_ = nullptr;
  resizer::FsType chosen_ = resizer::FsType::kNone;
};

class CvWizardResizeParamsFS : public CvWizardBaseSubitem {
 public:
  explicit CvWizardResizeParamsFS(uint32_t options);

  void createControl(UiComposite* parent, UiObject* target, uint32_t selector) override;
  bool store(void* /*variable*/) override { return true; }
};
