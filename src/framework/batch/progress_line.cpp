/*
 * Measures the speed of a run and lays out its progress as one line that fits a terminal.
 * ProgressRate keeps a short series of samples, from which the speed and the time left are
 * derived; the caller passes both to FormatProgressLine in the parts. The stage comes from rich
 * text: PlainLines removes the markup, StageOfStepHeader joins title and rows with ": ", and
 * FittedStage later splits at the first ": " to shorten the title before the place.
 */
#include "framework/batch/progress_line.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/text/format_message.h"
#include "framework/text/number_format.h"
#include "texts/batch.h"

namespace Processor {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr size_t kBarWidth = 10;
constexpr uint32_t kWhole = 100;
constexpr double kBytesPerMegabyte = 1e6;
constexpr std::u16string_view kGap = u"  ";
constexpr std::u16string_view kEndOfLine = u"<endl/>";

// The lines of rich text, without their markup.
std::vector<std::u16string> PlainLines(std::u16string_view text) {
  std::vector<std::u16string> lines(1);
  for (size_t at = 0; at < text.size();) {
    // Tested before other markup, which is dropped without a trace and would take the line break
    // with it.
    if (text.substr(at).starts_with(kEndOfLine)) {
      lines.emplace_back();
      at += kEndOfLine.size();
    } else if (text[at] == u'<') {
      const size_t end = text.find(u'>', at);
      // A tag that is never closed swallows the rest of the text.
      at = end == text.npos ? text.size() : end + 1;
    } else {
      lines.back() += text[at++];
    }
  }
  for (std::u16string& line : lines) {
    const auto blank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
    while (!line.empty() && blank(line.back())) line.pop_back();
    line.erase(0, std::ranges::find_if_not(line, blank) - line.begin());
  }
  // Blank lines go, so callers can count rows by index whatever the spacing of the text.
  std::erase_if(lines, [](const std::u16string& line) { return line.empty(); });
  return lines;
}

// A stage too long for its room keeps its place, as in "Жесткий диск 2, D:", and loses its title
// first. What still does not fit is cut at the end of the line.
std::u16string FittedStage(std::u16string_view stage, size_t room) {
  constexpr std::u16string_view kCut = u"…: ";
  const size_t colon = stage.find(u": ");
  if (stage.size() <= room || colon == stage.npos) return std::u16string(stage);
  const std::u16string_view place = stage.substr(colon + 2);
  // With no room for even one character of the title, the place stands alone.
  if (place.size() + kCut.size() >= room) return std::u16string(place);
  // "Creating image: Disk 2, D:" in a room of 20 leaves 20 - 3 - 10 = 7 for the title: "Creatin…:
  // Disk 2, D:".
  std::u16string title(stage.substr(0, room - kCut.size() - place.size()));
  while (!title.empty() && title.back() == u' ') title.pop_back();
  return title.append(kCut).append(place);
}

}  // namespace

void ProgressRate::Add(nanoseconds now, uint64_t done, uint64_t total) {
  // The series must never fall in count or time: PerSecond subtracts unsigned counts, and a
  // smaller last one would wrap to a huge speed.
  if (!samples_.empty() && (done < samples_.back().second || now < samples_.back().first)) {
    samples_.clear();
  }
  total_ = total;
  samples_.emplace_back(now, done);
  // One sample older than the window stays, so that the span covers all of it. A count that stood
  // still before it moved tells nothing of its speed: the series begins where it last stood.
  while (samples_.size() > 2 &&
         (now - samples_[1].first >= kWindow || samples_[0].second == samples_[1].second)) {
    // With a sample each second from 0 to 6, the one at 0 goes and the one at 1 stays, a span of 5
    // seconds. Counts of 100, 100, 100, 200 shrink to the last two, which gives 100 a second and
    // not 33.
    samples_.pop_front();
  }
}

std::optional<double> ProgressRate::PerSecond() const {
  if (samples_.size() < 2) return std::nullopt;
  const auto& [first_time, first_done] = samples_.front();
  const auto& [last_time, last_done] = samples_.back();
  const std::chrono::duration<double> span = last_time - first_time;
  // Also keeps the division below from a span of zero.
  if (span < kLeastSpan) return std::nullopt;
  return static_cast<double>(last_done - first_done) / span.count();
}

std::optional<seconds> ProgressRate::Remaining() const {
  const std::optional<double> speed = PerSecond();
  if (!speed || *speed <= 0) return std::nullopt;
  // A count beyond the total leaves 0 to do; the unsigned difference would wrap otherwise.
  const uint64_t done = std::min(samples_.back().second, total_);
  // Rounds to the nearest second: 35 units at 10 a second give 4.
  return seconds(static_cast<int64_t>(static_cast<double>(total_ - done) / *speed + 0.5));
}

String RemainingTimeText(seconds left) {
  constexpr uint64_t kDay = 86400;
  constexpr uint64_t kHour = 3600;
  constexpr uint64_t kMinute = 60;
  // 3725 seconds split into 0 days, 1 hour, 2 minutes and 5 seconds; a negative time counts as 0.
  const auto total = static_cast<uint64_t>(std::max<int64_t>(left.count(), 0));
  const uint64_t days = total / kDay;
  const uint64_t hours = total / kHour % 24;
  const uint64_t minutes = total / kMinute % 60;
  const uint64_t rest = total % kMinute;
  return format_message(texts::kRemaining, days, hours, minutes, rest,
                        format_message(texts::kDays, days), format_message(texts::kHours, hours),
                        format_message(texts::kMinutes, minutes),
                        format_message(texts::kSeconds, rest));
}

String FormatProgressLine(const ProgressLineParts& parts, size_t columns) {
  // The limit keeps both the empty part of the bar and the padding of the number, which are
  // unsigned differences, from wrapping.
  const uint32_t percent = std::min(parts.percent, kWhole);
  // Rounds down, so 99 percent fills 9 cells and only 100 fills the bar.
  const size_t filled = percent * kBarWidth / kWhole;
  std::u16string line =
      u"[" + std::u16string(filled, u'#') + std::u16string(kBarWidth - filled, u'.') + u"] ";
  const std::string number = std::to_string(percent);
  line +=
      std::u16string(3 - number.size(), u' ') + std::u16string(number.begin(), number.end()) + u'%';
  if (parts.bytes_per_second) {
    const auto megabytes = NumberFormat::Create(String(u"#,##0.0"));
    const String rate = format_message(
        texts::kProgressRate, megabytes->Format(*parts.bytes_per_second / kBytesPerMegabyte));
    line.append(kGap).append(rate.View());
  }
  if (parts.remaining) {
    line.append(kGap).append(RemainingTimeText(*parts.remaining).View());
  }
  const size_t width = columns > 0 ? columns - 1 : 0;
  if (!parts.stage.isEmpty()) {
    line.append(kGap);
    // The gap is already in the line and so counts against the room.
    line.append(FittedStage(parts.stage.View(), width > line.size() ? width - line.size() : 0));
  }
  if (line.size() > width) {
    line.resize(width);
    // An empty line has no last character to replace.
    if (width > 0) line.back() = u'…';
  }
  return String(line);
}

String TitleOfRichText(const String& text) {
  const std::vector<std::u16string> lines = PlainLines(text.View());
  return lines.empty() ? String() : String(lines.front());
}

String StageOfStepHeader(const String& header) {
  const std::vector<std::u16string> lines = PlainLines(header.View());
  if (lines.size() < 2) return lines.empty() ? String() : String(lines.front());
  // The first line numbers the step among the others.
  std::u16string stage = lines[1];
  constexpr size_t kShownRows = 2;
  // Rows "Disk:\t2" and "Partition:\tD:" add ": Disk 2" and ", D:" to the title; the second label
  // is left out.
  for (size_t row = 2; row < lines.size() && row < 2 + kShownRows; ++row) {
    const std::u16string_view line = lines[row];
    const size_t tab = line.find(u'\t');
    // A row with an empty value ends here too, since PlainLines has trimmed its trailing tab.
    if (tab == line.npos) break;
    std::u16string_view label = line.substr(0, tab);
    if (label.ends_with(u':')) label.remove_suffix(1);
    const std::u16string_view value = line.substr(tab + 1);
    if (row == 2) {
      stage.append(u": ").append(label).append(u" ").append(value);
    } else {
      stage.append(u", ").append(value);
    }
  }
  return String(stage);
}

}  // namespace Processor
