// The section of the registry that belongs to a window: the names from its top-level window down
// to it, joined by dots. Unnamed levels are left out.
#pragma once

#include "gui/base/string.h"

class UiRegistry;
class UiWindow;

class UiWindowSettings {
 public:
  explicit UiWindowSettings(const UiWindow& window);

  // Whether the window has a name and there is a registry. The rest needs both.
  bool valid() const { return registry_ && !key_.empty(); }
  const UiString& key() const { return key_; }

  int readInt(const UiString& name, int fallback) const;
  UiString readString(const UiString& name, const UiString& fallback = {}) const;
  void writeInt(const UiString& name, int value);
  void writeString(const UiString& name, const UiString& value);
  // A default value removes what an earlier run has stored.
  void writeUnlessDefault(const UiString& name, int value, int default_value);

 private:
  UiRegistry* registry_;
  UiString key_;
};
