// A browser over a model that is browsed through Processor::Browser: its items wrap the model's
// counted objects, its walks are the model's child iterators, and its texts are the objects'
// TextInterface texts.
//
//   class MyItem : public CvBrowserWrapItem<Model::Item> { ... };
//   class MyBrowser : public CvBrowserWrap<Model::Browser, MyItem> { ... };
//
// `Item` must be constructible from an AutoRef<Model> and give the model object back with
// object(). The model object's relation decides how two items stand to each other.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/object/auto_ref.h"
#include "framework/object/browser.h"
#include "gui/browser/browser.h"

// The one class record of the item template, "CvBrowserWrapItem<_BrowserItem>", whatever the
// model: the records of the items made from it name it as their base.
extern const UiMetaClass cvBrowserWrapItemClass;

// Texts that the wrap asks of the model for the browser's three text queries.
enum CvWrapText : int {
  WRAP_TEXT_NAME = 0,
  WRAP_TEXT_LABEL = 1,
  WRAP_TEXT_TYPE = 4,
};

template <class Model>
class CvBrowserWrapItem : public CvBrowserItem {
 public:
  using ModelRef = Processor::AutoRef<Model>;
  static constexpr const UiMetaClass& metaClass = cvBrowserWrapItemClass;

  explicit CvBrowserWrapItem(ModelRef object = {}) : object_(std::move(object)) {}
  CvBrowserWrapItem(const CvBrowserWrapItem& other)
      : CvBrowserItem(other), object_(other.object_), parent_(cvClone(other.parent_.get())) {}

  Model* object() const { return object_.get(); }
  void* getObject() const override { return object_.get(); }
  const UiMetaClass& getMetaClass() const override { return metaClass; }

  // The empty item encloses every item.
  CvRelation relation(const CvBrowserItem& other) const override {
    const auto* wrap = dynamic_cast<const CvBrowserWrapItem*>(&other);
    if (!wrap) return REL_UNRELATED;
    if (!object_) return wrap->object_ ? REL_CONTAINS : REL_SAME;
    if (!wrap->object_) return REL_UNRELATED;
    switch (object_->GetRelation(wrap->object_.get())) {
      case Processor::TreeRelation::kSame:
        return REL_SAME;
      case Processor::TreeRelation::kContainsOther:
        return REL_CONTAINS;
      case Processor::TreeRelation::kUnrelated:
        break;
    }
    return REL_UNRELATED;
  }

  // The object's text of that kind; false without one.
  bool text(int kind, Processor::String& out) const {
    const Processor::AutoRef<Processor::TextInterface> texts =
        Processor::Query<Processor::TextInterface>(object_.get());
    if (!texts) return false;
    return texts->GetText(kind, out, 0);
  }

  // The parent that an iterator or parentItem found; owned by the item.
  const CvBrowserItem* cachedParent() const { return parent_.get(); }
  void setCachedParent(std::unique_ptr<CvBrowserItem> parent) { parent_ = std::move(parent); }

 private:
  ModelRef object_;
  mutable std::unique_ptr<CvBrowserItem> parent_;
};

// The walk over the model's children of one item.
template <class ModelBrowser, class Item>
class CvBrowserWrapIterator : public CvBrowserIterator {
 public:
  CvBrowserWrapIterator(Processor::AutoRef<ModelBrowser> model, const CvBrowserItem& parent,
                        const CvBrowserProviders* providers)
      : CvBrowserIterator(parent, providers), model_(std::move(model)) {}

  bool first() override {
    if (!ensure()) startMounts();
    return true;
  }
  void next() override {
    if (walk_ && walk_->IsValid()) {
      walk_->Next();
      cached.reset();
      if (walk_->IsValid()) return;
    }
    CvBrowserIterator::next();
  }

 protected:
  bool ownValid() override { return ensure(); }
  void fetchCurrent() override {
    if (!walk_ || !walk_->IsValid()) return CvBrowserIterator::fetchCurrent();
    std::unique_ptr<Item> item = makeItem(walk_->GetCurrentItem());
    item->setKey(parent().getKey());
    item->setCachedParent(parent().clone());
    cached = std::move(item);
  }

  // The model's walk over the children of `parent`; null when it has none.
  virtual std::unique_ptr<Processor::Browser::Iterator> makeWalk(const Item& parent) {
    return model_ ? model_->CreateChildIterator(
                        Processor::Query<Processor::BrowserItem>(parent.object()).get())
                  : nullptr;
  }
  // The item for an object of the walk.
  virtual std::unique_ptr<Item> makeItem(Processor::AutoRef<Processor::BrowserItem> object) {
    return std::make_unique<Item>(Processor::Query<typename Item::ModelType>(object.get()));
  }
  ModelBrowser* model() const { return model_.get(); }

 private:
  // Makes the model's walk on first use; true while it has an item.
  bool ensure() {
    if (!started_) {
      started_ = true;
      if (const auto* wrap = dynamic_cast<const Item*>(&parent())) walk_ = makeWalk(*wrap);
    }
    return walk_ && walk_->IsValid();
  }

  Processor::AutoRef<ModelBrowser> model_;
  std::unique_ptr<Processor::Browser::Iterator> walk_;
  bool started_ = false;
};

template <class ModelBrowser, class Item>
class CvBrowserWrap : public CvBrowser {
 public:
  CvBrowserWrap(UiApp* app, Processor::AutoRef<ModelBrowser> model)
      : CvBrowser(app), model_(std::move(model)) {}

  ModelBrowser* model() const { return model_.get(); }

  std::unique_ptr<iterator> createOwnIterator(const CvBrowserItem& parent,
                                              const CvBrowserProviders* providers,
                                              uint32_t /*flags*/) override {
    if (!model_) return nullptr;
    return std::make_unique<CvBrowserWrapIterator<ModelBrowser, Item>>(model_, parent, providers);
  }
  bool mayHaveChildren(const CvBrowserItem& item) override {
    if (providerOf(item)) return CvBrowser::mayHaveChildren(item);
    return item.isContainer() && CvBrowser::mayHaveChildren(item);
  }
  UiString getText(const CvBrowserItem& item) override {
    if (providerOf(item)) return CvBrowser::getText(item);
    const auto* wrap = dynamic_cast<const Item*>(&item);
    return wrap ? textOf(item, WRAP_TEXT_NAME) : UiString();
  }
  UiString getLabel(const CvBrowserItem& item) override {
    if (providerOf(item)) return CvBrowser::getLabel(item);
    return textOf(item, WRAP_TEXT_LABEL);
  }
  UiString getTypeText(const CvBrowserItem& item) override {
    if (providerOf(item)) return CvBrowser::getTypeText(item);
    return textOf(item, WRAP_TEXT_TYPE);
  }

 protected:
  static UiString textOf(const CvBrowserItem& item, int kind) {
    const auto* wrap = dynamic_cast<const Item*>(&item);
    Processor::String text;
    if (!wrap || !wrap->text(kind, text)) return {};
    return UiString(text);
  }

 private:
  Processor::AutoRef<ModelBrowser> model_;
};
