// The text renderers of the cells of an icon item: each keeps the text of one cell, breaks it into
// lines for a width and draws it in the device's foreground and background colours.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/object/auto_ref.h"
#include "gui/base/geometry.h"
#include "gui/base/string.h"

class CvTextLayout;
class UiDC;
class UiFont;
class UiWindow;

class CvIconItemText {
 public:
  virtual ~CvIconItemText() = default;

  virtual void setText(const UiString& text) = 0;
  virtual UiString getText() const = 0;
  // The height the whole text takes when broken for `width`, in lines of `font`.
  virtual int heightForWidth(const UiFont* font, int /*width*/) const { return height(font); }
  // The height of the lines of the last layout.
  virtual int height(const UiFont* font) const = 0;
  // The width of the whole text on one line.
  virtual int width(const UiFont* font) const = 0;
  // `expanded` shows every line of the text, not only those of the last layout; `transparent`
  // leaves the background as it is; `hot` underlines.
  virtual void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool expanded,
                    bool transparent, bool hot, int style) = 0;
  // Breaks the text into at most `lines` lines of `width` (the last one cut with "..." when
  // `ellipsis` is set, and the text goes on); answers the width of the widest line.
  virtual int layout(const UiFont* font, int width, int lines, bool ellipsis) = 0;
  virtual bool isEmpty() const = 0;
  virtual int lineCount() const = 0;
  virtual void createResources() {}
  virtual bool isFormatted() const { return false; }

  // How many leading characters of `text` fit in `width` (less the width of "..." when
  // `ellipsis` is set), and the width they take.
  static int fitChars(const UiFont* font, const char16_t* text, int length, int width,
                      bool ellipsis, int* fitted_width = nullptr);
};

// Plain text, broken into lines with the application's line-break rules and cut with "...".
class CvIconItemTextSimple : public CvIconItemText {
 public:
  struct Line {
    int start = 0;  // first character
    int end = 0;    // one past the last character
    int width = 0;  // in pixels, without a "..." drawn after it
  };
  enum : uint32_t { kCut = 0x1, kLaidOut = 0x2 };

  void setText(const UiString& text) override;
  UiString getText() const override { return text_; }
  // Before the text's first layout, the height it would take at `width`.
  int heightForWidth(const UiFont* font, int width) const override;
  int height(const UiFont* font) const override;
  int width(const UiFont* font) const override;
  // `all_lines` draws every line (otherwise two at most, the cut one with "..."); `opaque_text`
  // draws the characters with their background box and leaves the rest of `rect` alone, otherwise
  // the characters are drawn without background and the rest of `rect` is filled with the
  // device's background colour. `style` 1 and 2 put "..." after every line of a cut text, 3
  // centres the lines.
  void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool all_lines, bool opaque_text,
            bool underline, int style) override;
  // Breaks the text for `width` into lines; the line `lines` (or the first with `single_line`)
  // is cut with "..." when the text goes on after it. Answers the width of the widest line.
  int layout(const UiFont* font, int width, int lines, bool single_line) override;
  bool isEmpty() const override { return text_.empty(); }
  int lineCount() const override { return static_cast<int>(lines_.size()); }

  const std::vector<Line>& lines() const { return lines_; }
  uint32_t state() const { return state_; }
  bool cut() const { return state_ & kCut; }

 private:
  std::vector<Line> lines_;
  UiString text_;
  uint32_t state_ = 0;
};

// A cell drawn as a filled black box, its text laid out as plain text 20 pixels narrower.
class CvIconItemProgress : public CvIconItemTextSimple {
 public:
  static constexpr int kReserved = 20;

  int width(const UiFont* font) const override;
  void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool all_lines, bool opaque_text,
            bool underline, int style) override;
  int layout(const UiFont* font, int width, int lines, bool single_line) override;
};

// Rich text, laid out by a text layout of the list's. The markup it was given stays its text, so
// that the list can still sort, group and edit by it.
class CvIconItemFormatted : public CvIconItemText {
 public:
  explicit CvIconItemFormatted(UiWindow* owner);
  ~CvIconItemFormatted() override;

  void setText(const UiString& text) override;
  UiString getText() const override { return text_; }
  int heightForWidth(const UiFont* font, int width) const override;
  int height(const UiFont* font) const override;
  // As wide as the text wants on one line, which the list asks before it lays the text out.
  int width(const UiFont* font) const override;
  // In the device's colours; `transparent` leaves the background as it is.
  void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool expanded, bool transparent,
            bool hot, int style) override;
  int layout(const UiFont* font, int width, int lines, bool ellipsis) override;
  bool isEmpty() const override;
  int lineCount() const override;
  void createResources() override;
  bool isFormatted() const override { return true; }

 private:
  void useFont(const UiFont* font) const;
  // Lays the text out again only for a new width, font or text.
  void layoutFor(int width) const;

  Processor::AutoRef<CvTextLayout> layout_;
  UiString text_;
  mutable int laid_width_ = -1;
};
