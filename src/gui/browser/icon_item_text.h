// The text renderers of the cells of an icon item: each keeps the text of one cell, breaks it into
// lines for a width and draws it in the device's foreground and background colours.
#pragma once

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
  virtual UiString text() const = 0;
  // The height the whole text takes when broken for `width`, in lines of `font`.
  virtual int heightFor(int width, const UiFont* font) const = 0;
  // The height of the lines of the last break.
  virtual int fullTextHeight() const = 0;
  virtual int singleLineWidth(const UiFont* font) const = 0;
  // `expanded` shows every line of the text, not only those of the last break; `transparent`
  // leaves the background as it is; `hot` underlines.
  virtual void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool expanded,
                    bool transparent, bool hot, int style) = 0;
  // Breaks the text into at most `lines` lines of `width` (the last one cut with "..." when
  // `ellipsis` is set, and the text goes on); answers the width of the widest line.
  virtual int breakFor(const UiFont* font, int width, int lines, bool ellipsis) = 0;
  virtual bool empty() const = 0;
  virtual int lineCount() const = 0;
  virtual void createResources() {}
  virtual bool isFormatted() const { return false; }

  // How many leading characters of `text` fit in `width` (less the width of "..." when
  // `ellipsis` is set), and the width they take.
  static int fitChars(const UiFont* font, const char16_t* text, int length, int width,
                      bool ellipsis, int* fitted_width = nullptr);
};

// Plain text, broken at spaces, or inside a word that is wider than the line.
class CvIconItemTextSimple : public CvIconItemText {
 public:
  struct Line {
    int start = 0;
    int length = 0;
    bool ellipsis = false;
  };

  void setText(const UiString& text) override;
  UiString text() const override { return text_; }
  int heightFor(int width, const UiFont* font) const override;
  int fullTextHeight() const override;
  int singleLineWidth(const UiFont* font) const override;
  void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool expanded, bool transparent,
            bool hot, int style) override;
  int breakFor(const UiFont* font, int width, int lines, bool ellipsis) override;
  bool empty() const override { return text_.empty(); }
  int lineCount() const override { return static_cast<int>(lines_.size()); }

  const std::vector<Line>& lines() const { return lines_; }
  // The break without a limit of lines.
  static std::vector<Line> breakLines(const UiString& text, const UiFont* font, int width,
                                      int max_lines, bool ellipsis);

 private:
  UiString text_;
  std::vector<Line> lines_;
  const UiFont* font_ = nullptr;
};

// A bar for a percentage: the text is a number from 0 to 100, drawn as a filled part of the
// label rectangle with the number and "%" over it.
class CvIconItemProgress : public CvIconItemText {
 public:
  void setText(const UiString& text) override;
  UiString text() const override { return text_; }
  int heightFor(int width, const UiFont* font) const override;
  int fullTextHeight() const override { return height_; }
  int singleLineWidth(const UiFont* font) const override;
  void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool expanded, bool transparent,
            bool hot, int style) override;
  int breakFor(const UiFont* font, int width, int lines, bool ellipsis) override;
  bool empty() const override { return text_.empty(); }
  int lineCount() const override { return 1; }
  // 0 to 100; a text that is not a number counts as 0.
  int percent() const { return percent_; }

 private:
  UiString label() const;
  UiString text_;
  int percent_ = 0;
  int height_ = 0;
};

// Rich text, laid out by a text layout of the list's. The markup it was given stays its text, so
// that the list can still sort, group and edit by it.
class CvIconItemFormatted : public CvIconItemText {
 public:
  explicit CvIconItemFormatted(UiWindow* owner);
  ~CvIconItemFormatted() override;

  void setText(const UiString& text) override;
  UiString text() const override { return text_; }
  int heightFor(int width, const UiFont* font) const override;
  int fullTextHeight() const override;
  int singleLineWidth(const UiFont* font) const override;
  // In the device's colours; `transparent` leaves the background as it is.
  void draw(UiDC& dc, const UiFont* font, const UiRectangle& rect, bool expanded, bool transparent,
            bool hot, int style) override;
  int breakFor(const UiFont* font, int width, int lines, bool ellipsis) override;
  bool empty() const override;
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
