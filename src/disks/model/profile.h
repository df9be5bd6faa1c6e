// Timing of the storage model. A check-point notes its place when it is built and hands the
// elapsed uptime to a collector when it goes, by return or by exception. Recording is always on;
// the reports are for a developer who asks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Fdisk::Profile {

// Nanoseconds of uptime.
uint64_t ReadTicks();

// The file is compared by address, not by content.
struct PlaceKey {
  int line = 0;
  const char* file = nullptr;

  bool operator==(const PlaceKey&) const = default;
  bool operator<(const PlaceKey& other) const;
};

struct HistogramKey {
  PlaceKey place;
  uint64_t value = 0;

  bool operator==(const HistogramKey&) const = default;
  bool operator<(const HistogramKey& other) const;
};

template <typename Key>
struct Entry {
  Key key;
  uint64_t ticks = 0;
  const char* function = nullptr;  // That of the first check-point of the key.
  int32_t count = 0;
};

class Collector {
 public:
  virtual ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  virtual void ReportToFile(std::FILE* file) const = 0;
  virtual std::string Report() const = 0;
  virtual void Reset() = 0;
  virtual const char* GetDescription() const { return "NO"; }

 protected:
  Collector();
};

// Entries kept sorted by key.
template <typename Key>
class CollectorContainer : public Collector {
 public:
  CollectorContainer() { entries_.reserve(1000); }

  void Add(const Key& key, uint64_t ticks, const char* function);
  void Reset() override { entries_.clear(); }
  const std::vector<Entry<Key>>& entries() const { return entries_; }

 protected:
  std::vector<Entry<Key>> entries_;
};

// How often each place was passed and how long it took, the costliest first.
class StandardCollector : public CollectorContainer<PlaceKey> {
 public:
  void ReportToFile(std::FILE* file) const override;
  std::string Report() const override;
  const char* GetDescription() const override { return "STANDARD COLLECTOR"; }
};

// The same for each value that a check-point carries, such as the sectors of a request.
class HistogramCollector : public CollectorContainer<HistogramKey> {
 public:
  void ReportToFile(std::FILE* file) const override;
  std::string Report() const override;
  const char* GetDescription() const override { return "HISTOGRAM COLLECTOR"; }
};

StandardCollector& GetStandardCollector();
HistogramCollector& GetHistogramCollector();

class CheckPoint {
 public:
  CheckPoint(const char* file, int line, const char* function);
  ~CheckPoint();
  CheckPoint(const CheckPoint&) = delete;
  CheckPoint& operator=(const CheckPoint&) = delete;

 private:
  PlaceKey key_;
  uint64_t start_;
  const char* function_;
};

class HistogramCheckPoint {
 public:
  HistogramCheckPoint(const char* file, int line, const char* function, uint64_t value);
  ~HistogramCheckPoint();
  HistogramCheckPoint(const HistogramCheckPoint&) = delete;
  HistogramCheckPoint& operator=(const HistogramCheckPoint&) = delete;

 private:
  HistogramKey key_;
  uint64_t start_;
  const char* function_;
};

// Each collector in the order of registration, numbered from 1.
void ReportAll(std::FILE* file);
std::string ReportAllToString();
void ResetAll();

}  // namespace Fdisk::Profile
