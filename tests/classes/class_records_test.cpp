#include <gmock/gmock.h>

#include <map>
#include <set>
#include <string>

#include "gui/base/object.h"

namespace {

struct DefinedRecord {
  const char* name;
  const char* source;
};

// Every use of the macro that defines a class record in the sources of the gui libraries.
constexpr DefinedRecord kDefined[] = {
#include "class_records.inc"
};

// The libraries register their classes as the program starts, though nothing here names one, so a
// window stream may name any of them.
TEST(ClassRecords, EveryRecordThatTheLibrariesDefineIsRegistered) {
  std::set<std::string> registered;
  for (const UiMetaClass* record : UiMetaClass::registeredClasses()) {
    registered.insert(record->getClassName());
  }
  // Records that the macro cannot name: the root of all, and the one of a template's items.
  std::map<std::string, std::string> defined = {
      {"UiObject", "gui/base/object.cpp"},
      {"CvBrowserWrapItem<_BrowserItem>", "gui/browser/browser_wrap.cpp"}};
  for (const auto& [name, source] : kDefined) {
    // Of two records of one name only the first to register would be found.
    EXPECT_TRUE(defined.emplace(name, source).second) << name << " in " << source;
    EXPECT_TRUE(registered.contains(name)) << name << " in " << source;
  }
  // The list was read whole: the libraries hold over ninety classes.
  EXPECT_GT(defined.size(), 90u);
  // And nothing is registered that the list lacks.
  for (const std::string& name : registered) {
    EXPECT_TRUE(defined.contains(name)) << name;
  }
}

}  // namespace
