// Rich-text markup: the bytes as a UTF-16 markup string and, through the XML reader, as an element
// tree (with the content of a named block replaced). Each text is laid out at several widths,
// painted, hit-tested, selected and walked with the keyboard's link moves, and must keep the
// layout's invariants.
#include <cstdio>
#include <cstdlib>

#include "fuzz.h"
#include "gui/richtext/layout_checks.h"
#include "gui/richtext/text_layout.h"
#include "gui/toolkit/dc.h"
#include "gui/toolkit/image.h"
#include "runtime/base/memory_file.h"
#include "runtime/scheduler/once.h"
#include "runtime/xml/document.h"
#include "support/ui/test_ui.h"

namespace fuzz {
namespace {

// Created by the first input and kept for the later ones, so the test UI is set up once per
// process.
constinit Lazy<std::unique_ptr<support::TestUi>> ui;

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "markup fault: %s\n", what.c_str());
  std::abort();
}

// The layout checks return a description of what they found, and an empty one means that the
// invariants hold.
void Check(const std::string& fault) {
  if (!fault.empty()) Fault(fault);
}

// Leaves the layout usable, so a caller can change its content and run it again. Each width is
// laid out and checked before it is painted and queried, as the points and offsets below depend on
// the resulting height.
void Exercise(CvTextLayout& layout) {
  UiApp* app = layout.app();
  UiImage image(app, {}, IMAGE_OWNED, 160, 120);
  image.create();
  for (const int width : {0, 1, 50, kTextUnbounded}) {
    layout.layout(width, 0, false);
    Check(richtext_checks::checkLines(layout, width));
    Check(richtext_checks::checkBlocks(layout.root()));
    const int height = layout.getContentHeight();
    {
      UiPaintDevice dc = UiPaintDevice::forDrawable(image);
      // Top, middle and last screenful of a 120 pixel high image: a height of 500 gives 0, 250 and
      // 380, while a height of 100 gives 0, 50 and 0.
      for (const int top : {0, height / 2, std::max(height - 120, 0)}) {
        // The scroll offset and the device origin move together, and the painted area starts at
        // the same top, so all three must change as one.
        layout.setScrollOffset(0, -top);
        dc.setOrigin({0, -top});
        layout.paint(dc, {0, top, 160, 120}, top != 0, 0);
      }
      layout.setScrollOffset(0, 0);
    }
    // Some points lie outside the content, to the left of it or below its end, and must be
    // answered like the others.
    for (const UiPoint point : {UiPoint{0, 0}, UiPoint{5, 8}, UiPoint{40, height / 2},
                                UiPoint{-3, height + 5}, UiPoint{width / 2, 1}}) {
      layout.blockAt(point.x, point.y);
      layout.positionAt(point.x, point.y);
      layout.linkAt(point.x, point.y);
      layout.tooltipAt(point.x, point.y);
      layout.linkBlockAt(point.x, point.y);
      layout.setHoverPoint(point.x, point.y);
      layout.selectWordAt(point.x, point.y);
      layout.selectBlockAt(point.x, point.y);
      layout.selectAt(point.x, point.y);
      // Extends the selection that selectAt has just begun.
      layout.extendSelectionTo(point.x + 30, point.y + 30);
      layout.selectedText();
    }
    layout.selectAll();
    layout.wholeText();
    for (int i = 0; i < 4; ++i) layout.focusLink(i % 3);
    for (const int direction : {1, 2, 4, 8}) layout.moveFocus(direction, 2);
    layout.clearHover();
    layout.setHoverPoint(-1, -1);
  }
  Check(richtext_checks::checkPasses(layout, 50, 7));
}

void Markup(Input input) {
  support::TestUi& screen = *ui.Get([] { return std::make_unique<support::TestUi>(); });
  // Two bytes make one character, the low byte first: 0x41 0x00 is "A". An odd last byte is left
  // out.
  std::u16string text(input.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(input[2 * i] | input[2 * i + 1] << 8);
  {
    auto layout = Processor::MakeRef<CvTextLayout>(screen.shell(), 0);
    layout->parseMarkup(std::u16string_view(text));
    layout->create();
    Exercise(*layout);
    layout->runVerbScript(UiString(text));
  }
  std::unique_ptr<CvXMLParser::tag> root;
  const auto file = NewMemoryFile(input);
  // Input that is not XML ends here, after it has been exercised as markup.
  if (!load_xml_document(root, *file) || !root) return;
  auto layout = Processor::MakeRef<CvTextLayout>(screen.shell(), 0);
  layout->loadElement(*root);
  layout->create();
  Exercise(*layout);
  // The content of a block that the tree names, replaced by the tree's first child, then removed.
  UiString id;
  // A depth-first search without recursion, so a deeply nested tree does not use up the call
  // stack. It ends at the first id that is not empty; the pointers stay valid because root owns
  // the tree throughout.
  std::vector<const CvXMLParser::tag*> stack{root.get()};
  while (!stack.empty() && id.empty()) {
    const CvXMLParser::tag* at = stack.back();
    stack.pop_back();
    if (const auto* value = at->FindAttribute("id")) id = UiString(*value);
    for (const CvXMLParser::tag& child : at->children()) stack.push_back(&child);
  }
  if (id.empty()) return;
  // A root without children stands in as its own replacement, so there is always an element to
  // insert.
  layout->replaceBlockContent(id, root->child_count() > 0 ? &root->child(0) : root.get());
  Exercise(*layout);
  // Null removes the content, and the layout must keep its invariants without it.
  layout->replaceBlockContent(id, nullptr);
  Exercise(*layout);
}

}  // namespace
}  // namespace fuzz

FUZZ_TARGET(markup) { fuzz::Markup(input); }
