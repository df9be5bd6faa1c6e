// The entries of the option sheets of the create-image and restore wizards. A wizard fills one
// description and asks a factory for each entry it shows; each entry keeps its own copy, with the
// icons, titles, help topic, page class and user data of its page only.
//
//   CvOptionPageDescription description(app, browser, CvOptionPageDescription::kRestoreWizard);
//   view->addPropertyItem(makeRestoreSecurityItem(description, &keep_security));
//   view->addPropertyItem(makeRestoreOptionsItem(description, &restore_options));
#pragma once

#include <cstdint>
#include <functional>

#include "app/wizards/restore_additional_options.h"
#include "gui/wizard/property_subwizard.h"
#include "operations/backup/product.h"

class UiApp;
struct CvPasswordRecord;
struct ZazedadOzudedurSharesSettings;

struct CvOptionPageDescription : CvWizardPropertyRecord {
  // Which wizard the entries are for.
  enum : uint32_t { kBackupWizard = 1, kRestoreWizard = 2 };

  CvOptionPageDescription(UiApp* app, void* owner, uint32_t options);

  UiApp* app = nullptr;
  void* owner = nullptr;  // becomes the owner of every entry
  uint32_t options = 0;
};

// The attach function of a page that another part of the wizard defines, over its own fields.
using CvOptionPageAttach = std::function<void(CvWizardPageRecord& record)>;

// The create-image wizard's entries.
CvWizardPropertyItem* makeArchiveProtectionItem(CvOptionPageDescription& description,
                                                CvPasswordRecord* password,
                                                const UiMetaClass& page_class);
CvWizardPropertyItem* makeCompressionItem(CvOptionPageDescription& description,
                                          const CvOptionPageAttach& attach);
CvWizardPropertyItem* makeSplitItem(CvOptionPageDescription& description,
                                    const CvOptionPageAttach& attach);
CvWizardPropertyItem* makeBackupOptionsItem(CvOptionPageDescription& description,
                                            Stelvarin::BackupAdditionalOptions* options);

// The restore wizard's entries.
CvWizardPropertyItem* makeRestoreSecurityItem(CvOptionPageDescription& description,
                                              uint8_t* keep_security);
CvWizardPropertyItem* makeStorageDriversItem(CvOptionPageDescription& description,
                                             ZazedadOzudedurSharesSettings* settings);
CvWizardPropertyItem* makeRestoreOptionsItem(CvOptionPageDescription& description,
                                             Stelvarin::RestoreAdditionalOptions* options);
