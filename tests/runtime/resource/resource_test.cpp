/*
 * Resource loading and lookups in the interface description run against a replaceable opener hook.
 * The fixture puts in its own opener, which picks a result by name and counts its calls, and its
 * destructor puts the previous one back. The last test switches to the real opener to load the
 * shipped resources.
 */
#include "runtime/resource/resource.h"

#include <gtest/gtest.h>

#include "files/layer/resource_opener.h"
#include "runtime/base/memory_file.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/resource/ui_document.h"
#include "runtime/xml/document.h"

namespace {

class Resources : public testing::Test {
 protected:
  ~Resources() override { resource_opener_hook = previous_; }

  static std::unique_ptr<i_file> Open(std::string_view name) {
    ++opens_;
    if (name == "empty") return NewMemoryFile();
    if (name == "missing") return nullptr;
    auto file = NewMemoryFile(TextBytes(kDocument));
    // The bytes are there, but the error already set makes reading fail, so the load must give
    // nothing.
    if (name == "unreadable") file->SetError(FileError::kRead);
    return file;
  }

  // The text breaks off inside a tag on purpose. What comes before it must still be found, past a
  // string without a name and another kind of element with the same name.
  static constexpr std::string_view kDocument = R"(
      <resource version="2">
        <string>nameless</string> <colour name="key">wrong kind</colour>
        <string name="key">первый</string> <string name="key">second</string>
        <string name="blank"/> <cut off)";
  static inline int opens_ = 0;

 private:
  // The member's initializer swaps the hook, so the opener is in place before a test body starts.
  ResourceOpener previous_ = std::exchange(resource_opener_hook, Open);
};

TEST_F(Resources, AreLoadedWholeOrNotAtAll) {
  EXPECT_EQ(BytesAsText(load_resource("picture").value()), kDocument);
  for (const char* name : {"empty", "missing", "unreadable"}) EXPECT_FALSE(load_resource(name));
}

TEST_F(Resources, TheDescriptionIsReadOnceAndAsFarAsItGoes) {
  opens_ = 0;
  ASSERT_TRUE(find_ui_string("key") && find_ui_string("blank") && find_ui_attribute("version"));
  // Of two strings with one name the first counts.
  EXPECT_EQ(*find_ui_string("key"), u"первый");
  EXPECT_EQ(*find_ui_string("blank"), u"");
  EXPECT_EQ(*find_ui_attribute("version"), u"2");
  EXPECT_FALSE(find_ui_string("Key"));
  // Attributes are looked up on the root element, where "key" is not one.
  EXPECT_FALSE(find_ui_attribute("key"));
  // All the lookups above share a single opening of the description.
  EXPECT_EQ(opens_, 1);
}

TEST_F(Resources, TheShippedOnesLoadFromTheArchive) {
  resource_opener_hook = open_resource_stream;
  EXPECT_TRUE(MessageCatalogue::Parse(load_resource("stelvar.msg").value()));
  std::unique_ptr<CvXMLParser::tag> description;
  XmlPosition position;
  ASSERT_TRUE(load_xml_document(description, *OpenResource("stelvar.xml"), &position))
      << "line " << position.line;
  EXPECT_TRUE(description->FindChild("string", "name", u"product_name"));
}

}  // namespace
