/*
 * Hands the wizard's exclusion flags and mask list to the selector shown on the page.
 * attachToItem() packs the two pointers into the record, setUserData() unpacks them and setup()
 * builds the selector on them, so the data must arrive before setup, and the caller's variables
 * must outlive the page.
 */
#include "app/wizards/filter_page.h"

#include "app/wizards/file_filter_selector.h"
#include "gui/widgets/packer.h"
#include "texts/option_pages.h"

namespace {

// At most this many masks are taken from the catalogue's list.
constexpr size_t kMostDefaultMasks = 50;

}  // namespace

UI_DEFINE_CLASS(CvSVFilterPage, CvWizardPage);

void CvSVFilterPage::attachToItem(CvWizardPageRecord& record, uint32_t* flags,
                                  std::vector<UiString>* masks, uint32_t mode) {
  record.kind = PAGE_KIND_CLASS;
  record.pageClass = &metaClass;
  record.userData = Processor::MakeRef<UserData>(flags, masks, mode);
}

std::vector<UiString> CvSVFilterPage::defaultMasks() {
  const std::u16string text(UiString(texts::kDefaultMasks).view());
  std::vector<UiString> masks;
  size_t pieces = 0;
  // Empty pieces are dropped but still count towards the limit: a, tab, tab, b gives two masks and
  // uses three of the 50. After the last piece, start passes the text's size, which ends the loop.
  for (size_t start = 0; start <= text.size() && pieces < kMostDefaultMasks; ++pieces) {
    size_t end = text.find(u'\t', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) masks.emplace_back(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
  }
  return masks;
}

void CvSVFilterPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<UserData*>(data.get())) {
    flags_ = user->flags;
    masks_ = user->masks;
    mode_ = user->mode;
  }
}

bool CvSVFilterPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup) || !flags_ || !masks_) return false;
  // The create-image wizard asks for the exclusion form, the only one there is.
  selector_ =
      new CvFileFilterSelector(setup.frame, flags_, masks_, CvFileFilterSelector::kExclusionForm);
  // The wizard's mode 5 lacks the bit 0x2, so its selector gets the padding.
  if (!(mode_ & kModeNarrow)) selector_->setPadding({10, 0, 8, 0});
  return true;
}
