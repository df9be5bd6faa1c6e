// Breaks a text into lines. It is measured once, so wrapping it to another width only adds numbers.
#pragma once

#include <vector>

#include "gui/base/string.h"

class UiApp;
class UiFont;

class UiWordLayout {
 public:
  enum class Alignment { kLeft, kCenter, kRight };

  struct Line {
    int start = 0;
    int end = 0;    // without the line feed
    int width = 0;  // without the trailing blanks
    int x = 0;
  };

  UiWordLayout(UiApp* app, const UiFont* font) : app_(app), font_(font) {}

  void setText(const UiString& text);
  // A word that is wider than `width` gets a line of its own.
  void layout(int width) { lines_ = wrap(width); }
  void justify(int width, Alignment alignment);

  const std::vector<Line>& lines() const { return lines_; }
  int getWidestLine() const;
  int getLayoutHeight() const;
  // Leaves the lines as they are.
  int getHeightForWidth(int width) const;

  // When only line feeds end lines.
  int getNaturalWidth() const { return natural_width_; }
  int getNaturalHeight() const;
  int getWidestWord() const { return widest_word_; }

 private:
  // What lies between two places where a line may end.
  struct Word {
    int start;
    int end;
    int width;  // with the trailing blanks
    int trailing_width;
    bool ends_paragraph;
  };

  Word measure(const UiString& text, int start, int end) const;
  std::vector<Line> wrap(int width) const;

  UiApp* app_;
  const UiFont* font_;
  std::vector<Word> words_;
  std::vector<Line> lines_;
  int paragraphs_ = 1;
  int natural_width_ = 0;
  int widest_word_ = 0;
};
