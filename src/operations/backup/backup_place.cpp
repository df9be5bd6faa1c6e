#include "operations/backup/backup_place.h"

#include <algorithm>

#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "operations/backup/archive_trace.h"
#include "operations/model/selection.h"
#include "texts/messenger.h"

namespace DaProcessor {
namespace {

class PlaceIterator final : public Processor::Browser::Iterator {
 public:
  explicit PlaceIterator(const std::vector<AutoRef<BackupPlace>>& places)
      : places_({places.begin(), places.end()}) {}

  void Prev() override { places_.Prev(); }
  void Next() override { places_.Next(); }
  bool IsValid() const override { return places_.IsValid(); }
  AutoRef<Processor::BrowserItem> GetCurrentItem() override {
    return Query<Processor::BrowserItem>(places_.Current());
  }

 private:
  Processor::StlIterator places_;
};

uint64_t BytesOf(const BackupPlace& place, DaId sectors) {
  const Inspection inspection;
  place.Select();
  return uint64_t{da_api_get(sectors).Number()} * da_api_get(DaId::sector_size).Number();
}

}  // namespace

AutoRef<Processor::BrowserItem> BackupPlace::Clone() {
  const auto copy = MakeRef<BackupPlace>(partition_, sizes_);
  copy->directory_ = directory_;
  return copy;
}

Processor::TreeRelation BackupPlace::GetRelation(Processor::CompareTree* other) {
  const AutoRef<BackupPlace> place = Query<BackupPlace>(other);
  const bool same = place && place->partition_ == partition_;
  return same ? Processor::TreeRelation::kSame : Processor::TreeRelation::kUnrelated;
}

void BackupPlace::Select() const { da_api_set(DaId::id, partition_); }

uint64_t BackupPlace::GetSizeBytes() const {
  return sizes_ ? sizes_->size_bytes : BytesOf(*this, DaId::size);
}

uint64_t BackupPlace::GetFreeBytes() const {
  return sizes_ ? sizes_->free_bytes : BytesOf(*this, DaId::free);
}

String BackupPlace::GetStrId() const {
  const Inspection inspection;
  Select();
  return da_api_get(DaId::strid).Text();
}

rio_dir* BackupPlace::GetDir() {
  if (!directory_->root) directory_->root = disks::volume_root_dir(create_fs_driver, partition_);
  return directory_->root.get();
}

const std::vector<AutoRef<BackupPlace>>& PlaceBrowser::GetPlaces() {
  if (!std::exchange(scanned_, true)) ScanPlaces();
  return places_;
}

std::unique_ptr<PlaceBrowser::Iterator> PlaceBrowser::CreatePlaceIterator() {
  return HasPlaces() ? std::make_unique<PlaceIterator>(places_) : nullptr;
}

void PlaceBrowser::AddPlace(uint32_t partition, std::optional<PlaceSizes> sizes) {
  places_.push_back(MakeRef<BackupPlace>(partition, sizes));
}

void PlaceBrowser::RemovePlace(Processor::BrowserItem* item) {
  const auto found =
      std::ranges::find_if(places_, [&](auto& place) { return place->IsSame(item); });
  if (found != places_.end()) places_.erase(found);
}

void PlaceBrowser::ScanPlaces() {
  const Inspection inspection;
  da_api_set(computer_ != 0 ? DaId::computer_remote : DaId::computer_local, computer_);
  const uint32_t computer = da_api_get(DaId::computer);
  if (computer == 0) {
    return TraceFailure(ArchiveTrace::kComputerNotOpen, texts::kInternalErrorPattern,
                        "Computer was not opened!", 0);
  }

  da_api_set(DaId::sort_computer, computer);
  da_api_set(DaId::sort_disk, 0);
  da_api_set(DaId::current, 0);
  while (NextHolder(DaId::next_sort)) {
    if (IsKeepvaultPartition()) AddPlace(da_api_get(DaId::id));
  }
}

AutoRef<BackupPlace> FindKeepvaultPlace(uint32_t computer) {
  const auto browser = MakeRef<PlaceBrowser>(computer);
  return browser->HasPlaces() ? browser->GetPlaces().front() : nullptr;
}

}  // namespace DaProcessor
