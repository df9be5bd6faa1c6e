#include "operations/model/browser.h"

#include "operations/model/factories.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"

namespace DaProcessor {
namespace {

class BrowserIterator final : public Processor::Browser::Iterator {
 public:
  // Walks a clone, so that the caller's object is not loaded by it.
  explicit BrowserIterator(BrowserItem& parent) : parent_(parent.Clone()) { Advance(); }

  void Prev() override {}
  void Next() override {
    if (IsValid()) Advance();
  }
  bool IsValid() const override { return static_cast<bool>(current_); }
  AutoRef<Processor::BrowserItem> GetCurrentItem() override { return current_; }

 private:
  void Advance() {
    const Inspection inspection;
    if (const AutoRef<Computer> computer = Query<Computer>(parent_)) {
      current_ = Query<BrowserItem>(NextDisk(*computer));
    } else if (const AutoRef<Disk> disk = Query<Disk>(parent_)) {
      current_ = Query<BrowserItem>(NextRegion(*disk));
    } else {
      current_ = current_ ? nullptr : Query<BrowserItem>(parent_->Clone());
    }
  }

  AutoRef<Holder> NextDisk(Computer& computer) {
    computer.Select();
    da_api_set(DaId::cur_disk, last_disk_);
    da_api_set(DaId::disk_next, 0);
    last_disk_ = da_api_get(DaId::cur_disk);
    return last_disk_ ? CreateCurrentComputerDisk(last_disk_) : nullptr;
  }

  // The walk ends at a region that has vanished.
  AutoRef<Holder> NextRegion(Disk& disk) {
    disk.Select();
    if (current_ && !(current_->Select() && current_->IsSelected())) return nullptr;
    da_api_set(DaId::sort_disk, disk.GetHandle());
    return NextHolder(DaId::next_disk) ? CreateRegionObject() : nullptr;
  }

  AutoRef<Processor::BrowserItem> parent_;
  AutoRef<BrowserItem> current_;
  uint32_t last_disk_ = 0;
};

}  // namespace

std::unique_ptr<DaBrowser::Iterator> DaBrowser::CreateChildIterator(
    Processor::BrowserItem* parent) {
  const AutoRef<BrowserItem> item =
      parent ? Query<BrowserItem>(parent) : Query<BrowserItem>(CreateComputerObject());
  return item ? std::make_unique<BrowserIterator>(*item) : nullptr;
}

}  // namespace DaProcessor
