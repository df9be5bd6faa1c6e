/*
 * Presents the partitions and free ranges of GPT disks as portions, and carries requests to
 * create, change or delete them into tables held in memory. ProcessDisks takes the portions of the
 * layers below, and RebuildPortions replaces a protective MBR portion with the layout of that
 * disk's table. The editing methods change the table in tables_ first and then rebuild portions_
 * from it. Nothing reaches a disk until Commit, which runs the MBR drivers that Deploy and Remove
 * queued in pending_ and then writes the tables.
 */
#include "disks/gpt/ps_gpt_driver.h"

#include <algorithm>

#include "disks/holders/orphan_gpt.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/model/disk.h"
#include "disks/model/location_visitors.h"
#include "disks/model/profile.h"

namespace Fdisk {

namespace {

// Goes with start 1 where no protective entry supplies the region, so that the table may reach the
// disk's end whatever the disk's size.
constexpr uint64_t kWholeDisk = 0xFFFFFFFF;
constexpr char16_t kDefaultName[] = u"Basic data partition";

// Copies out what a GPT location holds, so the result stays usable after the portion is erased or
// replaced. For another kind of location `found` stays false and the other fields mean nothing, so
// callers test it first.
class GetGptIdVisitor : public LocationVisitor {
 public:
  void Visit(GptLocation& location) override {
    found = true;
    unique = location.GetGptId();
    disk = location.GetDiskId();
    start = location.GetStart();
    size = location.GetSize();
  }
  bool found = false;
  Guid unique{};
  ObjectId disk{};
  uint64_t start = 0;
  uint64_t size = 0;
};

}  // namespace

// The context keeps a pointer back to this driver and reads raw_ and tables_ through it when
// asked, so its answers follow the driver's current state.
PSGptDriver::PSGptDriver() : context_(*this) {}

PSGptDriver::~PSGptDriver() { Clear(); }

// Uncommitted work goes too: edited tables and queued drivers are dropped unwritten. raw_ and
// devices_ are left as they are; ProcessDisks assigns them anew from its input.
void PSGptDriver::Clear() {
  tables_.clear();
  pending_.clear();
  portions_.clear();
}

// Throws when the disk has no table, so callers run it inside their try block. The reference lasts
// until Deploy moves the table out, Remove replaces it or Clear drops it.
Gpt::GptPartitions& PSGptDriver::RequireTable(ObjectId disk) {
  const auto table = tables_.find(disk);
  if (table == tables_.end()) throw Gpt::Error(Gpt::ErrorCode::kNoDiskTable);
  return *table->second;
}

PSPortion& PSGptDriver::RequirePortion(ObjectId portion) {
  const auto found = portions_.find(portion);
  if (found == portions_.end()) throw Gpt::Error(Gpt::ErrorCode::kNoSuchEntry);
  return found->second;
}

PSPortion PSGptDriver::MakePortion(ObjectId disk, const Gpt::GptEntry& entry,
                                   SimpleDisk& device) const {
  const auto table = tables_.find(disk);
  // EndingLBA is inclusive, hence the + 1 below: 2048 to 4095 is 2048 sectors. With a table at
  // hand an entry that runs past the disk is cut: on a disk whose last usable sector is 966, an
  // entry from 500 to 2000 shows as 500 to 966, 467 sectors.
  const uint64_t last =
      table != tables_.end() ? table->second->ShownEnd(entry) : entry.EndingLBA.value();
  auto location =
      std::make_unique<GptLocation>(disk, entry.StartingLBA, last - entry.StartingLBA + 1,
                                    entry.UniquePartitionGUID, entry.PartitionTypeGUID, device);
  return PSPortion(GetId(), std::move(location), Gpt::GptPartitions::IsFreeEntry(entry),
                   PSPortion::AccessMode::kPassThrough);
}

ErrorRef PSGptDriver::ProcessDisks(const PortionMap& raw, const PortionMap& head) {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "ProcessDisks");
  Clear();
  Gpt::Log("Enter to process disks in Gpt Driver (id = %d)", static_cast<int>(GetId()));
  raw_ = raw;
  portions_ = head;
  // BuildDiskPortions looks its device up in devices_, so this has to be filled before
  // RebuildPortions runs.
  for (const auto& [id, portion] : raw) {
    GetRawLocationVisitor visitor;
    portion.GetLocation().Accept(visitor);
    if (visitor.found) devices_[visitor.disk] = portion.GetLocation().GetSimpleDisk();
  }
  RebuildPortions();
  Gpt::Log("Exit from process disks in Gpt Driver (id = %d)", static_cast<int>(GetId()));
  return NoError;
}

// Fails before it adds anything to `layer`, so on an error the caller can still put the original
// portion there instead.
ErrorRef PSGptDriver::BuildDiskPortions(PortionMap& layer, ObjectId disk, uint64_t start,
                                        uint64_t size) {
  const auto device = devices_.find(disk);
  if (device == devices_.end() || device->second == nullptr) {
    return make_error(Gpt::ErrorCode::kNoDiskTable);
  }
  // The headers are read once per disk. Later calls lay out the table in memory, with its
  // uncommitted edits, and then `start` and `size` have no effect.
  if (!tables_.contains(disk)) {
    auto table = std::make_unique<Gpt::GptPartitions>(*device->second, start, size);
    if (ErrorRef error = table->LoadHeaders()) return error;
    tables_.emplace(disk, std::move(table));
  }
  for (const Gpt::GptEntry& entry : tables_.at(disk)->GetLayout()) {
    PSPortion portion = MakePortion(disk, entry, *device->second);
    layer.emplace(portion.GetId(), std::move(portion));
  }
  return NoError;
}

// A whole disk that no MBR claimed, whose GPT lost its protective MBR: the GPT's partitions are
// what the disk holds, read as other programs read them.
bool PSGptDriver::BuildOrphanPortions(PortionMap& layer, const PSPortion& portion) {
  GetRawLocationVisitor raw;
  portion.GetLocation().Accept(raw);
  SimpleDisk* device = raw.found ? portion.GetLocation().GetSimpleDisk() : nullptr;
  if (device == nullptr || !disks::HoldsGptWithoutProtectiveMbr(*device)) return false;
  devices_[raw.disk] = device;
  // An error means that no sound table was found; the result is then false and the caller keeps
  // the raw portion.
  return !BuildDiskPortions(layer, raw.disk, 1, kWholeDisk);
}

// Builds the new layer beside portions_, which it is still reading, and swaps it in at the end. It
// runs after ProcessDisks and again after each edit, so it must accept its own earlier output:
// used partitions pass through with their ids, while this driver's free ranges are dropped and
// laid out afresh.
void PSGptDriver::RebuildPortions() {
  PortionMap layer;
  std::vector<ObjectId> examined;
  std::vector<ObjectId> rebuild;
  for (const auto& [id, portion] : portions_) {
    IsEfiTypeVisitor visitor;
    portion.GetLocation().Accept(visitor);
    switch (visitor.kind) {
      case IsEfiTypeVisitor::Kind::kProtectiveMbr:
        // A disk may show several protective entries. The first one that yields a table stands for
        // the disk, and the later ones are dropped, or its partitions would be listed twice.
        if (std::ranges::find(examined, visitor.disk) != examined.end()) break;
        examined.push_back(visitor.disk);
        // Without a readable table the protective portion itself stays visible, and the disk is
        // taken off `examined` so that its next protective entry gets a try.
        if (BuildDiskPortions(layer, visitor.disk, visitor.start, visitor.entry_size)) {
          layer.emplace(id, portion);
          examined.pop_back();
        }
        break;
      case IsEfiTypeVisitor::Kind::kGptWithoutId:
        // Free ranges that belong to another driver are not ours to recompute and pass through
        // unchanged.
        if (portion.GetDriverId() != GetId()) {
          layer.emplace(id, portion);
        } else if (std::ranges::find(rebuild, visitor.disk) == rebuild.end()) {
          rebuild.push_back(visitor.disk);
        }
        break;
      case IsEfiTypeVisitor::Kind::kNeither:
        if (!BuildOrphanPortions(layer, portion)) layer.emplace(id, portion);
        break;
    }
  }
  for (const ObjectId disk : rebuild) {
    const auto table = tables_.find(disk);
    if (table == tables_.end()) continue;
    for (const Gpt::GptEntry& entry : table->second->GetLayout()) {
      // Used entries were carried over above under their existing ids; making them again here
      // would list them twice under new ones.
      if (!Gpt::GptPartitions::IsFreeEntry(entry)) continue;
      PSPortion portion = MakePortion(disk, entry, table->second->disk());
      layer.emplace(portion.GetId(), std::move(portion));
    }
  }
  portions_ = std::move(layer);
}

IdResult PSGptDriver::CreatePortion(const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "CreatePortion");
  try {
    const ObjectId disk = request.GetRequired(keys::DiskID);
    Gpt::GptPartitions& table = RequireTable(disk);
    const uint64_t start = request.GetRequired(keys::Start);
    const uint64_t size = request.GetRequired(keys::Size);
    const Guid type = request.GetRequired(keys::PartitionType);
    const std::u16string name = request.GetOr(keys::FriendlyName, kDefaultName);
    const Guid unique = table.CreateEntry(start, size, type, name);
    // CreateEntry hands back the new entry's unique GUID, which is the key for finding it in the
    // table's list.
    const auto entry =
        std::ranges::find(table.entries(), unique, &Gpt::GptEntry::UniquePartitionGUID);
    PSPortion portion = MakePortion(disk, *entry, table.disk());
    const ObjectId id = portion.GetId();
    portions_.emplace(id, std::move(portion));
    // The free portion that the new partition was cut from is still in portions_; this replaces it
    // with what is left.
    RebuildPortions();
    return {NoError, id};
  } catch (const Common::Error& error) {
    return {error, ObjectId{}};
  }
}

ErrorRef PSGptDriver::DeletePortion(const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "DeletePortion");
  try {
    const ObjectId id = request.GetRequired(keys::PortionID);
    GetGptIdVisitor location;
    RequirePortion(id).GetLocation().Accept(location);
    if (!location.found) throw Gpt::Error(Gpt::ErrorCode::kNoSuchEntry);
    // The table comes first: if DeleteEntry throws, the portion is still in portions_.
    RequireTable(location.disk).DeleteEntry(location.unique);
    portions_.erase(id);
    RebuildPortions();
  } catch (const Common::Error& error) {
    return error;
  }
  return NoError;
}

ErrorRef PSGptDriver::ChangePortion(const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "ChangePortion");
  try {
    const ObjectId id = request.GetRequired(keys::PortionID);
    const auto current = [&] {
      GetGptIdVisitor location;
      RequirePortion(id).GetLocation().Accept(location);
      if (!location.found) throw Gpt::Error(Gpt::ErrorCode::kNoSuchEntry);
      return location;
    };
    // The portion takes a new location over the changed entry, and keeps its id.
    const auto renew = [&](ObjectId disk, const Guid& unique) {
      Gpt::GptPartitions& table = RequireTable(disk);
      const auto entry =
          std::ranges::find(table.entries(), unique, &Gpt::GptEntry::UniquePartitionGUID);
      if (entry == table.entries().end()) return;
      PSPortion portion = MakePortion(disk, *entry, table.disk());
      // MakePortion gives the portion an id of its own; the old one is put back so that it matches
      // the map key and the caller's handle stays good.
      portion.SetId(id);
      portions_.insert_or_assign(id, std::move(portion));
    };

    GetGptIdVisitor location = current();
    Gpt::GptPartitions& table = RequireTable(location.disk);
    // A missing value keeps the current one: for a partition at 2048 of 4096 sectors, a request
    // with just Start 4096 moves it to 4096 to 8191. The comparison is with the extent as shown,
    // so renaming an entry that runs past the disk's end does not rewrite its EndingLBA.
    const uint64_t start = request.GetOr(keys::Start, location.start);
    const uint64_t size = request.GetOr(keys::Size, location.size);
    if (start != location.start || size != location.size) {
      table.ChangeEntry(location.unique, start, size);
    }
    if (request.Has(keys::PartitionType)) {
      table.SetEntryType(location.unique, request.Get(keys::PartitionType));
    }
    if (request.Has(keys::FriendlyName)) {
      table.SetEntryName(location.unique, request.Get(keys::FriendlyName));
    }
    if (request.Has(keys::FlagPartitionAsHardwarePart)) {
      table.SetEntryFlag(location.unique, request.Get(keys::FlagPartitionAsHardwarePart));
    }
    renew(location.disk, location.unique);
    RebuildPortions();
  } catch (const Common::Error& error) {
    // Steps that ran before the throw have already changed the table, so the free ranges are taken
    // from it again.
    RebuildPortions();
    return error;
  }
  return NoError;
}

// Gives each disk a new empty GPT and a protective MBR, both in memory. The MBR is made by a
// private driver that waits in pending_ for Commit.
ErrorRef PSGptDriver::Deploy(PSDriverFactory& factory, const DiskMap& disks,
                             const PortionMap& portions, const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "Deploy");
  auto mbr = std::make_unique<PSMbrDriver>();
  // It only lays empty tables out in memory and never fails; the protective entry below does.
  (void)mbr->Deploy(factory, disks, portions, request);
  for (const auto& [id, disk] : disks) {
    SimpleDisk* device = disk != nullptr ? disk->GetSimpleDisk() : nullptr;
    if (device == nullptr) continue;
    std::unique_ptr<Gpt::GptPartitions> table;
    if (const auto held = tables_.find(id); held != tables_.end()) {
      table = std::move(held->second);
      tables_.erase(held);
    } else {
      table = std::make_unique<Gpt::GptPartitions>(*device, 1, kWholeDisk);
    }
    table->CreateNewTable();
    // The protective entry covers LBA 1 to the last sector, as far as 32 bits reach.
    NamedVars::VarContainer protective;
    if (disk->GetVars().Has(keys::AdvancedLocus)) {
      protective.Set(keys::AdvancedLocus, disk->GetVars().Get(keys::AdvancedLocus));
    }
    protective.Set(keys::DiskID, id);
    protective.Set(keys::Start, uint64_t{1});
    // The count from sector 1 to the last equals the last sector's number: a disk of 1000 sectors
    // ends at 999, and 1 to 999 is 999 sectors.
    protective.Set(keys::Size, std::min<uint64_t>(device->last_sector(), 0xFFFFFFFF));
    protective.Set(keys::PrimaryFlag, true);
    protective.Set(keys::Type, uint32_t{Mbr::kProtective});
    protective.Set(keys::BeginAligned, false);
    if (ErrorRef error = mbr->CreatePortion(protective).error) return error;
    // Both maps must be set before RebuildPortions below. With the table present it lays out the
    // new one; otherwise it would read the headers still on the disk.
    tables_.emplace(id, std::move(table));
    devices_[id] = device;
  }
  for (const auto& [id, portion] : mbr->GetPortions()) {
    IsEfiTypeVisitor kind;
    portion.GetLocation().Accept(kind);
    // Just the protective portions are taken from the private driver; RebuildPortions then expands
    // them into the GPT layout.
    if (kind.kind == IsEfiTypeVisitor::Kind::kProtectiveMbr) portions_.emplace(id, portion);
  }
  pending_.push_back(std::move(mbr));
  RebuildPortions();
  return NoError;
}

// Portions give this driver nothing to lay out, so the request succeeds and changes nothing.
ErrorRef PSGptDriver::Deploy(PSDriverFactory& /*factory*/, const PortionMap& /*raw*/,
                             const PortionMap& /*portions*/,
                             const NamedVars::VarContainer& /*request*/) {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "Deploy");
  return NoError;
}

ErrorRef PSGptDriver::Remove(PSDriverFactory& factory, const DiskMap& disks,
                             const PortionMap& portions, const NamedVars::VarContainer& request) {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "Remove");
  auto mbr = std::make_unique<PSMbrDriver>();
  for (const auto& [id, disk] : disks) {
    SimpleDisk* device = disk != nullptr ? disk->GetSimpleDisk() : nullptr;
    if (device == nullptr) continue;
    // The protective MBR is cleared only when the private driver holds it: a disk whose sector 0
    // cannot be read as a table has no protective entry to clear.
    (void)mbr->LoadDisk(id, *device);
    auto table = tables_.find(id);
    if (table == tables_.end()) {
      auto read = std::make_unique<Gpt::GptPartitions>(*device, 1, kWholeDisk);
      // A disk without a valid table gets no remover, though its MBR, if loaded above, is still
      // cleared.
      if (read->LoadHeaders()) continue;
      table = tables_.emplace(id, std::move(read)).first;
    }
    // The remover is copied from the old table before the assignment destroys it. From here on,
    // Commit's Write for this disk erases the headers instead of storing the table.
    table->second = std::make_unique<Gpt::GptPartitionsRemover>(*table->second);
  }
  // It only zeroes the loaded tables in memory and never fails; writing them is its Commit's.
  (void)mbr->Remove(factory, disks, portions, request);
  pending_.push_back(std::move(mbr));
  return NoError;
}

ErrorRef PSGptDriver::Commit() {
  Profile::CheckPoint check("disks/gpt/ps_gpt_driver", __LINE__, "Commit");
  // Taking the queue out first means that a driver is committed at most once, even when one of
  // them fails.
  std::vector<std::unique_ptr<PSDriver>> pending = std::move(pending_);
  pending_.clear();
  for (const std::unique_ptr<PSDriver>& driver : pending) {
    if (ErrorRef error = driver->Commit()) return error;
  }
  // Reached only when every queued MBR driver succeeded. Write reports failure by throwing, so
  // such an error leaves Commit as an exception and not as its return value.
  for (const auto& [disk, table] : tables_) table->Write();
  return NoError;
}

// The raw portions whose disk has a table in memory, which are the ones this driver keeps its own
// data on.
PortionMap PSGptDriver::StoreGptContext::GetPortions() const {
  PortionMap stored;
  for (const auto& [id, portion] : driver_->raw_) {
    GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    if (raw.found && driver_->tables_.contains(raw.disk)) stored.emplace(id, portion);
  }
  return stored;
}

std::map<ObjectId, std::vector<uint64_t>> PSGptDriver::StoreGptContext::GetStoredSectors() const {
  std::map<ObjectId, std::vector<uint64_t>> sectors;
  for (const auto& [id, portion] : driver_->raw_) {
    GetRawLocationVisitor raw;
    portion.GetLocation().Accept(raw);
    const auto table = raw.found ? driver_->tables_.find(raw.disk) : driver_->tables_.end();
    if (table == driver_->tables_.end()) continue;
    // The list is keyed by the raw portion's id, not the disk's.
    std::vector<uint64_t>& list = sectors[id];
    for (uint32_t i = 0; i < table->second->EntriesSectors(); ++i) {
      // Walks up from the header in force and down from its alternate: with MyLBA 1, AlternateLBA
      // 999 and a count of 3 the list is 1, 999, 2, 998, 3, 997.
      list.push_back(table->second->MyLBA() + i);
      list.push_back(table->second->AlternateLBA() - i);
    }
  }
  return sectors;
}

}  // namespace Fdisk
