// Simulated disk faults, for testing: a disk of a computer can be replaced by a wrapper whose
// sector device lets chosen sector ranges of reads or writes fail, or succeed with the data that
// passes zeroed or randomised. Every layer above meets the faults through the ordinary device.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "disks/model/disk.h"

namespace Fdisk::ErrorSimulation {

// The code of every simulated fault's cause, and of a refused rule.
inline constexpr uint32_t kSimulatedErrorCode = 0x102710;

// The model's own random numbers, in 0 .. 2^31 - 1, shared by every simulated disk; a seed makes a
// run repeatable.
void SeedRandom(uint32_t seed);
int32_t Random();

// One configured fault of a disk.
struct ErrorSimulationRecord {
  int32_t operation = 0;  // 2 read, 3 write.
  uint64_t first_sector = 0;
  uint64_t sector_count = 0;
  uint32_t corruption_mode = 0;  // Kinds 2 and 3: 1 zero, 2 randomise some words, 3 all words.
  uint32_t kind = 0;             // 0 fail, 1 fail at random, 2 corrupt, 3 corrupt at random.
  uint16_t error_code = 0;       // Kinds 0 and 1.
};

class ErrorDescription {
 public:
  virtual ErrorRef Apply(int32_t operation, uint64_t first_sector, void* data, uint64_t count) = 0;
  virtual ~ErrorDescription() = default;
};

// Leaves the data alone and fails with the code, caused by a kSimulatedErrorCode error. Code 0
// gives the cause alone.
class AbortedErrorDescription : public ErrorDescription {
 public:
  explicit AbortedErrorDescription(uint32_t code) : code_(code) {}
  ErrorRef Apply(int32_t operation, uint64_t first_sector, void* data, uint64_t count) override;

 private:
  uint32_t code_;
};

// Changes the data as the mode says and succeeds.
class NotAbortedErrorDescription : public ErrorDescription {
 public:
  NotAbortedErrorDescription(uint32_t mode, uint32_t sector_size)
      : mode_(mode), sector_size_(sector_size) {}
  ErrorRef Apply(int32_t operation, uint64_t first_sector, void* data, uint64_t count) override;

 private:
  uint32_t mode_;
  uint32_t sector_size_;
};

class SequenceGenerator {
 public:
  virtual ~SequenceGenerator() = default;
  // 0 chooses the first description of a TwoComposeErrorDescription, any other value the second.
  virtual int32_t Next() = 0;
};

// 0 for the first n - 1 calls, 1 from the n-th on.
class EachNthGenerator : public SequenceGenerator {
 public:
  explicit EachNthGenerator(int32_t n) : n_(n) {}
  int32_t Next() override;

 private:
  int32_t n_;
  int32_t calls_ = 0;
};

// 1 for the first n calls, 0 afterwards.
class FirstNthGenerator : public SequenceGenerator {
 public:
  explicit FirstNthGenerator(int32_t n) : n_(n) {}
  int32_t Next() override;

 private:
  int32_t n_;
  int32_t calls_ = 0;
};

// A draw of Random() modulo n; n must not be 0.
class RandomGenerator : public SequenceGenerator {
 public:
  explicit RandomGenerator(int32_t n) : n_(n) {}
  int32_t Next() override { return Random() % n_; }

 private:
  int32_t n_;
};

class TwoComposeErrorDescription : public ErrorDescription {
 public:
  TwoComposeErrorDescription(std::unique_ptr<ErrorDescription> first,
                             std::unique_ptr<ErrorDescription> second,
                             std::unique_ptr<SequenceGenerator> generator)
      : first_(std::move(first)), second_(std::move(second)), generator_(std::move(generator)) {}
  ErrorRef Apply(int32_t operation, uint64_t first_sector, void* data, uint64_t count) override;

 private:
  std::unique_ptr<ErrorDescription> first_;
  std::unique_ptr<ErrorDescription> second_;
  std::unique_ptr<SequenceGenerator> generator_;
};

// The description of a record's kind; null for a kind other than 0 to 3.
std::unique_ptr<ErrorDescription> MakeDescription(const ErrorSimulationRecord& record,
                                                  uint32_t sector_size);

struct ErrorRule {
  int32_t operation = 0;
  uint64_t first_sector = 0;
  uint64_t sector_count = 0;
  std::unique_ptr<ErrorDescription> description;

  uint64_t LastSector() const { return first_sector + sector_count - 1; }
};

// Rules of a lower operation come first; within an operation, by range. Rules of one operation
// whose ranges share a sector are equivalent.
bool ComesBefore(const ErrorRule& a, const ErrorRule& b);

// A sector device that applies its rules to the requests for another, which it borrows.
class SimpleDiskErrorMapper : public SimpleDisk {
 public:
  explicit SimpleDiskErrorMapper(SimpleDisk& wrapped);

  // Throws Fdisk::Error(kSimulatedErrorCode) for a rule that overlaps one of the same operation,
  // or that would come last and reaches past the device's last sector.
  void AddRule(int32_t operation, uint64_t first_sector, uint64_t sector_count,
               std::unique_ptr<ErrorDescription> description);

  // A written buffer is never changed: a corrupting rule corrupts a copy.
  ErrorRef IoOp(IoCode code, uint64_t first_sector, void* buffer, uint64_t count) override;

 private:
  ErrorRef WritePlain(uint64_t first_sector, void* buffer, uint64_t count);
  ErrorRef WriteCorrupted(const ErrorRule& rule, uint64_t first_sector, void* buffer,
                          uint64_t count);

  SimpleDisk* wrapped_;
  std::vector<ErrorRule> rules_;
};

// Stands in for a disk under its id and properties; owns the disk it wraps.
class DiskErrorSimulator : public Disk {
 public:
  explicit DiskErrorSimulator(std::unique_ptr<Disk> wrapped);
  ~DiskErrorSimulator() override;

  SimpleDiskErrorMapper& GetMapper() { return mapper_; }

  // The visitor meets the wrapped disk, which first takes the simulator's id and properties; the
  // same holds for Lock, Unlock and Invalidate.
  void Accept(DiskVisitor& visitor) override;
  SimpleDisk* GetSimpleDisk() override { return device_.get(); }
  ErrorRef Lock() override;
  ErrorRef Unlock() override;
  ErrorRef Invalidate() override;

 private:
  void SyncWrapped();

  std::unique_ptr<Disk> wrapped_;  // Destroyed last.
  SimpleDiskErrorMapper mapper_;
  std::unique_ptr<SimpleDiskRestricted> device_;
};

}  // namespace Fdisk::ErrorSimulation
