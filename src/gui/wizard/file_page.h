// The wizard page on which the user chooses a file or folder with the file selector: the place of
// a new archive, the archive to restore or check, a source folder. The wizard's Next button is the
// selector's OK button, so Next is enabled only while the choice may be made, and the step goes on
// only when the selector accepts the choice. Product pages derive from it and override its hooks.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/auto_ref.h"
#include "framework/object/ref_object.h"
#include "gui/browser/file_selector.h"
#include "gui/wizard/wizard_page.h"

class CvFileBrowser;
class CvWizardFilePage;
struct CvWizardPageRecord;

// The selector of a file page: it asks the page what may be chosen and accepted.
class CvWizardFileSelector : public CvFileSelector {
  UI_CLASS(CvWizardFileSelector);

 public:
  CvWizardFileSelector(CvWizardFilePage* page, UiComposite* parent,
                       Processor::AutoRef<CvFileBrowser> browser, UiObject* target,
                       UiMessageId message, uint32_t selector_options, uint32_t options);

  CvWizardFilePage* page() const { return page_; }
  // The selector's own answers, for the page's defaults.
  bool baseIsChoosable(const CvBrowserItem& item) { return CvFileSelector::isChoosable(item); }
  bool baseAcceptItem(const CvBrowserItem& item) { return CvFileSelector::acceptItem(item); }
  std::unique_ptr<CvBrowserItem> baseCreateDefaultItem(std::unique_ptr<CvBrowserItem> item) {
    return CvFileSelector::createDefaultItem(std::move(item));
  }

  bool isChoosable(const CvBrowserItem& item) override;
  bool acceptItem(const CvBrowserItem& item) override;
  std::unique_ptr<CvBrowserItem> createDefaultItem(std::unique_ptr<CvBrowserItem> item) override;
  void processPendingChanges(uint32_t mask) override;

 protected:
  CvWizardFileSelector() = default;

 private:
  CvWizardFilePage* page_ = nullptr;
};

class CvWizardFilePage : public CvWizardPage {
  UI_CLASS(CvWizardFilePage);

 public:
  static constexpr uint32_t kDefaultOptions =
      SELECTOR_TOOLBAR | SELECTOR_MUST_EXIST | SELECTOR_TYPE_FILTER | SELECTOR_PREVIEW;

  // What the page record carries to the page.
  class UserData : public Processor::RefObject {
   public:
    UserData(Processor::AutoRef<CvFileBrowser> browser, uint32_t options)
        : browser(std::move(browser)), options(options) {}
    const Processor::AutoRef<CvFileBrowser> browser;
    const uint32_t options;
  };

  CvWizardFilePage() = default;

  // A record of the page class whose selector works on the browser (none: its own, over the
  // drive letters) with these options.
  static void initRecord(CvWizardPageRecord& record, Processor::AutoRef<CvFileBrowser> browser,
                         uint32_t selector_options,
                         const UiMetaClass* page_class = &CvWizardFilePage::metaClass);

  virtual void onSelectorUpdate(uint32_t /*flags*/) {}
  virtual CvWizardFileSelector* createSelector();
  virtual bool isChoosable(const CvBrowserItem& item);
  virtual bool acceptItem(const CvBrowserItem& item);
  virtual std::unique_ptr<CvBrowserItem> createDefaultItem(std::unique_ptr<CvBrowserItem> item);

  bool setup(const CvWizardPageSetup& setup) override;
  void release() override;
  bool onNext() override;
  void setUserData(const Processor::AutoRef<Processor::RefObject>& data) override;

  void enableFileName(bool enable);
  void setFileNameText(const UiString& text, bool select_all);
  std::unique_ptr<CvBrowserItem> makeUniqueItem(const UiString& base, const UiString& extension,
                                                std::unique_ptr<CvBrowserItem> item);

  CvWizardFileSelector* selector() const { return selector_; }
  const Processor::AutoRef<CvFileBrowser>& browser() const { return browser_; }
  uint32_t selectorOptions() const { return selector_options_; }

 private:
  Processor::AutoRef<CvFileBrowser> browser_;
  CvWizardFileSelector* selector_ = nullptr;
  uint32_t selector_options_ = kDefaultOptions;
};
