/*
 * Injects faults into the sector requests of a disk. DiskErrorSimulator wraps a disk and offers a
 * device that leads to a SimpleDiskErrorMapper, which cuts each read or write into pieces along
 * its sorted rules and passes the pieces to the wrapped device or to a rule's description. A
 * description either fails or changes the data in place, and a composed one lets a generator
 * choose between two others. The random draws come from one state for the whole process, so the
 * order of requests across disks affects which faults a seed produces.
 */
#include "disks/model/error_simulation.h"

#include <algorithm>
#include <cstring>

namespace Fdisk::ErrorSimulation {
namespace {

constexpr ErrorLocation kSimulatedErrorPlace{0xC60DFD033A70E9BB};
constexpr ErrorLocation kRuleOutsidePlace{0xC60DFD033A70EABC};
constexpr ErrorLocation kRuleOverlapPlace{0xC60DFD033A70EAC4};

// A 64-bit linear congruential generator whose high bits make the draws.
constinit uint64_t random_state = 1;

}  // namespace

void SeedRandom(uint32_t seed) { random_state = seed; }

// The product wraps modulo 2^64, which is defined for unsigned values. The shift leaves 31 bits,
// so the cast cannot give a negative number and RandomGenerator's remainder stays in 0 to n - 1.
int32_t Random() {
  random_state = random_state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<int32_t>(random_state >> 33);
}

ErrorRef AbortedErrorDescription::Apply(int32_t /*operation*/, uint64_t /*first_sector*/,
                                        void* /*data*/, uint64_t /*count*/) {
  const ErrorRef cause = make_error({kSimulatedErrorCode, kSimulatedErrorPlace});
  const ErrorRef error = make_error({code_, kSimulatedErrorPlace});
  // Code 0 makes an error that counts as success, so the cause is returned in its place and the
  // request still fails.
  if (!error) return cause;
  return error.CausedBy(cause);
}

ErrorRef NotAbortedErrorDescription::Apply(int32_t /*operation*/, uint64_t /*first_sector*/,
                                           void* data, uint64_t count) {
  // A read that only passes over sectors has no data to change.
  if (data == nullptr) return NoError;
  // The product is formed in 64 bits. For 8 sectors of 512 bytes it is 4096 bytes, or 1024 words
  // of 4 bytes.
  const uint64_t bytes = uint64_t{sector_size_} * count;
  const auto words = static_cast<uint32_t>(bytes / 4);
  auto* base = static_cast<uint8_t*>(data);
  // Copying by memcpy lets the caller's buffer have any alignment.
  const auto store = [&](uint32_t index, int32_t value) {
    std::memcpy(base + uint64_t{index} * 4, &value, 4);
  };
  switch (mode_) {
    case 1:
      std::memset(data, 0, bytes);
      break;
    case 2:
      for (uint32_t i = 0; i < words; ++i) {
        // One draw decides whether the word changes and a second supplies its value, so the number
        // of draws used depends on the outcomes.
        if (Random() <= 31) store(i, Random());
      }
      break;
    case 3:
      for (uint32_t i = 0; i < words; ++i) store(i, Random());
      break;
    // Mode 0 ends here: the data passes unchanged, which MakeDescription uses as the harmless half
    // of a random fault.
    default:
      break;
  }
  return NoError;
}

// With n = 3 the quotients for calls 1 to 4 are 0, 0, 1 and 1, so the result stays 1 once reached.
// n must not be 0.
int32_t EachNthGenerator::Next() {
  ++calls_;
  return calls_ / n_ != 0 ? 1 : 0;
}

int32_t FirstNthGenerator::Next() {
  ++calls_;
  return calls_ <= n_ ? 1 : 0;
}

// The generator is asked once per call, so a whole piece of a request gets the same treatment, not
// sector by sector.
ErrorRef TwoComposeErrorDescription::Apply(int32_t operation, uint64_t first_sector, void* data,
                                           uint64_t count) {
  ErrorDescription& chosen = generator_->Next() == 0 ? *first_ : *second_;
  return chosen.Apply(operation, first_sector, data, count);
}

// In kinds 1 and 3 a draw of 0 picks the fault and a draw of 1 the description that changes
// nothing.
std::unique_ptr<ErrorDescription> MakeDescription(const ErrorSimulationRecord& record,
                                                  uint32_t sector_size) {
  switch (record.kind) {
    case 0:
      return std::make_unique<AbortedErrorDescription>(record.error_code);
    case 1:
      return std::make_unique<TwoComposeErrorDescription>(
          std::make_unique<AbortedErrorDescription>(record.error_code),
          std::make_unique<NotAbortedErrorDescription>(0, sector_size),
          std::make_unique<RandomGenerator>(2));
    case 2:
      return std::make_unique<NotAbortedErrorDescription>(record.corruption_mode, sector_size);
    case 3:
      return std::make_unique<TwoComposeErrorDescription>(
          std::make_unique<NotAbortedErrorDescription>(record.corruption_mode, sector_size),
          std::make_unique<NotAbortedErrorDescription>(0, sector_size),
          std::make_unique<RandomGenerator>(2));
    default:
      return nullptr;
  }
}

// Ranges 10-19 and 15-24 of one operation come before each other in neither order, which is how
// AddRule and IoOp detect that they meet. Ranges 10-19 and 20-24 are ordered.
bool ComesBefore(const ErrorRule& a, const ErrorRule& b) {
  if (a.operation != b.operation) return a.operation < b.operation;
  return a.LastSector() < b.first_sector;
}

SimpleDiskErrorMapper::SimpleDiskErrorMapper(SimpleDisk& wrapped)
    : SimpleDisk(wrapped.sector_size(), wrapped.sector_count(), wrapped.geometry()),
      wrapped_(&wrapped) {}

void SimpleDiskErrorMapper::AddRule(int32_t operation, uint64_t first_sector, uint64_t sector_count,
                                    std::unique_ptr<ErrorDescription> description) {
  ErrorRule rule{operation, first_sector, sector_count, std::move(description)};
  // Finds the first rule that does not lie wholly before the new one. Inserting there keeps rules_
  // sorted, which the binary search here and in IoOp depends on.
  const auto found = std::lower_bound(rules_.begin(), rules_.end(), rule, ComesBefore);
  if (found == rules_.end()) {
    if (rule.LastSector() > wrapped_->last_sector()) {
      throw Error({kSimulatedErrorCode, kRuleOutsidePlace});
    }
    rules_.push_back(std::move(rule));
    return;
  }
  // Beside an existing rule for 10-19, a new 5-9 goes in front, while 15-24 is not before it
  // either and is refused.
  if (!ComesBefore(rule, *found)) throw Error({kSimulatedErrorCode, kRuleOverlapPlace});
  rules_.insert(found, std::move(rule));
}

ErrorRef SimpleDiskErrorMapper::WritePlain(uint64_t first_sector, void* buffer, uint64_t count) {
  return wrapped_->IoOp(IoCode::kWrite, first_sector, buffer, count);
}

ErrorRef SimpleDiskErrorMapper::WriteCorrupted(const ErrorRule& rule, uint64_t first_sector,
                                               void* buffer, uint64_t count) {
  // The caller's buffer stays as it was sent.
  std::vector<uint8_t> copy(static_cast<size_t>(count * wrapped_->sector_size()));
  // With a null buffer the copy keeps its initial zeros, and those are what the rule changes and
  // the disk receives.
  if (buffer != nullptr) std::memcpy(copy.data(), buffer, copy.size());
  // A failing description returns before the write, so nothing of this piece reaches the disk.
  if (ErrorRef error = rule.description->Apply(static_cast<int32_t>(IoCode::kWrite), first_sector,
                                               copy.data(), count)) {
    return error;
  }
  return WritePlain(first_sector, copy.data(), count);
}

ErrorRef SimpleDiskErrorMapper::IoOp(IoCode code, uint64_t first_sector, void* buffer,
                                     uint64_t count) {
  // A flush carries no sectors for a rule to meet, and what it reports is the wrapped disk's.
  if (code == IoCode::kFlush) return wrapped_->IoOp(code, first_sector, buffer, count);
  const auto operation = static_cast<int32_t>(code);
  // The whole range is read first, because the rules then change the data in the caller's buffer.
  // A real device error wins over a simulated one. Writes go out piece by piece instead, so pieces
  // before a failing one stay written.
  if (code == IoCode::kRead) {
    if (ErrorRef error = wrapped_->IoOp(code, first_sector, buffer, count)) return error;
  }
  const uint64_t sector_size = wrapped_->sector_size();
  auto* data = static_cast<uint8_t*>(buffer);
  uint64_t sector = first_sector;
  uint64_t left = count;
  while (left != 0) {
    // The key covers what is left of the request, so the search gives the first rule that meets it
    // or lies beyond it. A write of sectors 5-24 against a rule for 10-19 becomes 5-9 plain, 10-19
    // under the rule and 20-24 plain.
    const ErrorRule key{operation, sector, left, nullptr};
    const auto found = std::lower_bound(rules_.begin(), rules_.end(), key, ComesBefore);
    if (found == rules_.end() || found->operation != operation) {
      if (code == IoCode::kWrite) return WritePlain(sector, data, left);
      return NoError;
    }
    uint64_t piece = 0;
    if (sector < found->first_sector) {
      piece = std::min(found->first_sector - sector, left);
      if (code == IoCode::kWrite) {
        if (ErrorRef error = WritePlain(sector, data, piece)) return error;
      }
    } else {
      // The request may start inside the rule: at sector 15 of 10-19 the piece is 10 + 10 - 15 = 5
      // sectors, or fewer if less is left.
      piece = std::min(found->first_sector + found->sector_count - sector, left);
      // A rule with a null description injects nothing, and its sectors pass as if no rule were
      // there.
      if (found->description != nullptr) {
        if (code == IoCode::kWrite) {
          if (ErrorRef error = WriteCorrupted(*found, sector, data, piece)) return error;
        } else if (ErrorRef error = found->description->Apply(operation, sector, data, piece)) {
          return error;
        }
      } else if (code == IoCode::kWrite) {
        if (ErrorRef error = WritePlain(sector, data, piece)) return error;
      }
    }
    sector += piece;
    left -= piece;
    if (data != nullptr) data += piece * sector_size;
  }
  return NoError;
}

// The mapper borrows the wrapped disk's device and device_ points to the mapper, so the members
// must stay declared in the order wrapped_, mapper_, device_.
DiskErrorSimulator::DiskErrorSimulator(std::unique_ptr<Disk> wrapped)
    : wrapped_(std::move(wrapped)), mapper_(*wrapped_->GetSimpleDisk()) {
  SetId(wrapped_->GetId());
  GetVars() = wrapped_->GetVars();
  device_ =
      std::make_unique<SimpleDiskRestricted>(&mapper_, SimpleDiskRestricted::Mode::kPassThrough);
}

DiskErrorSimulator::~DiskErrorSimulator() = default;

// Copies one way only. A property that a visitor changes on the wrapped disk does not reach the
// simulator and is overwritten at the next sync.
void DiskErrorSimulator::SyncWrapped() {
  wrapped_->SetId(GetId());
  wrapped_->GetVars() = GetVars();
}

void DiskErrorSimulator::Accept(DiskVisitor& visitor) {
  SyncWrapped();
  wrapped_->Accept(visitor);
}

ErrorRef DiskErrorSimulator::Lock() {
  SyncWrapped();
  return wrapped_->Lock();
}

ErrorRef DiskErrorSimulator::Unlock() {
  SyncWrapped();
  return wrapped_->Unlock();
}

ErrorRef DiskErrorSimulator::Invalidate() {
  SyncWrapped();
  return wrapped_->Invalidate();
}

}  // namespace Fdisk::ErrorSimulation
