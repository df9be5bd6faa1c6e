// The help document as an item browser: its items are the document's elements, each seen through
// its rule in the transformation sheet. The browser finds topics by id and by numeric context, and
// gives each topic its title, icons and page.
//
// Items keep the document and the sheet alive, so an item that a view, the history or a background
// listing still holds stays valid after the browser and the window have gone.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/browser/browser.h"
#include "gui/help/help_sheet.h"

class CvHelpTextView;

// The two documents that every item of one help shares.
struct HelpContent {
  std::shared_ptr<const CvXMLParser::tag> document;  // null when it could not be read
  std::shared_ptr<const HelpSheet> sheet;            // never null; empty when it could not be read
};

// Reads an XML document of the resources; null when it is missing or cannot be read.
std::unique_ptr<CvXMLParser::tag> loadHelpResource(std::string_view name);

// An item of a help browser.
class CvHelpBrowserItem : public CvBrowserItem {
  UI_CLASS(CvHelpBrowserItem);

 public:
  // Whether the element is a topic: an entry of the contents with a page of its own.
  virtual bool isTopic() const { return false; }
  virtual const CvXMLParser::tag* get() const = 0;
  // The element's rule in the sheet, or null.
  virtual const CvXMLParser::tag* get2() const = 0;
  virtual UiString getId() const = 0;

 protected:
  CvHelpBrowserItem() = default;
  CvHelpBrowserItem(const CvHelpBrowserItem& other) = default;
};

class CvHelpItem : public CvHelpBrowserItem {
  UI_CLASS(CvHelpItem);

 public:
  // Bits of the cache.
  static constexpr uint32_t kHasSubtopics = 0x1;
  static constexpr uint32_t kNoSubtopics = 0x2;
  static constexpr uint32_t kIsTopic = 0x4;
  static constexpr uint32_t kNoTopic = 0x8;

  CvHelpItem() = default;
  // The element belongs to content.document.
  CvHelpItem(const CvXMLParser::tag& element, HelpContent content);

  bool isTopic() const override;
  const CvXMLParser::tag* get() const override { return element_; }
  const CvXMLParser::tag* get2() const override { return rule_; }
  UiString getId() const override;
  const HelpContent& content() const { return content_; }

  // The same element; and "contains" for every element below this one.
  CvRelation relation(const CvBrowserItem& other) const override;
  std::unique_ptr<CvBrowserItem> clone() const override;
  // Whether the topic has sub-topics.
  bool isContainer() const override;
  // The document is in memory, so whether a topic has sub-topics is always known. A tree that
  // reads the item again takes its expand box from this answer.
  CvChildHint getChildHint() const override {
    return isContainer() ? CHILDREN_SOME : CHILDREN_NONE;
  }

 private:
  CvHelpItem(const CvHelpItem& other) = default;

  const CvXMLParser::tag* element_ = nullptr;
  const CvXMLParser::tag* rule_ = nullptr;
  HelpContent content_;
  // Items are made on the GUI thread and the tree's worker, and each is used by one of them.
  mutable uint32_t flags_ = 0;
};

class CvHelpBrowser : public CvBrowser {
  UI_CLASS(CvHelpBrowser);

 public:
  static constexpr char kDefaultDocument[] = "help.xml";
  static constexpr char kSheet[] = "help-text.xml";
  static constexpr char16_t kContextPrefix[] = u"ID:";

  // A null document: "help.xml" of the resources.
  CvHelpBrowser(UiApp* app, std::shared_ptr<const CvXMLParser::tag> document);
  ~CvHelpBrowser() override;

  const HelpContent& content() const { return content_; }
  const HelpSheet& sheet() const { return *content_.sheet; }
  CvHelpTextView* getTextView() const { return text_view_; }
  void setTextView(CvHelpTextView* view) { text_view_ = view; }

  UiIcon* getIcon(const CvBrowserItem& item, int size) override;
  UiIcon* getOpenIcon(const CvBrowserItem& item, int size) override;
  // The topic's title: the text of its title element; "Без имени" without one.
  UiString getText(const CvBrowserItem& item) override;
  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t flags) override;

  virtual std::unique_ptr<CvHelpItem> itemForElement(const CvXMLParser::tag& element);
  // The first item with that id among the children of the root and of every topic with
  // sub-topics, depth first in document order; null when there is none.
  virtual std::unique_ptr<CvHelpItem> findById(const UiString& id);
  // 0 is the root; any other number the element with the id "ID:" and the number.
  virtual std::unique_ptr<CvHelpItem> findByContext(uint32_t context);

  // The page of a topic, as markup.
  UiString pageOf(const CvHelpBrowserItem& item) const;

 private:
  HelpContent content_;
  CvHelpTextView* text_view_ = nullptr;
};
