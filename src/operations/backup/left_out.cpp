/*
 * Collects what a run could not bring over whole and turns it into lines and headed paragraphs for
 * the user. Entries, parts of folders and places kept by a volume share one bounded list,
 * entries_, where the `folder_part` and `kept` marks tell them apart; files and places with zeros
 * have a list of their own. Counters run beside the lists and go on past kMostKept, so the closing
 * "more" lines are worked out from a counter less the lines already made. The Add methods fill
 * this state during the run, Append joins two runs, and Paragraphs reads it at the end.
 */
#include "operations/backup/left_out.h"

#include <iterator>
#include <numeric>
#include <utility>

#include "framework/text/format_message.h"
#include "texts/file_backup.h"

namespace DaProcessor {
namespace {

using Processor::format_message;

// The ranges of one file named on its line; the rest are counted.
constexpr size_t kNamedRanges = 4;

// The first line that says something, without the tags that mean something only to developers.
String FirstLine(const String& text) {
  // A view into `text`, which outlives the loop. A reason of "\n  \nLost block\nDetails" gives
  // "Lost block": the empty and the blank line are passed over after trimming.
  const std::u16string_view whole = text.View();
  size_t start = 0;
  while (start < whole.size()) {
    size_t end = whole.find(u'\n', start);
    // The last line may have no newline after it; `start` then becomes size + 1 and ends the loop.
    if (end == std::u16string::npos) end = whole.size();
    String line(whole.substr(start, end - start));
    line.trim();
    if (!line.isEmpty()) return line;
    start = end + 1;
  }
  return {};
}

// The headings over the places kept by the volume, in the order told.
constexpr std::pair<Kept, TextId> kKeptHeadings[] = {
    {Kept::kMended, texts::kRecordsReadMendedEntries},
    {Kept::kWithout, texts::kRecordsReadWithoutEntries},
    {Kept::kThroughCopy, texts::kCopiesReadEntries},
    {Kept::kAsRead, texts::kKeptAsReadEntries},
    {Kept::kWithZeros, texts::kKeptWithZerosEntries},
    {Kept::kCut, texts::kKeptCutEntries},
    {Kept::kWhole, texts::kKeptWholeEntries},
    {Kept::kFound, texts::kFoundEntries},
};
// Paragraphs walks this table alone, so a kind without a row would be counted but never told.
static_assert(std::size(kKeptHeadings) == kKeptKinds);

String MoreLine(uint64_t more) {
  return format_message(texts::kMoreListed, static_cast<int64_t>(more));
}

}  // namespace

void LeftOut::AddEntry(const String& what, const String& why) {
  // Counted before the limit is looked at: with 1200 entries, 1000 are stored and the count is
  // still 1200.
  ++entry_count_;
  if (entries_.size() < kMostKept) entries_.push_back({what, FirstLine(why)});
}

// The asked entries are counted within entry_count_ too, which lets Paragraphs subtract one from
// the other.
void LeftOut::AddEntry(const String& what, const String& why, Question question, bool asked) {
  ++entry_count_;
  if (asked) ++asked_count_;
  if (entries_.size() < kMostKept) entries_.push_back({what, FirstLine(why), question, asked});
}

void LeftOut::AddFolderPart(const String& what, const String& why, std::optional<uint64_t> entries,
                            bool asked) {
  // An asked part goes into both totals, so asked_parts_ never exceeds parts_. A part of unknown
  // size adds 0: parts of 5 and of unknown size give a count of 2 and 5 known entries, hence "at
  // least".
  for (FolderParts* parts : {&parts_, asked ? &asked_parts_ : nullptr}) {
    if (!parts) continue;
    ++parts->count;
    parts->known_entries += entries.value_or(0);
  }
  if (entries_.size() < kMostKept) {
    entries_.push_back({what, FirstLine(why), Question::kFolderPartLost, asked, true});
  }
}

void LeftOut::AddKept(const String& what, const String& why, Kept how) {
  // KeptIndex takes one off the value, so `how` must be numbered from 1. entry_count_ stays as it
  // is, since a kept place is not left out.
  ++kept_counts_[KeptIndex(how)];
  if (entries_.size() < kMostKept) {
    entries_.push_back({.what = what, .why = FirstLine(why), .kept = how});
  }
}

// Places with zeros that cost nothing are subtracted, as are the three harmless ways of keeping.
// Five kept places, of which two were read through a copy, one without its record and one mended,
// leave 5 > 4, so the answer is true. Sectors taken from a base do not matter here, though empty()
// looks at them.
bool LeftOut::CostsRestoredVolumes() const {
  // A record read through its copy, without it, or mended in memory, is named as kept so too.
  return entry_count_ != 0 || parts_.count != 0 || zeroed_count_ > zeroed_costing_nothing_ ||
         KeptCount() >
             KeptCount(Kept::kThroughCopy) + KeptCount(Kept::kWithout) + KeptCount(Kept::kMended) ||
         !unnamed_damage_.empty();
}

uint64_t LeftOut::KeptCount() const {
  // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
  return std::accumulate(kept_counts_.begin(), kept_counts_.end(), uint64_t{0});
}

LeftOut::ZeroedFile* LeftOut::FileOf(std::u16string path) {
  // Only the last record is compared, which is why the ranges of one file must come together. The
  // pointer returned holds only until zeroed_ next grows.
  if (!zeroed_.empty() && zeroed_.back().path == path) return &zeroed_.back();
  ++zeroed_count_;
  if (zeroed_.size() == kMostKept) return nullptr;
  zeroed_.push_back({.path = std::move(path)});
  return &zeroed_.back();
}

void LeftOut::AddZeroed(std::u16string_view path, std::u16string_view stream, uint64_t first,
                        uint64_t last) {
  // A named stream gets a record apart from its file's main bytes, with its own ranges.
  if (ZeroedFile* file = FileOf(std::u16string(path).append(stream))) {
    if (file->ranges.size() < kNamedRanges) {
      file->ranges.push_back({first, last});
    } else {
      // Six ranges leave four stored and `more` at 2.
      ++file->more;
    }
  }
}

void LeftOut::AddMoreZeroed(std::u16string_view path, uint64_t more) {
  // Only the first path.size() characters are compared, because the stored path may have a
  // stream's name after it.
  if (zeroed_.empty() || zeroed_.back().path.compare(0, path.size(), path) != 0) return;
  zeroed_.back().more += more;
}

// `line` must not be empty: a filled `place` is what marks the record as no file for ZeroedLines
// and ZeroedFilesWhere.
void LeftOut::AddZeroedPlace(const String& line, Cost cost) {
  ++zeroed_count_;
  ++zeroed_places_;
  if (cost == Cost::kNothingRestored) ++zeroed_costing_nothing_;
  if (zeroed_.size() < kMostKept) zeroed_.push_back({.place = line});
}

LeftOut LeftOut::ZeroedFilesWhere(const std::function<bool(std::u16string_view path)>& keep) const {
  LeftOut kept;
  for (const ZeroedFile& file : zeroed_) {
    // Places have no path to ask `keep` about. Files beyond the stored ones cannot be asked about
    // either, so the result counts just those copied.
    if (!file.place.isEmpty() || !keep(file.path)) continue;
    ++kept.zeroed_count_;
    kept.zeroed_.push_back(file);
  }
  return kept;
}

LeftOut LeftOut::WithoutZeroed() const {
  LeftOut rest = *this;
  rest.zeroed_.clear();
  // The counters must go with the list, or ZeroedLines would still tell of "more" files with none
  // named.
  rest.zeroed_count_ = 0;
  rest.zeroed_places_ = 0;
  rest.zeroed_costing_nothing_ = 0;
  return rest;
}

LeftOut LeftOut::LeftOutAlone() const {
  LeftOut rest = WithoutZeroed();
  // Entries and kept_counts_ are cleared together; entry_count_ needs no change, as AddKept never
  // raised it.
  std::erase_if(rest.entries_, [](const Entry& entry) { return entry.kept.has_value(); });
  rest.kept_counts_ = {};
  rest.from_base_.clear();
  return rest;
}

// Stored items stop at kMostKept while counts add up in full: 900 and 300 plain entries give 1000
// stored and a count of 1200. `later` must be another object, since the loops would otherwise grow
// the vector they walk.
void LeftOut::Append(const LeftOut& later) {
  for (const Entry& entry : later.entries_) {
    if (entries_.size() < kMostKept) entries_.push_back(entry);
  }
  entry_count_ += later.entry_count_;
  asked_count_ += later.asked_count_;
  for (const auto& [parts, more] :
       {std::pair{&parts_, &later.parts_}, std::pair{&asked_parts_, &later.asked_parts_}}) {
    parts->count += more->count;
    parts->known_entries += more->known_entries;
  }
  for (const ZeroedFile& file : later.zeroed_) {
    if (zeroed_.size() < kMostKept) zeroed_.push_back(file);
  }
  zeroed_count_ += later.zeroed_count_;
  zeroed_places_ += later.zeroed_places_;
  zeroed_costing_nothing_ += later.zeroed_costing_nothing_;
  for (size_t how = 0; how < kKeptKinds; ++how) kept_counts_[how] += later.kept_counts_[how];
  from_base_.insert(from_base_.end(), later.from_base_.begin(), later.from_base_.end());
  unnamed_damage_.insert(unnamed_damage_.end(), later.unnamed_damage_.begin(),
                         later.unnamed_damage_.end());
  parts_left_out_ = parts_left_out_ || later.parts_left_out_;
  chains_saved_.insert(chains_saved_.end(), later.chains_saved_.begin(), later.chains_saved_.end());
  names_stood_in_.insert(names_stood_in_.end(), later.names_stood_in_.begin(),
                         later.names_stood_in_.end());
}

// `count` must cover the same entries that `take` accepts, those not stored included. With `most`
// 2 and `count` 5 the result is two names and a line for 3 more, so it can hold `most` + 1 lines.
std::vector<String> LeftOut::LinesOf(size_t most, uint64_t count, bool with_reasons,
                                     const std::function<bool(const Entry&)>& take) const {
  std::vector<String> lines;
  for (const Entry& entry : entries_) {
    if (lines.size() == most) break;
    if (!take(entry)) continue;
    String line = entry.what;
    if (with_reasons && !entry.why.isEmpty()) line.append(String(u" ")).append(entry.why);
    lines.push_back(std::move(line));
  }
  if (count > lines.size()) lines.push_back(MoreLine(count - lines.size()));
  return lines;
}

std::vector<String> LeftOut::EntryLines(size_t most) const {
  return LinesOf(most, entry_count_, true,
                 [](const Entry& entry) { return !entry.folder_part && !entry.kept; });
}

std::vector<String> LeftOut::AskedLines(size_t most) const {
  return LinesOf(most, asked_count_, false, [](const Entry& entry) {
    return entry.asked && !entry.folder_part && !entry.kept;
  });
}

std::vector<String> LeftOut::AskedPartLines(size_t most) const {
  return LinesOf(most, asked_parts_.count, false,
                 [](const Entry& entry) { return entry.asked && entry.folder_part; });
}

String FolderPartsHeading(const LeftOut::FolderParts& parts) {
  const auto count = static_cast<int64_t>(parts.count);
  // Zero stands both for sizes never told and for sizes told as 0; neither gives a useful "at
  // least".
  if (parts.known_entries == 0) return format_message(texts::kLeftOutFolderParts, count);
  return format_message(texts::kLeftOutFolderPartsAtLeast, count,
                        static_cast<int64_t>(parts.known_entries));
}

std::vector<String> LeftOut::ZeroedLines(size_t most) const {
  std::vector<String> lines;
  for (const ZeroedFile& file : zeroed_) {
    if (lines.size() == most) break;
    if (!file.place.isEmpty()) {
      lines.push_back(file.place);
      continue;
    }
    String ranges;
    for (const Range& range : file.ranges) {
      if (!ranges.isEmpty()) ranges.append(String(u", "));
      ranges.append(format_message(texts::kZeroedRange, static_cast<int64_t>(range.first),
                                   static_cast<int64_t>(range.last)));
    }
    // Follows the named ranges on the same line, after a space.
    if (file.more != 0) {
      ranges.append(String(u" "))
          .append(format_message(texts::kMoreZeroedRanges, static_cast<int64_t>(file.more)));
    }
    lines.push_back(format_message(texts::kZeroedFile, String(file.path), ranges));
  }
  if (zeroed_count_ > lines.size()) lines.push_back(MoreLine(zeroed_count_ - lines.size()));
  return lines;
}

std::vector<LeftOut::Paragraph> LeftOut::Paragraphs(size_t most, Asked asked) const {
  std::vector<Paragraph> paragraphs;
  if (zeroed_count_ != 0) {
    paragraphs.push_back({false,
                          String(HasZeroedPlaces() ? texts::kZeroedPlaces : texts::kZeroedFiles),
                          ZeroedLines(most)});
  }
  for (const auto& [how, heading] : kKeptHeadings) {
    const uint64_t count = KeptCount(how);
    if (count == 0) continue;
    // An entry without `kept` compares unequal to every `how`, so plain entries and folder parts
    // stay out.
    paragraphs.push_back(
        {true, format_message(heading, static_cast<int64_t>(count)),
         LinesOf(most, count, true, [how](const Entry& entry) { return entry.kept == how; })});
  }
  if (!unnamed_damage_.empty()) {
    // Told in full, without regard to `most`, as are the lines from a base below.
    paragraphs.push_back({false, String(texts::kUnnamedDamage), unnamed_damage_});
  }
  const bool with_asked = asked == Asked::kWith;
  // The count and the filter below must leave out the same entries. Of 7 entries with 3 asked,
  // kWithout gives a heading for 4 and skips the asked ones.
  if (const uint64_t count = with_asked ? entry_count_ : entry_count_ - asked_count_; count != 0) {
    paragraphs.push_back({true, format_message(texts::kLeftOutEntries, static_cast<int64_t>(count)),
                          LinesOf(most, count, true, [with_asked](const Entry& entry) {
                            return !entry.folder_part && !entry.kept &&
                                   (with_asked || !entry.asked);
                          })});
  }
  // Cannot fall below zero, as AddFolderPart and Append raise both totals alike: {5, 20} less
  // asked {2, 8} leaves {3, 12}.
  const FolderParts parts = with_asked
                                ? parts_
                                : FolderParts{parts_.count - asked_parts_.count,
                                              parts_.known_entries - asked_parts_.known_entries};
  if (parts.count != 0) {
    paragraphs.push_back({true, FolderPartsHeading(parts),
                          LinesOf(most, parts.count, true, [with_asked](const Entry& entry) {
                            return entry.folder_part && (with_asked || !entry.asked);
                          })});
  }
  if (!from_base_.empty()) paragraphs.push_back({false, String(texts::kTakenFromBase), from_base_});
  return paragraphs;
}

}  // namespace DaProcessor
