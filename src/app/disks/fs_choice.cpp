/*
 * Lets the user choose a file system type among those that can stand in for the planned one. The
 * control makes one radio button per type, at the index of the type's number, and hides the
 * incompatible ones. Every choice, the first as well as a click, goes through choose, which keeps
 * the marks, the chosen type and the description in step. The wizard item at the end makes the
 * control when its page asks for it.
 */
#include "app/disks/fs_choice.h"

#include "engine/core/da_api.h"
#include "gui/editor/text.h"
#include "gui/toolkit/app.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/label.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/disk_sheets.h"

namespace {

using resizer::FsType;

// The place in kChoices is the type's number, so the rows must follow the order of FsType. A place
// with empty ids keeps the later ones from shifting.
struct Choice {
  TextId caption;
  TextId description;
};
// By type; HPFS is never offered.
constexpr std::array<Choice, resizer::kFsTypeCount> kChoices = {{
    {texts::kFsCaptionNone, texts::kFsAboutNone},
    {texts::kFsCaptionReiser4, texts::kFsAboutReiser4},
    {texts::kFsCaptionReiser, texts::kFsAboutReiser},
    {texts::kFsCaptionJfs, texts::kFsAboutJfs},
    {texts::kFsCaptionExt3, texts::kFsAboutExt3},
    {texts::kFsCaptionExt2, texts::kFsAboutExt2},
    {texts::kFsCaptionXfs, texts::kFsAboutXfs},
    {texts::kFsCaptionNtfs, texts::kFsAboutNtfs},
    {TextId{}, TextId{}},
    {texts::kFsCaptionFat16, texts::kFsAboutFat16},
    {texts::kFsCaptionFat32, texts::kFsAboutFat32},
    {texts::kFsCaptionSwap, texts::kFsAboutSwap},
}};

UiString TextOf(TextId id) { return id == TextId{} ? UiString() : UiString(id); }

constexpr uint32_t kInnerOptions = LAYOUT_FILL_X;
constexpr uint32_t kBoxOptions = 0x4C03;              // a line frame that fills
constexpr uint32_t kDescriptionOptions = 0x18318C00;  // read-only, wrapped, not selectable
constexpr UiPadding kButtonPadding = UiPadding::all(2);

}  // namespace

// The buttons report to this control, not to the outside target.
UI_DEFINE_CLASS(CvResizeParamsFS, UiVerticalFrame,
                on<&CvResizeParamsFS::onCmdType>(SEL_COMMAND, CvResizeParamsFS::ID_TYPE));

// Ext2 and ext3 can replace each other, and so can FAT16 and FAT32; the other listed types match
// only themselves. A planned ext3 thus shows two buttons, a planned NTFS one, and a type left to
// the default none.
bool CvResizeParamsFS::compatible(FsType planned, FsType type) {
  switch (planned) {
    case FsType::kExt2:
    case FsType::kExt3:
      return type == FsType::kExt2 || type == FsType::kExt3;
    case FsType::kFat16:
    case FsType::kFat32:
      return type == FsType::kFat16 || type == FsType::kFat32;
    case FsType::kNone:
    case FsType::kReiser:
    case FsType::kJfs:
    case FsType::kNtfs:
    case FsType::kLinuxSwap:
      return type == planned;
    default:
      return false;
  }
}

CvResizeParamsFS::CvResizeParamsFS(UiComposite* parent, UiObject* target, UiMessageId message,
                                   uint32_t options, const UiRectangle& bounds,
                                   const UiPadding& padding, int h_spacing, int v_spacing)
    : UiVerticalFrame(parent, options, bounds, padding, h_spacing, v_spacing) {
  target_ = target;
  message_ = message;
  const auto planned = da_api_get(DaId::desired_fs).As<FsType>();
  auto* inner = new UiVerticalFrame(this, kInnerOptions, {}, UiPadding{30, 20, 10, 10}, 4, 10);
  for (size_t type = 0; type < kChoices.size(); ++type) {
    auto* button = new UiRadioButton(inner, TextOf(kChoices[type].caption), this, ID_TYPE,
                                     ICON_BEFORE_TEXT, {}, kButtonPadding);
    // Hidden rather than left out, so that the button's index still equals its type.
    if (!compatible(planned, FsType(type))) button->hide();
    buttons_[type] = button;
  }
  auto* box = new UiGroupBox(this, UiString(texts::kDescription), kBoxOptions, {},
                             UiPadding{4, 0, 0, 0}, 4, 4);
  description_ = new UiText(box, this, ID_TYPE, kDescriptionOptions);
  description_->setBackColor(getApp()->getBaseColor());
  // A planned type beyond the table has no button to focus; choose then clears every mark and the
  // description.
  if (size_t(planned) < buttons_.size()) buttons_[size_t(planned)]->setFocus();
  choose(planned);
}

void CvResizeParamsFS::choose(FsType type) {
  for (size_t other = 0; other < buttons_.size(); ++other) {
    // Sets or clears every button, so that exactly the one of this type stays marked.
    buttons_[other]->setCheck(other == size_t(type));
  }
  chosen_ = type;
  description_->setText(size_t(type) < kChoices.size() ? TextOf(kChoices[size_t(type)].description)
                                                       : UiString());
}

UiResult CvResizeParamsFS::onCmdType(const UiMessage& message) {
  for (size_t type = 0; type < buttons_.size(); ++type) {
    // The sender tells which button it was. The description field shares the same id but is no
    // button, so a command from it changes nothing.
    if (message.sender == buttons_[type]) choose(FsType(type));
  }
  return 0;
}

CvWizardResizeParamsFS::CvWizardResizeParamsFS(uint32_t options)
    : CvWizardBaseSubitem(-1, {}, {}, options, nullptr) {}

void CvWizardResizeParamsFS::createControl(UiComposite* parent, UiObject* target,
                                           uint32_t selector) {
  // Passes on the target and selector given by the caller, with the options kept since
  // construction.
  control_ =
      new CvResizeParamsFS(parent, target, selector, control_options_, {}, UiPadding::all(4), 4, 4);
}
