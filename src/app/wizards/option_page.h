// What the option pages of the archive wizards share. A page is tied to its page record by its
// attach function, which gives the record the page's class and a user-data object holding the
// addresses of the wizard's fields; the page edits those fields in place at each click, so there is
// no apply step, and a page made again shows what was chosen last.
//
//   CvWizardOtherOptionsPage::attachToItem(record, &options);  // options outlives the wizard
#pragma once

#include <cstdint>
#include <tuple>

#include "framework/object/auto_ref.h"
#include "framework/object/ref_object.h"
#include "gui/wizard/page_record.h"
#include "gui/wizard/wizard_page.h"
#include "runtime/catalogue/text.h"

class UiCheckButton;
class UiComposite;
class UiVerticalFrame;

// The addresses that an option page borrows from its wizard; it owns none of them.
template <class... Fields>
class CvOptionPageData : public Processor::RefObject {
 public:
  explicit CvOptionPageData(Fields*... fields) : fields(fields...) {}
  const std::tuple<Fields*...> fields;
};

// Makes the record create the page from `page_class` with `data` as its only user data: a wizard
// builds all its option items from one record, so what an earlier page attached is replaced.
void cvAttachOptionPage(CvWizardPageRecord& record, const UiMetaClass& page_class,
                        Processor::AutoRef<Processor::RefObject> data);

// The ids of an option page's check boxes and radio buttons.
enum : UiMessageId {
  ID_OPTION_FIRST = 10000,
  ID_OPTION_SECOND = 10001,
  ID_OPTION_THIRD = 10002,
};

// The column of a sheet page: its introduction text, then the frame that the controls go in,
// which this answers.
UiVerticalFrame* cvBuildOptionFrame(const CvWizardPageSetup& setup, TextId introduction);
// A check box of that frame with the page as its target, entered in the wizard's help under the
// item number.
UiCheckButton* cvAddOptionCheck(CvWizardPage& page, UiComposite* frame, TextId label,
                                UiMessageId id, uint32_t item, TextId help);
// What an option's update handler sends the control that asked.
UiResult cvShowOptionCheck(const UiMessage& message, bool checked);
