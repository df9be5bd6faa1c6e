/*
 * Fills the line that tells the user how much room the chosen partitions make. setup adds the line
 * once the base page has built itself, and updateTotal recomputes the sum from the browser's tree
 * and ticks before it hands on to the base page. availableSpace keeps no state between calls, so
 * its sum is as current as the browser it is given.
 */
#include "app/wizards/manage_select_page.h"

#include <functional>

#include "gui/widgets/label.h"
#include "gui/widgets/line_frames.h"
#include "operations/model/regions.h"
#include "texts/keepvault_wizard.h"

UI_DEFINE_CLASS(CvManageSelectPage, CvWizardDaSelectPage);

namespace {

constexpr uint32_t kLabelOptions = 0x100000;

}  // namespace

CvManageSelectPage::~CvManageSelectPage() = default;

void CvManageSelectPage::describe(CvWizardPageRecord& record, CvDaBrowser* browser,
                                  const UiString& heading) {
  describeDaSelectPage(record, browser, heading, 0, 0);
  record.pageClass = &CvManageSelectPage::metaClass;
}

double CvManageSelectPage::availableSpace(CvDaBrowser& browser) {
  double total = 0;
  // A std::function, because the lambda calls itself by name. It holds walk by reference and must
  // not outlive this call.
  std::function<void(const CvBrowserItem&, int)> walk = [&](const CvBrowserItem& parent,
                                                            int depth) {
    // A computer, a disk, an extended partition: three levels are enough, and bound the walk.
    if (depth > 4) return;
    for (auto child = browser.createIterator(&parent); child && child->isValid(); child->next()) {
      const CvBrowserItem& item = *child->current();
      const auto holder = CvDaBrowser::holderOf(item);
      if (const auto partition = Processor::Query<DaProcessor::Partition>(holder)) {
        const double size = partition->GetSizeBytes();
        if (partition->IsKeepvault()) {
          total += size;
        } else if (browser.isMarked(CvBrowser::MARK_CHECKED, item)) {
          // A ticked partition of 100 GB with 60 GB free uses 40, keeps 40 * 1.1 = 44 and gives
          // 56. With 5 GB free it would keep 104.5, more than its size, so the test below leaves
          // it out instead of lowering the total.
          const double reserve = (size - partition->GetFreeBytes()) * kReserve;
          if (size > reserve) total += size - reserve;
        }
      } else if (const auto free = Processor::Query<DaProcessor::FreeSpace>(holder)) {
        total += free->GetSizeBytes();
      }
      if (item.isContainer()) walk(item, depth + 1);
    }
  };
  if (const CvBrowserItem* root = browser.getRoot()) walk(*root, 0);
  return total;
}

bool CvManageSelectPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardDaSelectPage::setup(setup)) return false;
  auto* row = new UiHorizontalFrame(mainFrame(), 0);
  new UiLabel(row, UiString(texts::kAvailableForKeepvault), nullptr, kLabelOptions, {},
              UiPadding::all(2));
  available_label_ = new UiLabel(row, UiString(), nullptr, kLabelOptions, {}, UiPadding::all(2));
  return true;
}

void CvManageSelectPage::updateTotal(const CvBrowserItem* item) {
  // The label is null until setup has made it.
  if (available_label_ && browser()) {
    available_label_->setText(UiString(DaProcessor::FormatSize(availableSpace(*browser()))));
    available_label_->recalc();
  }
  CvWizardDaSelectPage::updateTotal(item);
}
