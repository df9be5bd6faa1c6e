// A run's progress as one line of text, for a terminal: the bar, the percentage, the speed over the
// last seconds, the time left at that speed, and the stage.
//
//   [####......]  42%  85,3 Мб/с  Осталось 12 секунд  Создание образа раздела: Жесткий диск 2, D:
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "runtime/base/string.h"

namespace Processor {

// How fast a count grows over the last seconds.
class ProgressRate {
 public:
  static constexpr std::chrono::seconds kWindow{5};
  // The least history that gives a speed.
  static constexpr std::chrono::seconds kLeastSpan{1};

  // `done` of `total` at `now`. A count that goes back begins a new series, and so does one that
  // moves after it has stood still since the series began.
  void Add(std::chrono::nanoseconds now, uint64_t done, uint64_t total);
  void Clear() { samples_.clear(); }

  // Units a second.
  std::optional<double> PerSecond() const;
  // Until `total`, at that speed; nothing while the count stands still.
  std::optional<std::chrono::seconds> Remaining() const;

 private:
  std::deque<std::pair<std::chrono::nanoseconds, uint64_t>> samples_;
  uint64_t total_ = 0;
};

struct ProgressLineParts {
  uint32_t percent = 0;
  std::optional<double> bytes_per_second;
  std::optional<std::chrono::seconds> remaining;
  String stage;
};

// As the window's list of operations says it: "Осталась 1 минута 5 секунд", "Осталось 3 часа".
String RemainingTimeText(std::chrono::seconds left);

// At most `columns` - 1 characters, so that a terminal never wraps it; the stage is cut first, its
// title before its place.
String FormatProgressLine(const ProgressLineParts& parts, size_t columns);

// The first line of rich text, without its markup: the title of an operation's description.
String TitleOfRichText(const String& text);

// The stage that a step's header names, on one line: its title, the first row with its label and
// the value of the next, as in "Создание образа раздела: Жесткий диск 2, D:". The header is rich
// text: the step's number, its title, and rows of "label:\tvalue".
String StageOfStepHeader(const String& header);

}  // namespace Processor
