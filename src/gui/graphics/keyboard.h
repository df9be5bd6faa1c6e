// The keyboard as the event wait and the toolkit see it: keys, modifiers and a list of layouts.
#pragma once

#include <list>
#include <string_view>

#include "gui/graphics/event.h"
#include "gui/graphics/key_layout.h"

// Used only by the thread that holds the display lock.
class GrKeyboard {
 public:
  virtual ~GrKeyboard() = default;

  virtual bool keyPending() const = 0;
  // An event with the key code 0 when what was pending turns out to be no key.
  virtual GrInputEvent readKey() = 0;
  // GrModifier bits.
  virtual uint32_t getModifiers() const = 0;
  // The code of the key that types `character`; 0 when no layout has it.
  virtual uint32_t keyForChar(char32_t character) const = 0;

  // The first layout added becomes the current one.
  void addLayout(GrKeyLayout layout);
  void removeLayout(const GrKeyLayout& layout);
  // The first whose name begins with `name`, or with whose name `name` begins.
  const GrKeyLayout* findLayout(std::u16string_view name) const;
  void selectLayout(std::u16string_view name);
  // The first after null; null after the last.
  const GrKeyLayout* nextLayout(const GrKeyLayout* layout) const;
  size_t layoutCount() const { return layouts_.size(); }
  // Null and empty without layouts.
  const GrKeyLayout* currentLayout() const { return current_; }
  std::u16string_view currentLayoutName() const { return current_ ? current_->getName() : u""; }

 protected:
  // Goes round the list.
  void selectNextLayout();

 private:
  std::list<GrKeyLayout> layouts_;
  const GrKeyLayout* current_ = nullptr;
};

// Null unless the layer runs.
GrKeyboard* grGetKeyboard();
bool grKeyPending();
