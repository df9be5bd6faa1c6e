/*
 * Gives the backup subwizard its name, title, help topic and pictures, then adds its own pages
 * while it is being constructed. The steps of the backup come from the base class, and nothing
 * here overrides them. The same options word goes to the base and decides here whether there is a
 * welcome page.
 */
#include "app/wizards/create_image_wizard.h"

#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/page_items.h"
#include "gui/wizard/page_subitems.h"
#include "texts/backup_wizard.h"
#include "texts/check_wizard.h"

UI_DEFINE_CLASS(CvCreateImageWizard, CvBackupSubwizard);

namespace {

constexpr uint32_t kWelcomeFlags = PAGE_VERTICAL | PAGE_WELCOME | PAGE_KEEP;
constexpr uint32_t kGreetingOptions = 0x100C00;
constexpr uint32_t kClosingRowOptions = LAYOUT_FILL_X;
constexpr uint32_t kClosingTextOptions = 0x100400;
// The pictures are read by name; their clear pixels are black.
constexpr uint32_t kPictureOptions = IMAGE_ALPHA | IMAGE_OPAQUE;
constexpr UiColor kTransparent = UiColor(0xFF000000);

}  // namespace

CvCreateImageWizard::CvCreateImageWizard(UiWindow* owner, uint32_t options)
    : CvBackupSubwizard(owner, options) {
  setName(u"CreateImageWizard");
  setTitle(UiString(texts::kBackupWizardTitle));
  setHelpTopic(kHelpWizard);
  UiApp* app = getApp();
  setHeaderImage(app->getIconByName(u"banner_backup.png", kPictureOptions, kTransparent));
  setSideImage(app->getIconByName(u"image_backup.png", kPictureOptions, kTransparent));
  setSideImage2(app->getIconByName(u"corvane.png", kPictureOptions, kTransparent));
  // With SUBWIZARD_NOT_STANDALONE set the welcome page is left out, while the summary page below
  // is added in either case.
  if (!(options & SUBWIZARD_NOT_STANDALONE)) {
    CvWizardPageRecord welcome;
    welcome.id = kWelcomePage;
    welcome.flags = kWelcomeFlags;
    welcome.helpContext = kHelpWizard;
    auto* greeting = new CvWizardVerticalItem(nullptr, nullptr, UiString());
    greeting->addSubitem(
        new CvWizardTextView(UiString(texts::kBackupWizardWelcome), kGreetingOptions));
    // The row hangs below the greeting through its parent argument, so handing over the greeting
    // alone as the root item brings both texts to the page.
    auto* row = new CvWizardHorizontalItem(greeting, nullptr, UiString());
    row->setOptions(kClosingRowOptions);
    row->addSubitem(
        new CvWizardTextView(UiString(texts::kPressNextToContinue), kClosingTextOptions));
    welcome.rootItem = greeting;
    addPage(welcome);
  }
  addSummaryPage(UiString(texts::kBackupSummaryTitle), false);
}

CvCreateImageWizard::~CvCreateImageWizard() = default;
