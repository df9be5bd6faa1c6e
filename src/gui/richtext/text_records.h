// The records of a laid-out rich text: styles that apply to stretches of its characters, the tree
// of blocks (the document, divisions, tables, rows, cells, link and style boxes), and the runs and
// lines that a layout pass cuts the characters into.
//
// Geometry is plain `int` throughout and nothing of it is stored, so a long help page may be as
// tall as it needs. A colour whose value is 0 is no colour: the next one in line applies.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/color.h"
#include "gui/base/geometry.h"
#include "gui/base/string.h"

class UiImage;

namespace CvXMLParser {
class tag;
}

// The characters with a meaning of their own in the layout's text.
inline constexpr char16_t kTextLiteral = u'\uF800';    // toggles a literal section of markup
inline constexpr char16_t kTextElement = u'\uF805';    // stands for an element
inline constexpr char16_t kTextSoftBreak = u'\u2028';  // a break that a hard break may replace
inline constexpr char16_t kTextHardBreak = u'\n';

// The width that is not bounded; sums with it stay there.
inline constexpr int kTextUnbounded = INT_MAX;
// An element as wide as its container.
inline constexpr int kTextFullWidth = INT_MIN;

constexpr int textSaturatedAdd(int a, int b) {
  const int64_t sum = int64_t{a} + b;
  return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

// A colour that stands for none.
inline UiColorRef textNoColor() { return UiColorRef(UiColor{0}); }

// ---- Styles.

inline constexpr uint32_t STYLE_ALIGN_MASK = 0x3;
inline constexpr uint32_t STYLE_ALIGN_RIGHT = 0x1;
inline constexpr uint32_t STYLE_ALIGN_CENTER = 0x2;
inline constexpr uint32_t STYLE_ALIGN_JUSTIFY = 0x3;
inline constexpr uint32_t STYLE_VALIGN_MASK = 0x30;
inline constexpr uint32_t STYLE_VALIGN_MIDDLE = 0x10;
inline constexpr uint32_t STYLE_VALIGN_BOTTOM = 0x20;
inline constexpr uint32_t STYLE_BOLD = 0x200;
inline constexpr uint32_t STYLE_ITALIC = 0x400;
inline constexpr uint32_t STYLE_UNDERLINE = 0x800;
inline constexpr uint32_t STYLE_SHADOW = 0x1000;
inline constexpr uint32_t STYLE_LINK = 0x2000;
inline constexpr uint32_t STYLE_INDENT = 0x4000;
inline constexpr uint32_t STYLE_NOWRAP = 0x8000;
inline constexpr uint32_t STYLE_FLAT_LINK = 0x10000;  // underlined only while hovered
inline constexpr uint32_t STYLE_IN_LINK = 0x20000;    // inside a link or an anchor
inline constexpr uint32_t STYLE_TOOLTIP = 0x80000;
inline constexpr uint32_t STYLE_OPAQUE = 0x100000;
// What decides the font of a stretch.
inline constexpr uint32_t STYLE_FONT_BITS = STYLE_BOLD | STYLE_ITALIC | STYLE_UNDERLINE;

// A tooltip of the text: a plain text, or an element tree for the rich tooltip.
struct TextTooltip {
  UiString text;
  std::shared_ptr<const CvXMLParser::tag> element;  // named "text"; null for a plain text
};

struct TextStyle {
  TextStyle();

  uint32_t flags = 0;
  uint32_t saved_flags = 0;
  UiColorRef text_color, saved_text_color;
  UiColorRef hover_text_color, saved_hover_text_color;
  UiColorRef back_color, saved_back_color;
  UiColorRef hover_back_color, saved_hover_back_color;
  UiColorRef gradient_color, saved_gradient_color;
  UiColorRef hover_gradient_color, saved_hover_gradient_color;
  int indent = 4;
  int tab_interval = 8;
  const TextTooltip* tooltip = nullptr;
  const TextTooltip* saved_tooltip = nullptr;
  UiString link;
  UiString saved_link;
  UiString font_face;  // empty: the layout's fonts

  bool operator==(const TextStyle& other) const;
};

// ---- Blocks.

inline constexpr uint32_t BLOCK_PARAGRAPH = 0x1;
inline constexpr uint32_t BLOCK_TABLE = 0x2;
inline constexpr uint32_t BLOCK_ROW = 0x4;
inline constexpr uint32_t BLOCK_CELL = 0x8;
inline constexpr uint32_t BLOCK_HOVERED = 0x10;
inline constexpr uint32_t BLOCK_KEEP_LINES = 0x20;  // line feeds of the source are no breaks
inline constexpr uint32_t BLOCK_STYLE_DEFINITION = 0x40;
inline constexpr uint32_t BLOCK_PARAGRAPH_BOX = 0x80;
inline constexpr uint32_t BLOCK_DISABLED = 0x100;
inline constexpr uint32_t BLOCK_WIDTH_PERCENT = 0x200;
inline constexpr uint32_t BLOCK_HEIGHT_PERCENT = 0x400;
inline constexpr uint32_t BLOCK_COLUMN_SPAN = 0x800;
inline constexpr uint32_t BLOCK_ROW_SPAN = 0x1000;
inline constexpr uint32_t BLOCK_CONTINUATION = 0x2000;  // holds the place of a spanning cell
inline constexpr uint32_t BLOCK_POINTS = 0x4000;
inline constexpr uint32_t BLOCK_PIXELS = 0x8000;
inline constexpr uint32_t BLOCK_GRADIENT = 0x10000;
inline constexpr uint32_t BLOCK_VERTICAL_GRADIENT = 0x20000;
inline constexpr uint32_t BLOCK_CONSTANT_X = 0x40000;
inline constexpr uint32_t BLOCK_CONSTANT_Y = 0x80000;
inline constexpr uint32_t BLOCK_DIV = 0x100000;
inline constexpr uint32_t BLOCK_OPAQUE = 0x200000;
inline constexpr uint32_t BLOCK_HIDDEN = 0x400000;
// A link's text: it flows in its parent's lines, and its rectangle covers its runs.
inline constexpr uint32_t BLOCK_INLINE = 0x1000000;
inline constexpr uint32_t BLOCK_UNITS = BLOCK_POINTS | BLOCK_PIXELS;
inline constexpr uint32_t BLOCK_CONSTANT = BLOCK_CONSTANT_X | BLOCK_CONSTANT_Y;

// Placement of a block's picture.
inline constexpr uint32_t PICTURE_LEFT = 0x1;
inline constexpr uint32_t PICTURE_CENTER = 0x2;
inline constexpr uint32_t PICTURE_BOTTOM = 0x4;
inline constexpr uint32_t PICTURE_TOP = 0x8;
inline constexpr uint32_t PICTURE_MIDDLE = 0x10;
inline constexpr uint32_t PICTURE_STRETCH = 0x20;
inline constexpr uint32_t PICTURE_TILE = 0x40;
inline constexpr uint32_t PICTURE_FRAME = 0x80;

struct TextBlockPicture {
  UiImage* image = nullptr;
  UiImage* hover = nullptr;
  uint32_t placement = 0;
  UiRectangle placed;
};

struct TextBlock {
  TextBlock();
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  bool is(uint32_t bits) const { return (flags & bits) != 0; }
  // The style in force in the block: its own or its nearest ancestor's.
  const TextStyle* effectiveStyle() const;

  int id = -1;
  int start = 0;
  int end = 0;
  int first_line = 0;
  int end_line = 0;
  int first_run = -1;
  int end_run = -1;
  int min_width = 0;  // both 0: not measured
  int max_width = 0;
  // Percent with BLOCK_WIDTH_PERCENT or BLOCK_HEIGHT_PERCENT; a negative table width counts
  // character units.
  int width = 0;
  int height = 0;
  int content_height = 0;
  int padding = 0;  // in units, 0 to 255 like the spans
  int spacing = 1;
  int column_span = 0;
  int row_span = 0;
  uint32_t flags = 0;
  uint32_t box = 0;  // alignment and opacity of the content
  UiRectangle rect;
  std::unique_ptr<TextStyle> style;
  std::vector<std::unique_ptr<TextBlock>> children;
  TextBlock* parent = nullptr;
  TextBlock* spanning = nullptr;  // of a continuation cell
  std::unique_ptr<TextBlockPicture> picture;
  UiColorRef back_color, hover_back_color;
  UiColorRef gradient_color, hover_gradient_color;
  UiColorRef text_color, hover_text_color;
  int pass = 0;  // the layout pass that placed it last
};

// ---- Runs, lines, anchors.

inline constexpr uint16_t RUN_HARD_BREAK = 0x1;
inline constexpr uint16_t RUN_GAP = 0x2;  // ends at a space
inline constexpr uint16_t RUN_AFTER_TAB = 0x10;
inline constexpr uint16_t RUN_ELEMENT = 0x800;
inline constexpr uint16_t RUN_NO_BREAK = 0x1000;

struct TextRun {
  int start = 0;
  int end = 0;
  int x = 0;
  int width = 0;  // -1: as wide as the container
  int trimmed = 0;
  int height = 0;
  int ascent = 0;
  uint16_t flags = 0;
};

struct TextLine {
  int first_run = 0;
  int last_run = 0;  // inclusive
  int bottom = 0;
  int height = 0;
  int ascent = 0;
};

// Serves anchors and links alike.
struct TextAnchor {
  int start = -1;
  int end = -1;
  int first_id = -1;  // the blocks [first_id, end_id) show a link's text
  int end_id = -1;
  UiString name;
  int kind = 0;
};
