// What all objects of the disk model share: loading on first use, and the interfaces of the views.
#pragma once

#include <optional>

#include "framework/object/appearance.h"
#include "operations/model/holder.h"

namespace DaProcessor {

using Processor::CompareTree;
using Processor::TreeRelation;

class HolderImpl : public Implements<Holder, BrowserItem, Processor::TextInterface,
                                     Processor::IconInterface, Processor::ColorInterface> {
 public:
  bool Select() override = 0;
  bool IsSelected() override = 0;
  // Read only when asked: the engine may give a writable disk a new signature to make the id.
  String GetStrId() override { return DaGetStrId(*this); }
  bool IsTypeInSet(const std::set<HolderType>& types) override {
    return types.contains(GetTypeCode());
  }
  bool IsKind1() override { return Loaded(kind_) == 1; }
  bool IsKind2() override { return Loaded(kind_) == 2; }
  bool IsKind3() override { return Loaded(kind_) == 3; }

  bool GetText(int column, String& text, uint32_t flags) final;
  int GetOverlayIcon() override { return kOverlayNone; }
  int GetColor() override { return kColorUnsupported; }

 protected:
  // Reads the values, with the object selected. Overriders call their base first.
  virtual void Load();
  virtual std::optional<String> GetColumnText(int column) = 0;

  void EnsureLoaded();
  // Every value that Load fills is read through this.
  template <class Value>
  const Value& Loaded(const Value& field) {
    EnsureLoaded();
    return field;
  }

 private:
  bool loaded_ = false;
  uint32_t kind_ = 0;
};

// Adds the interface `Face` to a model object. Whoever asks for it, or for any other interface with
// data, gets the values as of that moment.
template <class Face, class Base>
class HolderWith : public Implements<Face, Base> {
 public:
  using Implements<Face, Base>::Implements;

  Processor::InterfaceRef QueryInterface(Processor::InterfaceId id) override {
    if (auto item = DaProcessor::BrowserItem::QueryInterface(id)) return item;
    Processor::InterfaceRef answer = Implements<Face, Base>::QueryInterface(id);
    if (answer) this->EnsureLoaded();
    return answer;
  }
};

// The columns in which most objects show their name.
constexpr bool IsTitleColumn(int column) {
  return column == kColumnName || column == kColumnType || column == kColumnShortType ||
         column == kColumnLongType;
}

}  // namespace DaProcessor
