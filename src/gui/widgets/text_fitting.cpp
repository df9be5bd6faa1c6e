#include "gui/widgets/text_fitting.h"

#include <algorithm>
#include <ranges>
#include <vector>

#include "gui/toolkit/font.h"

UiString uiShortenPath(const UiString& path, const UiFont& font, int width) {
  constexpr int kFewestSeparators = 3;
  constexpr size_t kMostSeparators = 9;  // the rest belong to the tail
  std::vector<int> separators;
  for (int i = 0; i < path.length() && separators.size() < kMostSeparators; ++i) {
    if (path[i] == u'/' || path[i] == u'\\') separators.push_back(i);
  }
  const int count = separators.size();
  if (count < kFewestSeparators) return path;

  // The tail keeps the file's own directory for as long as it can.
  UiString candidate;
  for (int tail = count == kFewestSeparators ? count - 1 : count - 2; tail < count; ++tail) {
    for (int head = tail - 1; head >= 0; --head) {
      candidate = path.left(separators[head] + 1) + kUiEllipsis + path.mid(separators[tail]);
      if (font.getTextWidth(candidate) <= width) return candidate;
    }
  }
  return candidate;
}

int uiCountFitting(const UiString& text, const UiFont& font, int width) {
  const auto counts = std::views::iota(1, text.length() + 1);
  const auto fits = [&](int count) { return font.getTextWidth(text.text(), count) < width; };
  return std::ranges::partition_point(counts, fits) - counts.begin();
}
