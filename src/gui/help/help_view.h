// The inside of the help window: the navigation tool bar above, the contents tree and the page
// side by side below, around one help browser and the processor of its buttons.
#pragma once

#include <memory>

#include "framework/object/auto_ref.h"
#include "gui/help/help_browser.h"
#include "gui/help/help_processor.h"
#include "gui/widgets/packer.h"

class CvExplorerButton;
class CvHelpContextTree;
class CvHelpTextView;
class UiTabBook;

class CvHelpView : public UiPacker {
  UI_CLASS(CvHelpView);

 public:
  // The web-link button's command, which does nothing here: there is no network.
  static constexpr UiMessageId ID_WEB_LINK = 62;

  CvHelpView(UiComposite* parent, std::shared_ptr<const CvXMLParser::tag> document,
             uint32_t options, const UiRectangle& bounds = {});
  ~CvHelpView() override;

  CvHelpBrowser& browser() const { return *browser_; }
  CvHelpProcessor& processor() const { return *processor_; }
  CvHelpContextTree* contents() const { return contents_; }
  CvHelpTextView* page() const { return page_; }
  UiTabBook* contentsBook() const { return book_; }

  // Selects the topic of the context; false when there is none.
  bool showContext(uint32_t context);

  UiResult onCmdWebLink() { return 1; }

 protected:
  CvHelpView() = default;

 private:
  void buildToolbar();

  Processor::AutoRef<CvHelpBrowser> browser_;
  std::unique_ptr<CvHelpProcessor> processor_;
  CvHelpContextTree* contents_ = nullptr;
  CvHelpTextView* page_ = nullptr;
  UiTabBook* book_ = nullptr;
  CvExplorerButton* hide_button_ = nullptr;
};
