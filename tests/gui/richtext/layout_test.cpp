#include <gmock/gmock.h>

#include "gui/richtext/layout_checks.h"
#include "gui/richtext/text_format.h"
#include "gui/richtext/text_layout.h"
#include "gui/toolkit/font.h"
#include "support/ui/test_ui.h"

namespace {

constexpr int kWidths[] = {1, 40, 97, 300, 800, kTextUnbounded};

class Layout : public testing::Test {
 protected:
  CvTextLayout& Parse(std::u16string_view markup) {
    layout = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
    layout->parseMarkup(markup);
    layout->create();
    return *layout;
  }
  UiFont& font() { return *ui.app()->getNormalFont(); }
  int Width(std::u16string_view text) {
    return font().getTextWidth(text.data(), static_cast<int>(text.size()));
  }

  support::TestUi ui;
  Processor::AutoRef<CvTextLayout> layout;
};

TEST_F(Layout, EveryTagFamilyLaysOutAtEveryWidthAndKeepsItsInvariants) {
  CvTextLayout& text = Parse(
      u"<cml:text>\n<b>Жирный</b> <i>курсив</i> <u>подчёркнутый</u> <shadow>тень</shadow>\n"
      u"<indent value=2>Отступ</indent>\tтаб\n"
      u"<a href='#end'>ссылка</a> и <a style=flat href='x'>плоская</a>\n"
      u"<table width=100% cellspacing=2 cellpadding=1><tr><td colspan=2>a b c</td><td "
      u"rowspan=2>d</td></tr>"
      u"<tr><td width=30%>e</td><td>f g h i j</td></tr></table>"
      u"<hr/><hr type=gradient/><hr type=cyclegradient/><hr type=sunken/><vpad height=3/>"
      u"<div><table width=10><tr><td>x</td></tr></table><table "
      u"width=10><tr><td>y</td></tr></table></div>"
      u"<p align=center>Абзац по центру</p><anchor id=end>конец</anchor></cml:text>");
  for (const int width : kWidths) {
    for (const int other : {7, 500}) {
      EXPECT_EQ(richtext_checks::checkPasses(text, width, other), "") << width << " " << other;
    }
    text.layout(width, 0, false);
    EXPECT_EQ(richtext_checks::checkLines(text, width), "") << width;
    EXPECT_EQ(richtext_checks::checkBlocks(text.root()), "") << width;
  }
}

TEST_F(Layout, RegistryHoldsEveryTagOnce) {
  Parse(u"");
  const size_t size = CvTextFormat::registrySize();
  auto second = Processor::MakeRef<CvTextLayout>(ui.shell(), 0);
  EXPECT_EQ(size, 53u);
  EXPECT_EQ(CvTextFormat::registrySize(), 53u);
  EXPECT_NE(CvTextFormat::find(u"b"), nullptr);
  EXPECT_EQ(CvTextFormat::find(u"B"), nullptr);
}

}  // namespace
