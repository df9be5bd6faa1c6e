/*
 * Gathers timings per source place, or per place and value, and prints them. A check-point's
 * destructor sends its elapsed ticks to one of two collectors, which merges them into a vector
 * sorted by key. Collectors enter themselves in a fixed table when they are built, and the reports
 * and the reset walk that table. No lock guards this state, so recording and reporting belong on
 * one thread.
 */
#include "disks/model/profile.h"

#include <algorithm>
#include <array>
#include <cinttypes>

#include "platform/clock.h"

namespace Fdisk::Profile {
namespace {

// Room for more collectors than there are.
constinit std::array<Collector*, 8> collectors{};
// The slots below this count are filled without gaps.
constinit int collector_count = 0;

constinit StandardCollector* standard_collector = nullptr;
constinit HistogramCollector* histogram_collector = nullptr;

std::string Format(const char* format, auto... arguments) {
  std::array<char, 512> text;
  const int length = std::snprintf(text.data(), text.size(), format, arguments...);
  // snprintf returns the length that the whole text would have had, so the clamp cuts a longer one
  // to the 511 characters that fit.
  return std::string(text.data(), std::clamp<size_t>(length, 0, text.size() - 1));
}

double GigaTicks(uint64_t ticks) { return static_cast<double>(ticks) / 1e9; }
double AverageGigaTicks(uint64_t ticks, int32_t count) {
  // The division is in whole ticks and drops the fraction; a count of 0 yields 0 instead of a
  // division by zero.
  return count > 0 ? GigaTicks(ticks / static_cast<uint64_t>(count)) : 0;
}

std::vector<std::string> StandardPieces(const std::vector<Entry<PlaceKey>>& entries) {
  // Sorts a copy, because Add searches the collector's own entries by key and needs that order
  // intact. Places with equal ticks stay in key order.
  std::vector<Entry<PlaceKey>> sorted = entries;
  std::ranges::stable_sort(sorted, [](const auto& a, const auto& b) { return a.ticks > b.ticks; });
  std::vector<std::string> pieces;
  for (const Entry<PlaceKey>& entry : sorted) {
    pieces.push_back(Format(
        "\nfunction: %s\nfile: %s\nline: %d\ncount: %d\ngiga ticks: %f\navg. giga ticks: %f\n",
        entry.function, entry.key.file, entry.key.line, entry.count, GigaTicks(entry.ticks),
        AverageGigaTicks(entry.ticks, entry.count)));
  }
  return pieces;
}

std::vector<std::string> HistogramPieces(const std::vector<Entry<HistogramKey>>& entries) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry<HistogramKey>& entry = entries[i];
    std::string piece;
    // Keys sort by place before value, so the entries of one place are adjacent and its heading is
    // printed once, ahead of its first value.
    if (i == 0 || !(entries[i - 1].key.place == entry.key.place)) {
      piece = Format("\nfunction: %s\nfile: %s\nline: %d\n", entry.function, entry.key.place.file,
                     entry.key.place.line);
    }
    piece += Format("value = %" PRIu64 ", count = %d, giga ticks = %f, avg. giga ticks = %f\n",
                    entry.key.value, entry.count, GigaTicks(entry.ticks),
                    AverageGigaTicks(entry.ticks, entry.count));
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

void Write(std::FILE* file, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) std::fwrite(piece.data(), 1, piece.size(), file);
}

std::string Join(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

}  // namespace

uint64_t ReadTicks() { return static_cast<uint64_t>(platform::PeekUptime().count()); }

// The line decides first, so places of different files are interleaved. The addresses are compared
// as integers, since ordering unrelated pointers directly gives an unspecified result.
bool PlaceKey::operator<(const PlaceKey& other) const {
  if (line != other.line) return line < other.line;
  return reinterpret_cast<uintptr_t>(file) < reinterpret_cast<uintptr_t>(other.file);
}

bool HistogramKey::operator<(const HistogramKey& other) const {
  if (!(place == other.place)) return place < other.place;
  return value < other.value;
}

Collector::Collector() {
  // With all eight slots taken, a further collector still records but stays out of the reports and
  // of ResetAll.
  if (collector_count < static_cast<int>(collectors.size())) collectors[collector_count++] = this;
}

Collector::~Collector() {
  const auto end = collectors.begin() + collector_count;
  const auto found = std::find(collectors.begin(), end, this);
  // Reached by a collector that found the table full.
  if (found == end) return;
  // Closes the gap and keeps the order: when the second of three goes, the third moves into its
  // slot and the last slot becomes null.
  std::move(found + 1, end, found);
  collectors[--collector_count] = nullptr;
}

// The search finds the first entry not below the key. An equal key is added to in place and keeps
// its function name; another key is inserted at that spot, which keeps the vector sorted for the
// next search.
template <typename Key>
void CollectorContainer<Key>::Add(const Key& key, uint64_t ticks, const char* function) {
  const auto at =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const Entry<Key>& entry, const Key& k) { return entry.key < k; });
  if (at != entries_.end() && at->key == key) {
    ++at->count;
    at->ticks += ticks;
    return;
  }
  entries_.insert(at, Entry<Key>{key, ticks, function, 1});
}

// The body of Add is in this source and not in the header, so each key type in use needs its
// instantiation here.
template class CollectorContainer<PlaceKey>;
template class CollectorContainer<HistogramKey>;

void StandardCollector::ReportToFile(std::FILE* file) const {
  Write(file, StandardPieces(entries_));
}
std::string StandardCollector::Report() const { return Join(StandardPieces(entries_)); }

void HistogramCollector::ReportToFile(std::FILE* file) const {
  Write(file, HistogramPieces(entries_));
}
std::string HistogramCollector::Report() const { return Join(HistogramPieces(entries_)); }

// Made at the first check-point, which runs on the one thread that drives the model; they live
// until the program ends.
StandardCollector& GetStandardCollector() {
  if (standard_collector == nullptr) standard_collector = new StandardCollector;
  return *standard_collector;
}

HistogramCollector& GetHistogramCollector() {
  if (histogram_collector == nullptr) {
    // Registers the standard collector first, so its report precedes the histogram's whichever
    // kind of check-point runs first.
    GetStandardCollector();
    histogram_collector = new HistogramCollector;
  }
  return *histogram_collector;
}

CheckPoint::CheckPoint(const char* file, int line, const char* function)
    : key_{line, file}, start_(ReadTicks()), function_(function) {}

// The collector is fetched before the clock is read, so the first check-point's time includes
// building it. Times are inclusive: a check-point inside another counts in both.
CheckPoint::~CheckPoint() { GetStandardCollector().Add(key_, ReadTicks() - start_, function_); }

HistogramCheckPoint::HistogramCheckPoint(const char* file, int line, const char* function,
                                         uint64_t value)
    : key_{{line, file}, value}, start_(ReadTicks()), function_(function) {}

HistogramCheckPoint::~HistogramCheckPoint() {
  GetHistogramCollector().Add(key_, ReadTicks() - start_, function_);
}

void ReportAll(std::FILE* file) {
  // Makes sure that both collectors exist, so their headings appear even when nothing has been
  // recorded.
  GetHistogramCollector();
  for (int i = 0; i < collector_count; ++i) {
    std::fprintf(file, "\nCOLLECTOR %d, DESCRIPTION: %s\n", i + 1, collectors[i]->GetDescription());
    collectors[i]->ReportToFile(file);
  }
}

std::string ReportAllToString() {
  GetHistogramCollector();
  std::string text;
  for (int i = 0; i < collector_count; ++i) {
    text += Format("COLLECTOR %d, DESCRIPTION: %s\n\n", i + 1, collectors[i]->GetDescription());
    text += collectors[i]->Report();
  }
  return text;
}

void ResetAll() {
  // The collectors stay registered. A check-point open during the reset still records its whole
  // time afterwards, including the part before the reset.
  for (int i = 0; i < collector_count; ++i) collectors[i]->Reset();
}

}  // namespace Fdisk::Profile
