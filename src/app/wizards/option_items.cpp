#include "app/wizards/option_items.h"

#include "app/wizards/driver_sources_page.h"
#include "app/wizards/other_options_page.h"
#include "app/wizards/restore_other_options_page.h"
#include "app/wizards/restore_security_page.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/wizard/password_page.h"
#include "texts/driver_pages.h"
#include "texts/option_pages.h"

namespace {

// The small icon holds three stacked states; the large one is a single picture.
constexpr uint32_t kSmallIconOptions = IMAGE_THREE_STATES | IMAGE_OPAQUE;
constexpr uint32_t kLargeIconOptions = IMAGE_OPAQUE;
constexpr UiColor kIconBackground = 0xFF000000;

// The help topics of the entries.
enum : int {
  HELP_SPLITTING = 100014,
  HELP_COMPRESSION = 100015,
  HELP_BACKUP_OPTIONS = 100019,
  HELP_ARCHIVE_PROTECTION = 100020,
  HELP_FILE_SECURITY = 100191,
  HELP_RESTORE_OPTIONS = 100192,
  HELP_STORAGE_DRIVERS = 100208,
};

struct Category {
  const char16_t* icon;  // the base name of the two icons
  TextId title;
  int help;
};

constexpr Category kArchiveProtection{u"icon_property_password", texts::kItemArchiveProtection,
                                      HELP_ARCHIVE_PROTECTION};
constexpr Category kCompression{u"icon_property_compress", texts::kItemCompression,
                                HELP_COMPRESSION};
constexpr Category kSplitting{u"icon_property_split", texts::kItemSplitting, HELP_SPLITTING};
constexpr Category kBackupOptions{u"icon_property_additional", texts::kItemAdditional,
                                  HELP_BACKUP_OPTIONS};
constexpr Category kFileSecurity{u"icon_property_security", texts::kItemFileSecurity,
                                 HELP_FILE_SECURITY};
constexpr Category kStorageDrivers{u"icon_trestore_storage_location", texts::kStorageDrivers,
                                   HELP_STORAGE_DRIVERS};
constexpr Category kRestoreOptions{u"icon_property_additional", texts::kItemAdditional,
                                   HELP_RESTORE_OPTIONS};

UiIcon* loadIcon(UiApp* app, const Category& category, const char16_t* suffix, uint32_t options) {
  if (!app) return nullptr;
  const std::u16string name = std::u16string(category.icon) + suffix;
  return app->getIconByName(UiString(name), options, kIconBackground);
}

// Fills the shared description for one category, lets the page attach itself and makes the
// entry, which keeps its own copy of the description.
template <class Attach>
CvWizardPropertyItem* makeItem(CvOptionPageDescription& description, const Category& category,
                               Attach attach) {
  description.kind = PAGE_KIND_CLASS;
  description.treeIcon = loadIcon(description.app, category, u"_16.png", kSmallIconOptions);
  description.description = UiString();
  description.treeText = UiString(category.title);
  description.headerText = description.treeText;
  description.headerIcon = loadIcon(description.app, category, u"_32.png", kLargeIconOptions);
  description.helpContext = category.help;
  // What an earlier page attached is not this page's.
  description.userData = nullptr;
  description.pageClass = nullptr;
  attach(static_cast<CvWizardPageRecord&>(description));
  return new CvWizardPropertyItem(description, description.owner);
}

}  // namespace

CvOptionPageDescription::CvOptionPageDescription(UiApp* app, void* owner, uint32_t options)
    : app(app), owner(owner), options(options) {
  description = UiString();
}

CvWizardPropertyItem* makeArchiveProtectionItem(CvOptionPageDescription& description,
                                                CvPasswordRecord* password,
                                                const UiMetaClass& page_class) {
  return makeItem(description, kArchiveProtection, [&](CvWizardPageRecord& record) {
    CvPasswordPage::initRecord(record, password, PASSWORD_COMPACT, &page_class);
  });
}

CvWizardPropertyItem* makeCompressionItem(CvOptionPageDescription& description,
                                          const CvOptionPageAttach& attach) {
  return makeItem(description, kCompression, attach);
}

CvWizardPropertyItem* makeSplitItem(CvOptionPageDescription& description,
                                    const CvOptionPageAttach& attach) {
  return makeItem(description, kSplitting, attach);
}

CvWizardPropertyItem* makeBackupOptionsItem(CvOptionPageDescription& description,
                                            Stelvarin::BackupAdditionalOptions* options) {
  return makeItem(description, kBackupOptions, [&](CvWizardPageRecord& record) {
    CvWizardOtherOptionsPage::attachToItem(record, options);
  });
}

CvWizardPropertyItem* makeRestoreSecurityItem(CvOptionPageDescription& description,
                                              uint8_t* keep_security) {
  return makeItem(description, kFileSecurity, [&](CvWizardPageRecord& record) {
    CvRestoreSecurityPage::attachToItem(record, keep_security);
  });
}

CvWizardPropertyItem* makeStorageDriversItem(CvOptionPageDescription& description,
                                             ZazedadOzudedurSharesSettings* settings) {
  return makeItem(description, kStorageDrivers, [&](CvWizardPageRecord& record) {
    CvWizardZazedadOzudedurSharesPage::fillSharesDescription(record, settings);
  });
}

CvWizardPropertyItem* makeRestoreOptionsItem(CvOptionPageDescription& description,
                                             Stelvarin::RestoreAdditionalOptions* options) {
  return makeItem(description, kRestoreOptions, [&](CvWizardPageRecord& record) {
    CvWizardRestoreOtherOptionsPage::attachToItem(record, options);
  });
}
