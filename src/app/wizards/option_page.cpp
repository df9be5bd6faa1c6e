#include "app/wizards/option_page.h"

#include "gui/richtext/text_view.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"

namespace {

constexpr UiPadding kCheckPadding = UiPadding::all(2);

}  // namespace

void cvAttachOptionPage(CvWizardPageRecord& record, const UiMetaClass& page_class,
                        Processor::AutoRef<Processor::RefObject> data) {
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = &page_class;
  record.userData = std::move(data);
}

UiVerticalFrame* cvBuildOptionFrame(const CvWizardPageSetup& setup, TextId introduction) {
  if (auto* frame = dynamic_cast<UiPacker*>(setup.frame)) frame->setPadLeft(0);
  auto* column = new UiVerticalFrame(setup.frame, LAYOUT_FILL_X, {}, {}, 0, 0);
  auto* intro = new CvTextView(column, nullptr, 0, TEXTVIEW_BASE_COLOR | LAYOUT_FILL_X);
  intro->setText(UiString(introduction));
  return new UiVerticalFrame(column, LAYOUT_FILL_X, {}, UiPadding::all(4), 4, 4);
}

UiCheckButton* cvAddOptionCheck(CvWizardPage& page, UiComposite* frame, TextId label,
                                UiMessageId id, uint32_t item, TextId help) {
  auto* box = new UiCheckButton(frame, UiString(label), &page, id, UiMarkButton::kUsualOptions, {},
                                kCheckPadding);
  page.registerHelp(item, box, UiString(help));
  return box;
}

UiResult cvShowOptionCheck(const UiMessage& message, bool checked) {
  if (message.sender) {
    message.sender->handle(nullptr, uiSelector(SEL_COMMAND, checked ? ID_CHECK : ID_UNCHECK),
                           nullptr);
  }
  return 1;
}
