/*
 * Keeps the keyboard layouts and a pointer to the current one. The pointer leads into a std::list,
 * so adding or removing other layouts leaves it valid.
 */
#include "gui/graphics/keyboard.h"

#include <algorithm>

void GrKeyboard::addLayout(GrKeyLayout layout) {
  layouts_.push_back(std::move(layout));
  if (!current_) current_ = &layouts_.back();
}

void GrKeyboard::removeLayout(const GrKeyLayout& layout) {
  // Moves on while the entry is still in the list. If it is the only one, the selection comes
  // round to it again and must be cleared before the removal.
  if (current_ == &layout) selectNextLayout();
  if (current_ == &layout) current_ = nullptr;
  layouts_.remove_if([&](const GrKeyLayout& entry) { return &entry == &layout; });
}

const GrKeyLayout* GrKeyboard::findLayout(std::u16string_view name) const {
  const auto found = std::ranges::find_if(layouts_, [name](const GrKeyLayout& layout) {
    return layout.getName().starts_with(name) || name.starts_with(layout.getName());
  });
  return found == layouts_.end() ? nullptr : &*found;
}

void GrKeyboard::selectLayout(std::u16string_view name) {
  if (const GrKeyLayout* layout = findLayout(name)) current_ = layout;
}

const GrKeyLayout* GrKeyboard::nextLayout(const GrKeyLayout* layout) const {
  const GrKeyLayout* previous = nullptr;
  for (const GrKeyLayout& entry : layouts_) {
    // As `previous` starts null, a null argument yields the first layout.
    if (previous == layout) return &entry;
    previous = &entry;
  }
  return nullptr;
}

void GrKeyboard::selectNextLayout() {
  current_ = nextLayout(current_);
  if (!current_) current_ = nextLayout(nullptr);
}
