// The entries of a disk's or a partition's property sheet: one numbered page each of the object
// that is current in the disk browser. Page 0 is the general page with the object's preview; the
// others are tables of label and value, or lines of text (property_pages.h says what they hold).
// Every page is read afresh when it is built, from a fresh copy of the object.
#pragma once

#include <cstdint>

#include "gui/wizard/property_item.h"
#include "operations/model/holder.h"

class CvDaBrowser;
class UiIcon;

class CvDaPropertyItem : public CvPropertyItem {
 public:
  CvDaPropertyItem(CvDaBrowser* owner, int32_t page);

  int32_t pageNumber() const { return page_; }
  CvDaBrowser* browser() const { return static_cast<CvDaBrowser*>(owner()); }

  UiString getTitle() override;
  UiIcon* getIcon() override;
  // The general page, for any object, without selecting it.
  void buildPage(UiComposite* parent) override;

  // The four pictures of the pages' tree, each of three stacked 16 pixel states.
  enum PageIcon { ICON_GENERAL, ICON_DETAILS, ICON_FILE_SYSTEM, ICON_ERRORS };
  static UiIcon* pageIcon(UiApp* app, PageIcon icon);

 protected:
  void buildGeneralPage(UiComposite* parent);
  // A copy of the browser's current object, read anew; null without one.
  Processor::AutoRef<DaProcessor::Holder> currentObject() const;
  // Shows what a page says: its rows in the property table, or its lines of text.
  void fill(UiComposite* parent, const struct CvDaPageContent& content);
  // While a worker has the engine, the page says that it is being worked out, and is built again
  // when the worker is done.
  bool waitsForEngine(UiComposite* parent);

 private:
  int32_t page_;
};

class CvDaDiskProperty : public CvDaPropertyItem {
 public:
  using CvDaPropertyItem::CvDaPropertyItem;
  UiString getTitle() override;
  UiIcon* getIcon() override;
  void buildPage(UiComposite* parent) override;
};

class CvDaParitionProperty : public CvDaPropertyItem {
 public:
  using CvDaPropertyItem::CvDaPropertyItem;
  UiString getTitle() override;
  UiIcon* getIcon() override;
  void buildPage(UiComposite* parent) override;
};
