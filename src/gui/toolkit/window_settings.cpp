#include "gui/toolkit/window_settings.h"

#include "gui/base/settings.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/window.h"

UiWindowSettings::UiWindowSettings(const UiWindow& window)
    : registry_(window.getApp()->getRegistry()), key_(window.getName()) {
  if (key_.empty()) return;
  for (const UiWindow* level = &window; !level->isTopWindow() && level->getParent();) {
    level = level->getParent();
    if (!level->getName().empty()) key_.prepend(level->getName() + u'.');
  }
}

int UiWindowSettings::readInt(const UiString& name, int fallback) const {
  return registry_->readIntEntry(key_, name, fallback);
}

UiString UiWindowSettings::readString(const UiString& name, const UiString& fallback) const {
  return registry_->readStringEntry(key_, name, fallback);
}

void UiWindowSettings::writeInt(const UiString& name, int value) {
  registry_->writeIntEntry(key_, name, value);
}

void UiWindowSettings::writeString(const UiString& name, const UiString& value) {
  registry_->writeStringEntry(key_, name, value);
}

void UiWindowSettings::writeUnlessDefault(const UiString& name, int value, int default_value) {
  if (value == default_value) {
    registry_->deleteEntry(key_, name);
  } else {
    writeInt(name, value);
  }
}
