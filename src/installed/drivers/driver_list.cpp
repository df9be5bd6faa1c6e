#include "installed/drivers/driver_list.h"

#include <algorithm>
#include <vector>

#include "framework/object/member_ref.h"
#include "runtime/base/directory.h"

namespace ZazedadOzudedur {
namespace {

using Processor::AutoRef;

// The folders of a list's drivers, each once.
class ListSources final : public Processor::Implements<Sources> {
 public:
  uint32_t GetCount() override { return static_cast<uint32_t>(folders_.size()); }
  std::shared_ptr<i_dir> GetFolder(uint32_t index) override {
    return index < folders_.size() ? folders_[index] : nullptr;
  }
  void SetDriverCallback(DriverCallback* callback) override { callback_ = callback; }

  void Add(std::shared_ptr<i_dir> folder) {
    const bool known = std::ranges::any_of(folders_, [&](const std::shared_ptr<i_dir>& held) {
      return held == folder || held->Compare(folder.get()) == DirRelation::kSame;
    });
    if (!known) folders_.push_back(std::move(folder));
  }

 private:
  std::vector<std::shared_ptr<i_dir>> folders_;
  Processor::MemberRef<DriverCallback> callback_{this};
};

class DriverListImpl final : public Processor::Implements<PrivateDriverList> {
 public:
  uint32_t GetCount() override { return static_cast<uint32_t>(drivers_.size()); }

  AutoRef<Driver> GetItem(uint32_t index) override {
    if (index >= drivers_.size()) return nullptr;
    return Processor::Query<Driver>(drivers_[index]);
  }

  AutoRef<Sources> GetSources(DriverCallback* callback) override {
    if (sources_) return sources_;
    const auto sources = Processor::MakeRef<ListSources>();
    sources->SetDriverCallback(callback);
    for (const AutoRef<PrivateDriver>& driver : drivers_) {
      std::shared_ptr<i_dir> folder = driver->GetFolder();
      if (!folder) return nullptr;
      sources->Add(std::move(folder));
    }
    sources_ = sources;
    return sources_;
  }

  bool Assign(DriverList* other) override {
    if (!other || other == this) return true;
    std::vector<AutoRef<PrivateDriver>> taken;
    for (uint32_t index = 0; index < other->GetCount(); ++index) {
      AutoRef<PrivateDriver> driver = Processor::Query<PrivateDriver>(other->GetItem(index));
      if (!driver) return false;
      taken.push_back(std::move(driver));
    }
    drivers_.insert(drivers_.end(), taken.begin(), taken.end());
    sources_ = nullptr;
    return true;
  }

  bool Add(Driver* driver) override {
    AutoRef<PrivateDriver> own = Processor::Query<PrivateDriver>(driver);
    if (!own) return false;
    drivers_.push_back(std::move(own));
    sources_ = nullptr;
    return true;
  }

  bool Remove(Driver* driver) override {
    const AutoRef<PrivateDriver> own = Processor::Query<PrivateDriver>(driver);
    const auto found = std::ranges::find(drivers_, own);
    if (!own || found == drivers_.end()) return false;
    drivers_.erase(found);
    sources_ = nullptr;
    return true;
  }

  PrivateDriverList* AddPrivate(PrivateDriver* driver) override {
    if (driver) {
      drivers_.emplace_back(driver);
      sources_ = nullptr;
    }
    return this;
  }

 private:
  std::vector<AutoRef<PrivateDriver>> drivers_;
  AutoRef<Sources> sources_;
};

}  // namespace

AutoRef<PrivateDriverList> CreateDriverList() { return Processor::MakeRef<DriverListImpl>(); }

}  // namespace ZazedadOzudedur
