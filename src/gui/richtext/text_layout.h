// One rich text, laid out: its characters, the styles of their stretches, the elements among them,
// the tree of blocks, and the runs and lines of the last layout pass.
//
//   auto layout = Processor::MakeRef<CvTextLayout>(window, 0);    // counted, like every verb
//   processor layout->parseMarkup(u"<b>Диск</b> <a href='#more'>подробнее</a>"); layout->create();
//   layout->layout(300, 0, false);
//   layout->paint(dc, {0, 0, 300, layout->getContentHeight()}, true, 0);
//
// A link or an embedded control can run a verb of the text's own verb processor.
//
// Markup comes from outside: whatever it holds is parsed, laid out, painted and hit-tested within
// bounds. Nesting stops at kDeepestBlock, sizes read from markup stay within ±kLargestSize units,
// and table spans stop adding cells at kMostCells.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/application/verb_processor.h"
#include "gui/base/geometry.h"
#include "gui/base/string.h"
#include "gui/richtext/text_elements.h"
#include "gui/richtext/text_records.h"

class CvTextFormat;
class UiApp;
class UiDC;
class UiFont;
class UiIcon;
class UiImage;
class UiObject;
class UiWindow;

namespace CvXMLParser {
class tag;
}

// What the markup's tags return; the step after a tag acts on some.
enum TextResult : int {
  TEXT_NONE = 0,
  TEXT_BREAK = 1,
  TEXT_TAB = 2,
  TEXT_TABLE = 3,
  TEXT_ROW = 4,
  TEXT_ROW_END = 5,
  TEXT_CELL = 6,
  TEXT_CELL_END = 7,
  TEXT_TABLE_END = 8,
  TEXT_ELEMENT = 9,
  TEXT_NOWRAP = 10,
  TEXT_DROP_LINE_FEED = 11,
  TEXT_ANCHOR = 12,
  TEXT_ANCHOR_END = 13,
  TEXT_INSERT = 14,
  TEXT_UNKNOWN = 18,
};

// Options of the constructor.
inline constexpr uint32_t TEXT_LAYOUT_JUSTIFIED = 0x1;

// Paint flags.
inline constexpr uint32_t PAINT_TRANSPARENT = 0x1;  // the caller painted the background
inline constexpr uint32_t PAINT_PICTURE = 0x2;      // a picture lies behind the content
inline constexpr uint32_t PAINT_PRINTING = 0x4;

// The record handed to a format for one tag.
struct CvTextFormatContext {
  static constexpr int kTokens = 23;

  CvTextLayout* layout = nullptr;
  TextStyle* style = nullptr;
  std::array<UiString, kTokens> tokens;
  int count = 0;  // the index of the last token
  TextBlock* block = nullptr;
  int position = 0;
  UiString text;  // for TEXT_INSERT

  const UiString& name() const { return tokens[0]; }
  // The token after the first one equal to `name`, or null.
  const UiString* find(std::u16string_view name) const;
};

// A page being printed.
struct TextPaging {
  int page = 0;
  UiRectangle rectangle;
  int carry = 0;
};

// A device that prints page by page.
class CvTextPrinter {
 public:
  virtual ~CvTextPrinter() = default;
  virtual UiRectangle pageRectangle() = 0;
  // The device on which the page is painted, its origin at the page's top left.
  virtual UiDC& beginPage(int page) = 0;
  virtual void endPage() = 0;
};

class CvTextLayout : public CvVerbProcessor {
 public:
  static constexpr int kDeepestBlock = 256;
  static constexpr int kLargestSize = 32767;
  static constexpr int kMostCells = 65536;
  // A picture is read up to this size.
  static constexpr size_t kLargestPicture = 16 << 20;

  CvTextLayout(UiWindow* owner, uint32_t options);
  ~CvTextLayout() override;
  CvTextLayout(const CvTextLayout&) = delete;
  CvTextLayout& operator=(const CvTextLayout&) = delete;

  UiWindow* owner() const { return owner_; }
  UiApp* app() const { return app_; }

  // ---- Resources.
  virtual void create();
  virtual void detach();
  bool isCreated() const { return (state_ & kCreated) != 0; }

  // ---- Painting.
  virtual void paint(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t flags);
  virtual void drawBackgroundImage(const TextBlock* block, UiDC& dc, const UiRectangle& rectangle,
                                   uint32_t flags);
  // Paints a block and its children where they meet the region, which loses what is painted.
  // Without PAINT_TRANSPARENT and PAINT_PICTURE nothing lies behind the text: a block of a plain
  // colour draws its text on its background box and fills the rest of its part itself.
  void paintBlock(TextBlock& block, UiRegion& region, UiDC& dc, uint32_t flags);
  // Asks for a rectangle of layout coordinates to be painted again.
  virtual void invalidate(const UiRectangle& /*rectangle*/) {}

  // ---- Markup.
  // Replaces the whole content. Never fails.
  bool parseMarkup(const UiString& text);
  bool parseMarkup(std::u16string_view text);
  // False when the root's name is not a tag; the text then shows it.
  bool loadElement(const CvXMLParser::tag& element);
  bool replaceBlockContent(const UiString& id, const CvXMLParser::tag* element);
  // Null, after showing the name as text, when the name is not a tag.
  virtual const CvTextFormat* formatForElement(const CvXMLParser::tag& element);
  // Pictures of the text by resource name; null when there is none.
  virtual UiImage* loadImage(const UiString& name, bool as_icon);
  // The text that the markup's "tag" inserts; null when there is none.
  virtual const char16_t* findNamedText(const std::string& name);

  // ---- Verbs of the text (links and embedded controls).
  // The same name always gives the same id.
  uint32_t verbId(const std::string& name) { return GetVerbId(name); }
  // True when the name was a verb that ran.
  bool executeVerb(const UiString& name);
  // The target of the embedded controls, which send it SEL_COMMAND with the verb's id.
  UiObject* verbTarget() { return getCore(); }

  // ---- Colours, margins, pictures.
  void setTextColor(const UiColorRef& color);
  void setLinkColor(const UiColorRef& color);
  void setBackColor(const UiColorRef& color);
  const UiColorRef& getTextColor() const { return text_color_; }
  const UiColorRef& getLinkColor() const { return link_color_; }
  const UiColorRef& getBackColor() const { return back_color_; }
  void setFont(UiFont* font);
  UiFont* getFont() const { return normal_font_; }
  void setMargins(int left, int right, int top, int bottom);
  void setViewport(const UiRectangle& viewport);
  void setScrollOffset(int x, int y) { scroll_ = {x, y}; }
  void setBackgroundImage(UiImage* image);
  void setWaterImage(UiImage* image);
  bool getWaterImageRect(UiRectangle& rectangle) const;
  UiRegion getDirtyRegion() const { return dirty_; }

  // ---- Layout.
  // Answers the content rectangle.
  UiRectangle layout(int width, int height, bool force);
  int heightForWidth(int width);
  int minimumWidth();
  // Answers the number of pages.
  int print(CvTextPrinter& printer);
  void invalidateLayout();
  void resetResults();
  int getContentWidth() const { return content_width_; }
  int getContentHeight() const;

  // ---- Selection and text.
  void selectAll();
  void clearSelection();
  bool hasSelection() const { return selection_start_ != selection_end_; }
  void selectAt(int x, int y);
  void extendSelectionTo(int x, int y);
  void selectBlockAt(int x, int y);
  void selectWordAt(int x, int y);
  UiString textOf(int start, int end);
  UiString wholeText();
  UiString selectedText();

  // ---- Hit testing and links. Points are in layout coordinates.
  TextBlock* blockAt(int x, int y);
  int positionAt(int x, int y);
  std::pair<int, int> blockRangeAt(int x, int y);
  std::pair<int, int> wordAt(int x, int y);
  int runAt(int x, int y) const;
  const TextStyle* styleAt(int x, int y) const;
  const TextStyle* linkAt(int x, int y);
  const TextTooltip* tooltipAt(int x, int y);
  TextBlock* linkBlockAt(int x, int y);
  bool setHoverPoint(int x, int y);
  TextBlock* setHoverBlock(TextBlock* block);
  void clearHover();
  TextBlock* getFocusBlock() const { return hovered_; }
  bool hasLinks() const { return links_.size() > 1; }
  // 0 next, 1 previous, 2 the last pointed block again.
  TextBlock* focusLink(int kind);
  // Directions: 1 up, 2 left, 4 right, 8 down.
  TextBlock* nearestLink(TextBlock* from, int direction, int minimum_overlap);
  TextBlock* moveFocus(int direction, int count);
  bool linkRect(const TextBlock* block, UiRectangle& rectangle);
  bool focusRect(UiRectangle& rectangle) { return linkRect(hovered_, rectangle); }
  // The link that a block shows, or null.
  const TextAnchor* linkOf(int id) const;
  void positionToPoint(int position, int& x, int& y, int mode) const;
  int nextStyleBoundary(int run) const;

  // ---- Named blocks.
  bool show(const UiString& name);
  bool hide(const UiString& name);
  bool enable(const UiString& name);
  bool disable(const UiString& name);
  TextBlock* namedBlock(const UiString& name) const;
  UiString runVerbScript(const UiString& text);
  struct VerbStatement {
    UiString verb;
    std::vector<UiString> arguments;
  };
  UiString executeVerbs(const std::vector<VerbStatement>& statements);

  // ---- Lookups.
  const TextAnchor* findLink(int block_id) const;
  const TextAnchor* findAnchor(const UiString& name) const;
  TextBlock* findBlock(int id);
  int unitWidth(const TextBlock* block);
  int unitHeight(const TextBlock* block);
  UiFont* fontFor(const TextStyle& style);
  uint32_t getHotKey() const { return hot_key_; }

  // ---- What the formats build with.
  TextStyle& currentStyle() { return style_; }
  TextBlock* currentBlock() const { return current_; }
  TextBlock& root() { return root_; }
  const TextBlock& root() const { return root_; }
  int textLength() const { return static_cast<int>(text_.size()); }
  const std::u16string& text() const { return text_; }
  // Null when blocks nest too deeply: the content then stays in the current block.
  TextBlock* pushBlock(TextBlock* parent, int position, uint32_t kind);
  // Changes nothing for the root, or for a block that could not be opened.
  TextBlock* popBlock(TextBlock* block, int position);
  void registerBlockId(const UiString& id, TextBlock* block);
  TextAnchor& openLink(int position, int kind);
  TextAnchor& openAnchor(int position, int kind);
  void closeLink(int position);
  void closeAnchor(int position);
  void setHotKey(uint32_t key) { hot_key_ = key; }
  void setStyleAt(int position, const TextStyle& style);
  int insertHardBreak(int position);
  int insertSoftBreak(int position);
  int insertText(int position, std::u16string_view text);
  int insertElementAt(int position, std::unique_ptr<CvTextPrimitive> element);
  void insertElement(CvTextFormatContext& context, std::unique_ptr<CvTextPrimitive> element);
  void defineTooltip(const UiString& name, const UiString& text);
  void defineTooltipElement(const CvXMLParser::tag& element);
  const TextTooltip* namedTooltip(const UiString& key) const;
  const TextTooltip* addTooltip(const UiString& text);
  void setWaterImageFromMarkup(UiImage* image);
  // Style classes by tag name, "." and class name.
  struct StyleClass {
    TextStyle style;
    UiString base;
    uint32_t mask = 0;
    TextBlockPicture picture;
  };
  void defineStyleClass(const UiString& key, StyleClass style_class);
  const StyleClass* findStyleClass(const UiString& key) const;
  int applyTag(std::u16string_view tag, CvTextFormatContext& context);
  bool finishTag(int result, CvTextFormatContext& context);
  void clearContent();
  void finishContent();
  void expandSpans(TextBlock& block);
  void buildBlockRuns(TextBlock& block);

  // ---- What the tests and the view read.
  const std::vector<TextRun>& runs() const { return runs_; }
  const std::vector<TextLine>& lines() const { return lines_; }
  const std::map<int, std::unique_ptr<CvTextPrimitive>>& elements() const { return elements_; }
  const std::map<int, TextStyle>& styles() const { return styles_; }
  const std::vector<TextAnchor>& links() const { return links_; }
  const std::vector<TextAnchor>& anchors() const { return anchors_; }
  size_t widthCacheSize() const { return width_cache_.size(); }

  // ---- The passes; public for the tests that build block trees by hand.
  void makeRuns(int start, int end);
  void measureRuns(int first, int end);
  int textWidth(int start, int end);
  std::pair<int, int> rangeWidths(const TextBlock* block, int first, int end,
                                  std::pair<int, int> key);
  int layoutBlock(int& max_right, int& min_width, int x, int y, int width, int min_height,
                  TextBlock& block);
  int layoutDiv(int& max_right, int& min_width, int x, int y, int width, TextBlock& div);
  int layoutTable(int& max_right, int& min_width, int x, int y, int width, TextBlock& table);
  int blockWidths(int& min_out, int& max_out, TextBlock& block);

 private:
  using StyleIterator = std::map<int, TextStyle>::const_iterator;

  static constexpr uint32_t kCreated = 0x1;
  static constexpr uint32_t kChanged = 0x2;

  // Line building.
  int fillLines(int& max_right, int& min_width, int left, int top, int width, int first, int end,
                std::pair<int, int> key, TextBlock* block);
  int finishLine(int right, const TextStyle& style, int gaps, int first, int last, int& ascent,
                 TextBlock* block);
  int nextTabStop(const TextStyle& style, int x);
  const TextStyle& styleFor(int position) const;
  void placeElements(TextBlock& block, int& max_right);
  void placeLineElements(TextBlock& block, int first_line, int end_line, int& max_right);
  // Fills the text [start, end) into lines at (x, y): its runs are those that the text covers.
  int fillText(int& max_right, int& min_width, int x, int y, int width, int start, int end,
               TextBlock& block);
  std::pair<int, int> runRange(int start, int end) const;

  // The widths of a table and of its rows, for blockWidths (layout_pass.cpp).
  void measureTableWidths(TextBlock& table);
  void measureRowWidths(TextBlock& row);

  // Block geometry.
  void invalidateBlock(const TextBlock& block);
  static void setBlockFlags(TextBlock& block, uint32_t bits, bool on, bool recursive);
  void offsetBlocks(TextBlock& block, int dx, int dy);
  void moveBlockContent(TextBlock& block, int dy);
  void alignVertically(TextBlock& block, int available);
  void alignHorizontally(TextBlock& block);
  void distributeHeights(TextBlock& cell, int spare);
  void growParents(TextBlock& block);
  void placeBackgroundImages(TextBlock& block);

  // The steps of a table's layout, in their order (table_layout.cpp).
  struct TableWork;
  void measureTableRoom(TableWork& t, int width);
  void collectTableRows(TableWork& t);
  void chooseSpanReference(TableWork& t);
  void boundTableColumns(TableWork& t);
  size_t scanTablePercents(TableWork& t);
  void sharePercentColumns(TableWork& t);
  void reserveTablePercentRoom(TableWork& t, int& min_width);
  void sizeTableColumns(TableWork& t, int& min_width);
  void giveRowsCellPercentHeights(TableWork& t);
  void layoutTableChildren(int& max_right, int& min_width, TableWork& t);
  int64_t layoutTableRow(int& max_right, int& min_width, TableWork& t, TextBlock& row, int top);
  void measureTableRowGrowth(TableWork& t);
  void growTableRows(TableWork& t);
  void finishTable(int& max_right, int& min_width, TableWork& t);
  void markConstantTableBlocks(const TableWork& t);

  void firstPass(int width);
  void secondPass(int width, int height);
  void placeInline(TextBlock& block, int first_line, int end_line);

  // Painting.
  void paintDirectly(UiDC& dc, const UiRectangle& rectangle, bool opaque, uint32_t flags);
  UiColor blockBackColor(const TextBlock& block) const;
  void paintBackground(const TextBlock& block, UiDC& dc, const UiRegion& region, uint32_t flags);
  // The steps of paintBackground, in their order (painting.cpp).
  void paintBlockColor(const TextBlock& block, UiColor back, UiDC& dc, const UiRegion& region);
  UiRegion paintWatermark(UiDC& dc, const UiRegion& region, uint32_t flags);
  void paintPictures(const TextBlock& block, UiDC& dc, const UiRegion& area, UiRegion& rest,
                     uint32_t flags);
  void paintBlockPicture(const TextBlock& block, UiDC& dc, const UiRegion& region, UiRegion& rest,
                         uint32_t flags);
  void drawBlockPicture(const TextBlock& block, UiImage& image, UiDC& dc, const UiRectangle& bounds,
                        uint32_t frame_style);
  // Answers, in opaque painting, the part of the region that the lines' boxes covered.
  UiRegion paintLines(const TextBlock& block, int first, int end, UiDC& dc, const UiRegion& region,
                      uint32_t flags);
  // The steps of painting a line's runs and its selection (painting.cpp).
  int paintElementRun(const TextBlock& block, const TextBlock& owner, const TextRun& run,
                      const TextLine& line, UiDC& dc, const UiRectangle& bounds, bool opaque);
  int paintTextRun(const TextBlock& owner, const TextRun& run, const TextLine& line, UiDC& dc,
                   bool opaque);
  UiColor textBackColor(const TextBlock& owner, const TextStyle& style) const;
  void paintLineSelection(const TextLine& line, int top, UiDC& dc);

  // Hit testing.
  void hoverTree(TextBlock& block, bool on);
  int lineOfRun(int run) const;
  const TextStyle* outerLinkStyle(TextBlock* block, uint32_t bits, TextBlock** found);
  void collectText(const TextBlock& block, int start, int end, std::u16string& out) const;
  void collectRuns(int first_line, int end_line, int start, int end, std::u16string& out) const;
  TextBlock* blockAtIn(TextBlock& block, int x, int y);

  // Text building.
  void shiftPositions(int position, int delta);
  void deleteElements();
  void releaseSubtreeIds(const TextBlock& block);

  // The steps of replacing a block's content with new markup, in their order (markup_loader.cpp).
  struct BlockReplacement;
  void cutTextFrom(BlockReplacement& r);
  void loadInPlace(BlockReplacement& r, const CvXMLParser::tag& element,
                   const CvTextFormat& format);
  void pasteTextBack(BlockReplacement& r);
  void shiftAfterReplacement(const BlockReplacement& r);

  UiWindow* owner_;
  UiApp* app_;
  uint32_t state_ = kChanged;
  int selection_start_ = 0;
  int selection_end_ = 0;
  int selection_anchor_ = 0;
  UiFont* normal_font_ = nullptr;
  UiFont* bold_font_ = nullptr;
  UiFont* italic_font_ = nullptr;
  UiColorRef text_color_;
  UiColorRef link_color_;
  UiColorRef back_color_;
  uint32_t options_;

  // Results of the last pass.
  int content_width_ = 0;
  int content_height_ = 0;
  int min_width_ = 0;
  int first_pass_height_ = 0;
  int first_pass_width_ = -1;
  int requested_width_ = 0;
  int requested_height_ = 0;
  int layout_width_ = 0;
  int layout_height_ = 0;
  int line_count_ = 0;
  int estimated_lines_ = 0;
  int pass_ = 0;
  int asked_width_ = -1;  // the last width whose height is known
  int asked_height_ = 0;

  std::u16string text_;
  int block_counter_ = 0;
  int unit_width_ = 0;
  int unit_height_ = 0;
  TextBlock root_;
  TextBlock* current_ = &root_;
  int depth_ = 0;          // of the current block below the root
  int refused_depth_ = 0;  // blocks refused below the deepest, whose end tags close nothing
  std::vector<TextLine> lines_;
  std::vector<TextRun> runs_;
  std::map<std::pair<int, int>, std::pair<int, int>> width_cache_;
  std::map<int, TextStyle> styles_;
  TextStyle style_;
  std::vector<std::unique_ptr<UiImage>> resources_;
  std::map<UiString, UiImage*> pictures_;
  std::map<int, std::unique_ptr<CvTextPrimitive>> elements_;
  uint32_t hot_key_ = 0;
  std::vector<TextAnchor> anchors_;
  std::vector<TextAnchor> links_;
  int current_anchor_ = -1;
  int current_link_ = -1;
  TextBlock* hovered_ = nullptr;
  TextBlock* last_pointed_ = nullptr;
  std::map<UiString, StyleClass> style_classes_;
  UiImage* background_image_ = nullptr;
  UiImage* water_image_ = nullptr;
  UiRectangle water_rect_;
  UiPoint scroll_;
  UiRectangle viewport_;
  UiRegion dirty_;
  std::map<UiString, std::unique_ptr<TextTooltip>> named_tooltips_;
  std::vector<std::unique_ptr<TextTooltip>> tooltips_;
  std::map<UiString, TextBlock*> block_ids_;
  std::vector<TextBlock*> blocks_by_id_;  // made on demand
  TextPaging* paging_ = nullptr;
  uint32_t placement_flags_ = 0;
  int margin_left_ = 0;
  int margin_right_ = 0;
  int margin_top_ = 0;
  int margin_bottom_ = 0;
};
