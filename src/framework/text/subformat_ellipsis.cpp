// The subformats that shorten a text to the length given as their style.

#include "framework/text/break_iterator.h"
#include "framework/text/subformat.h"

namespace Processor {
namespace {

constexpr std::u16string_view kEllipsis = u"...";
constexpr int32_t kEllipsisLength = kEllipsis.size();

// The last word boundary up to `limit`; the limit itself when the first word is longer.
int32_t WordsUpTo(const String& text, int32_t limit) {
  int32_t end = 0;
  if (const auto words = BreakIterator::Create(BreakKind::kWord)) {
    for (words->SetText(text); words->IsValid() && words->Position() <= limit; words->Next()) {
      end = words->Position();
    }
  }
  return end > 0 ? end : text.getChar32Start(limit);
}

std::vector<int32_t> FirstSeparators(const String& path) {
  constexpr size_t kMostSeparators = 10;
  std::vector<int32_t> found;
  for (int32_t i = 0; i < path.length() && found.size() < kMostSeparators; ++i) {
    if (path[i] == u'\\' || path[i] == u'/') found.push_back(i);
  }
  return found;
}

}  // namespace

String SubformatEllipsis(const Variant& argument, const PlaceholderFields& fields) {
  const String text = argument.ToString();
  const int64_t most = fields.style.Number();
  if (most <= kEllipsisLength || text.length() <= most) return text;
  return text.tempSubString(0, WordsUpTo(text, most - kEllipsisLength)) + String(kEllipsis);
}

// Drops whole components from the middle, keeping the file's own folder for as long as it can.
String SubformatPathEllipsis(const Variant& argument, const PlaceholderFields& fields) {
  constexpr size_t kLeastSeparators = 3;
  const String path = argument.ToString();
  const std::vector<int32_t> separators = FirstSeparators(path);
  const size_t count = separators.size();
  if (count < kLeastSeparators) return path;

  String shortened;
  for (size_t tail = count - (count == kLeastSeparators ? 1 : 2); tail < count; ++tail) {
    for (size_t head = tail; head-- > 0;) {
      shortened = path.tempSubString(0, separators[head] + 1) + String(kEllipsis) +
                  path.tempSubString(separators[tail]);
      if (shortened.length() <= fields.style.Number()) return shortened;
    }
  }
  return shortened;
}

}  // namespace Processor
