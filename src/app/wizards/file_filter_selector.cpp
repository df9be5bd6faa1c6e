#include "app/wizards/file_filter_selector.h"

#include "app/wizards/filter_mask_frame.h"
#include "app/wizards/filter_page.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/shell.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "texts/option_pages.h"

namespace {

// The wizard's help items of the three boxes.
enum : int { HELP_HIDDEN = 10000, HELP_SYSTEM = 10001, HELP_MASKS = 10002 };

constexpr uint32_t kBoxOptions = UiMarkButton::kUsualOptions;
constexpr UiPadding kBoxPadding = UiPadding::all(2);

}  // namespace

UI_DEFINE_CLASS(CvFileFilterSelector, UiPacker,
                on<&CvFileFilterSelector::onCmdHidden>(SEL_COMMAND,
                                                       CvFileFilterSelector::ID_HIDDEN),
                on<&CvFileFilterSelector::onCmdSystem>(SEL_COMMAND,
                                                       CvFileFilterSelector::ID_SYSTEM),
                on<&CvFileFilterSelector::onCmdMasks>(SEL_COMMAND, CvFileFilterSelector::ID_MASKS));

CvFileFilterSelector::CvFileFilterSelector(UiComposite* parent, uint32_t* flags,
                                           std::vector<UiString>* masks, uint32_t form)
    : UiPacker(parent, LAYOUT_FILL, {}, {}, 0, 0), form_(form), flags_(flags) {
  auto* shell = dynamic_cast<UiShell*>(parent->getShell());
  auto* intro = new CvTextView(this, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X);
  intro->setMargins(2, 2, 0, 0);
  intro->setText(UiString(texts::kExclusionIntro));

  auto* column = new UiVerticalFrame(this, LAYOUT_FILL, {}, UiPadding::all(10), 8, 8);
  const auto box = [&](UiComposite* where, TextId label, UiMessageId id, int help_item,
                       TextId help) {
    auto* made = new UiCheckButton(where, UiString(label), this, id, kBoxOptions, {}, kBoxPadding);
    if (shell) shell->registerButton(help_item, made, help.number);
    return made;
  };
  hidden_ = box(column, texts::kExcludeHidden, ID_HIDDEN, HELP_HIDDEN, texts::kExcludeHiddenHelp);
  system_ = box(column, texts::kExcludeSystem, ID_SYSTEM, HELP_SYSTEM, texts::kExcludeSystemHelp);
  auto* masks_column = new UiVerticalFrame(column, LAYOUT_FILL, {}, {}, 4, 4);
  masks_box_ =
      box(masks_column, texts::kExcludeMasks, ID_MASKS, HELP_MASKS, texts::kExcludeMasksHelp);
  mask_frame_ = new CvSVFilterMaskFrame(masks_column, masks, LAYOUT_FILL);

  const uint32_t bits = flags_ ? *flags_ : 0;
  hidden_->setCheck(bool(bits & kExcludeHidden));
  system_->setCheck(bool(bits & kExcludeSystem));
  masks_box_->setCheck(bool(bits & kExcludeMasks));
  if (!(bits & kExcludeMasks)) mask_frame_->disable();
}

bool CvFileFilterSelector::flip(const UiMessage& message, uint32_t bit) {
  if (!flags_) return false;
  *flags_ ^= bit;
  const bool set = *flags_ & bit;
  if (message.sender) {
    message.sender->handle(this, uiSelector(SEL_COMMAND, set ? ID_CHECK : ID_UNCHECK), nullptr);
  }
  return set;
}

UiResult CvFileFilterSelector::onCmdHidden(const UiMessage& message) {
  flip(message, kExcludeHidden);
  return 1;
}

UiResult CvFileFilterSelector::onCmdSystem(const UiMessage& message) {
  flip(message, kExcludeSystem);
  return 1;
}

UiResult CvFileFilterSelector::onCmdMasks(const UiMessage& message) {
  if (flip(message, kExcludeMasks)) {
    mask_frame_->enable();
  } else {
    mask_frame_->disable();
  }
  return 1;
}
