// The behaviour behind each tag of the markup. One stateless object serves every layout and every
// occurrence of its tag: open runs at the start tag, close at the end tag, and a self-closing tag
// runs both.
//
// The registry maps the 53 tag names to their formats. It is filled when the first layout is made
// and lasts for the run.
#pragma once

#include <cstdint>
#include <string>

#include "gui/base/color.h"
#include "gui/base/string.h"
#include "gui/richtext/text_layout.h"

class CvTextFormat {
 public:
  virtual ~CvTextFormat() = default;
  virtual int open(CvTextFormatContext& context) const = 0;
  virtual int close(CvTextFormatContext& context) const = 0;
  // Simple formats keep the blanks around them in element trees.
  virtual bool isSimple() const { return false; }

  static void fillRegistry();
  // Null for a name that is not a tag. Names are compared exactly.
  static const CvTextFormat* find(const UiString& name);
  static size_t registrySize();
};

// ---- Attribute values, shared by all formats.
namespace richtext {

// The token after the first one equal to `name`, or null.
const UiString* lookup(const CvTextFormatContext& context, std::u16string_view name);
UiString textAttribute(const CvTextFormatContext& context, std::u16string_view name);
std::string narrowAttribute(const CvTextFormatContext& context, std::u16string_view name);
int integerAttribute(CvTextFormatContext& context, std::u16string_view name, int otherwise);
// "pt" and "px" set the unit of the current block. Clamped to ±CvTextLayout::kLargestSize.
int sizeValue(CvTextFormatContext& context, const UiString& text);
// The leading digits, clamped like sizes.
int integerValue(const UiString& text);
UiColorRef colorValue(const CvTextFormatContext& context, const UiString& text);
// The first pair of that name (any colour name for an empty key) that gives a colour.
bool colorAttribute(const CvTextFormatContext& context, std::u16string_view key,
                    UiColorRef& result);
bool enabledState(const CvTextFormatContext& context);
UiString imageName(const CvTextFormatContext& context);

// Block formats.
TextBlock* blockOpen(CvTextFormatContext& context, uint32_t kind);
TextBlock* tableBlockOpen(CvTextFormatContext& context, uint32_t kind);
uint32_t boxAttributes(const CvTextFormatContext& context, uint32_t& word);
void colorAttributes(const CvTextFormatContext& context, TextBlock* block, TextStyle* style);
void pictureAttributes(CvTextFormatContext& context, TextBlockPicture& picture, bool replace);
void applyClass(CvTextFormatContext& context, TextStyle& style, const UiString& tag,
                const UiString& name);
void applyClass(CvTextFormatContext& context, TextBlock& block, const UiString& tag,
                const UiString& name);

}  // namespace richtext
