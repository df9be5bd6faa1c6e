/*
 * Gathers md superblocks into arrays and turns each array that can be served into a portion with
 * an MDLocation. GroupDevices drives the run: it collects candidate partitions, sorts those with a
 * superblock into MDDevice objects, lets each choose its template superblock, and then calls
 * BeginDevice, AddMember and EndDevice on the strategy. HeadLayerBuilder makes the portions,
 * StoreLayerBuilder notes where the superblocks lie. The template must be chosen before the
 * strategy runs, because level, size and shape are read from it.
 */
#include "disks/md/md_grouping.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "disks/mapper/md_location.h"
#include "disks/model/locations.h"
#include "disks/model/master.h"
#include "disks/model/trace_text.h"
#include "framework/text/trace.h"

namespace Fdisk::MD {

namespace {

constexpr int kTraceCategory = 0x21;
constexpr uint32_t kLinuxRaidType = 0xFD;
constexpr uint32_t kHighestLayout = 3;

class FillDisksOnMbrVisitor : public LocationVisitor {
 public:
  explicit FillDisksOnMbrVisitor(std::vector<MemberPortion>& target) : target_(&target) {}
  void Visit(MbrLocation& location) override {
    if (location.GetType() != kLinuxRaidType) return;
    target_->push_back({.portion_id = static_cast<uint32_t>(current),
                        .disk_id = static_cast<uint32_t>(location.GetDiskId()),
                        .start = location.GetStart(),
                        .size = location.GetSize(),
                        .disk = location.GetSimpleDisk()});
  }
  // The caller sets this before each Accept, since the location it visits does not tell the
  // portion's id.
  ObjectId current{};

 private:
  std::vector<MemberPortion>* target_;
};

// The member's data lie within it and leave its superblock alone, so that no write through the
// array can overwrite the superblock.
bool DataFitsBesideSuperblock(const MDCandidateDisk& member) {
  const SimpleDisk* disk = member.member().disk;
  // The sector size is a divisor below, so zero has to be turned away here.
  if (!disk || disk->sector_size() == 0) return false;
  const uint64_t sectors = disk->sector_count();
  const uint64_t offset = member.super().GetDataOffset();
  const uint64_t size = member.super().GetSize();
  // Written as a subtraction because offset + size could wrap. On a disk of 1000 sectors, offset
  // 200 allows a size of up to 800. Past this test the sum below can't overflow.
  if (offset > sectors || size > sectors - offset) return false;
  const std::optional<uint64_t> place = member.place().GetPlace(*disk);
  const uint64_t super_sectors = kImageSize / disk->sector_size();
  // The data must start behind the superblock or end in front of it. With the superblock at sector
  // 900 and offset 0, a size of 900 passes and 901 does not.
  return place && (offset >= *place + super_sectors || offset + size <= *place);
}

// Stands for an array while its grouping run lasts; a message that comes later is dropped.
class MDMessageReceiver : public MDLocation::MessageReceiver {
 public:
  explicit MDMessageReceiver(std::weak_ptr<MDDevice> device) : device_(std::move(device)) {}
  void Receive(const DM::Message* message) override {
    if (const std::shared_ptr<MDDevice> device = device_.lock(); device && message) {
      device->KeepMessage(*message);
    }
  }
  std::unique_ptr<MessageReceiver> Clone() const override {
    return std::make_unique<MDMessageReceiver>(device_);
  }

 private:
  std::weak_ptr<MDDevice> device_;
};

// Turns each array into a portion over its members' data.
class HeadLayerBuilder : public ProcessStrategy {
 public:
  HeadLayerBuilder(const PortionMap& layer, ObjectId driver) : layer_(&layer), driver_(driver) {}

  // Members and disks belong to one array and start empty each time, while output collects over
  // the whole run.
  void BeginDevice(MDDevice& /*device*/) override {
    members_.clear();
    disks_.clear();
  }

  void AddMember(const MDCandidateDisk& member) override {
    const auto portion = layer_->find(ObjectId{member.member().portion_id});
    // This error leaves GroupDevices and ends the run for all arrays, unlike a location that can't
    // be built in EndDevice.
    if (portion == layer_->end()) throw Error(ErrorCode::kNoMdMember);
    // Points into the device's own member list, which does not change between BeginDevice and
    // EndDevice.
    members_.push_back(&member);
    disks_[member.member().portion_id] = member.member().disk;
  }

  void EndDevice(MDDevice& device) override;

  PortionMap output;

 private:
  const PortionMap* layer_;
  ObjectId driver_;
  std::vector<const MDCandidateDisk*> members_;
  DM::MemberDisks disks_;
};

void HeadLayerBuilder::EndDevice(MDDevice& device) {
  const std::optional<uint64_t> size = device.GetSize();
  // No size means an array that can't be served; it gets a trace line and no portion, and the run
  // goes on.
  if (!size || *size == 0) {
    Log("Device is not built level = %d, layout = %u, chunk = %u", device.GetLevel(),
        device.GetLayout(), device.GetChunkSize());
    return;
  }
  // Only the newest members of the array's shape that hold a role carry data; a role goes to its
  // first holder.
  uint64_t events = 0;
  for (const MDCandidateDisk* member : members_) {
    events = std::max(events, member->super().GetEvents());
  }
  std::vector<MdMemberRecord> records;
  std::set<uint32_t> roles;
  for (const MDCandidateDisk* member : members_) {
    const MDSuperWrapper& super = member->super();
    const std::optional<uint32_t> role = super.GetRaidDisk();
    const bool current = super.GetEvents() == events;
    const bool shaped = device.HasShapeOf(super);
    if (!current) {
      Log("Member in portion %u is left out: its superblock is older (events %llu of %llu)",
          member->member().portion_id, static_cast<unsigned long long>(super.GetEvents()),
          static_cast<unsigned long long>(events));
    } else if (!shaped) {
      Log("Member in portion %u is left out: its superblock gives level %d, %u members, layout "
          "%u, chunk %u, size %llu, not the array's",
          member->member().portion_id, super.GetLevel(), super.GetRaidDisks(), super.GetLayout(),
          super.GetChunkSize(), static_cast<unsigned long long>(super.GetSize()));
    }
    // The insert must stay last: it runs only for a member that passed all other tests, so a
    // rejected one does not use up its role. If an older and a current member both claim role 1,
    // the current one gets it whichever comes first.
    const bool data = role && *role < device.GetRaidDisks() && current && shaped &&
                      DataFitsBesideSuperblock(*member) && roles.insert(*role).second;
    // Members without usable data are still recorded, with role -1, so the location knows of them.
    records.push_back({.role = data ? static_cast<int32_t>(*role) : -1,
                       .member_key = member->member().portion_id,
                       .start = member->member().start,
                       .size = member->member().size,
                       .disk = ObjectId{member->member().disk_id},
                       .data_offset = super.GetDataOffset(),
                       .data_size = super.GetSize()});
  }
  try {
    auto location = std::make_unique<MDLocation>(
        device.GetRaidDisks(), *size, static_cast<uint32_t>(device.GetLevel()), disks_,
        std::move(records), device.GetChunkSize(), device.GetSectorSize(), device.GetLayout(),
        std::make_unique<MDMessageReceiver>(device.weak_from_this()));
    PSPortion portion(driver_, std::move(location), false, PSPortion::AccessMode::kPassThrough);
    output.emplace(portion.GetId(), std::move(portion));
    Log("Device was built level = %d, devices = %d", device.GetLevel(),
        static_cast<int>(members_.size()));
  } catch (const Common::Error& error) {
    // A missing member is passed on to the caller; any other error costs this array alone.
    if (error.Is(ErrorCode::kNoMdMember)) throw;
    Log("Device is not built: error 0x%X", error.Code());
  }
}

}  // namespace

void Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  TraceFormatted(1, kTraceCategory, format, arguments);
  va_end(arguments);
}

namespace {

// Level, members, layout, chunk and size.
auto ShapeOf(const MDSuperWrapper& super) {
  // Role and event count are left out, as they may differ between members of one array. The tuple
  // has an order, which lets it serve as a map key in ChooseTemplate.
  return std::tuple(super.GetLevel(), super.GetRaidDisks(), super.GetLayout(), super.GetChunkSize(),
                    super.GetSize());
}

}  // namespace

// Compares with the template, so the answer is the array's only after ChooseTemplate; before that
// it is the first member's.
bool MDDevice::HasShapeOf(const MDSuperWrapper& member) const {
  return ShapeOf(member) == ShapeOf(*super_);
}

// Finds the highest event count, counts the shapes among the members that have it, then takes the
// first member of the most frequent shape. With events 7, 7, 7, 5 and shapes A, B, B, A, the last
// member is not counted and the second becomes the template.
void MDDevice::ChooseTemplate() {
  uint64_t events = 0;
  for (const MDCandidateDisk& member : members_) {
    events = std::max(events, member.super().GetEvents());
  }
  // Counted once by shape: a disk may hold thousands of members of one array.
  std::map<decltype(ShapeOf(*super_)), size_t> sharing;
  for (const MDCandidateDisk& member : members_) {
    if (member.super().GetEvents() == events) ++sharing[ShapeOf(member.super())];
  }
  const MDCandidateDisk* chosen = nullptr;
  size_t most = 0;
  for (const MDCandidateDisk& candidate : members_) {
    if (candidate.super().GetEvents() != events) continue;
    const size_t count = sharing[ShapeOf(candidate.super())];
    // The strict comparison keeps the earlier member when two shapes are equally frequent.
    if (count > most) {
      most = count;
      chosen = &candidate;
    }
  }
  // Without members the superblock cloned in the constructor stays in use.
  if (!chosen) return;
  super_ = chosen->super().Clone();
  place_ = chosen->place().Clone();
}

std::optional<uint64_t> MDDevice::GetSize() const {
  const uint64_t member = super_->GetSize();
  const uint64_t disks = GetRaidDisks();
  const int32_t level = GetLevel();
  uint64_t size = 0;
  switch (level) {
    case 0:
      // Testing by division finds an overflow before the product is formed; zero disks are
      // excluded first, as they are the divisor.
      if (disks == 0 || member > UINT64_MAX / disks) return std::nullopt;
      size = disks * member;
      break;
    case 1:
      // Returns before the chunk and layout tests and without rounding, since a mirror is not
      // striped.
      return member;
    case 4:
    case 5:
      // One member's worth of space goes to parity. Fewer than two disks would make disks - 1 zero
      // or wrap it round.
      if (disks < 2 || member > UINT64_MAX / (disks - 1)) return std::nullopt;
      size = (disks - 1) * member;
      break;
    default:
      return std::nullopt;
  }
  // The chunk size is in whole sectors, so a chunk under 512 bytes counts as zero too. The test
  // must precede the division below.
  if (GetChunkSize() == 0 || GetLayout() > kHighestLayout) return std::nullopt;
  // Cuts the size down to whole chunks: three members of 1000 sectors at level 5 give 2000, and
  // with chunks of 128 sectors 15 * 128 = 1920.
  return size / GetChunkSize() * GetChunkSize();
}

void GroupDevices(const PortionMap& layer, ProcessStrategy& strategy) {
  std::vector<MemberPortion> records;
  FillDisksOnMbrVisitor fill(records);
  for (const auto& [id, portion] : layer) {
    fill.current = id;
    portion.GetLocation().Accept(fill);
  }
  // Owns the arrays; by_uuid holds plain pointers to them, which stay good when this vector grows.
  std::vector<std::shared_ptr<MDDevice>> devices;
  // Only superblocks of one UUID match, so each array is looked for among those of its UUID: a
  // disk may hold thousands of members of as many arrays.
  std::map<Uuid, std::vector<MDDevice*>> by_uuid;
  for (const MemberPortion& record : records) {
    std::optional<MDCandidateDisk> accepted;
    for (const MDCandidateDiskFactory* factory : CandidateFactories()) {
      MDCandidateDisk candidate = factory->Create(record);
      if (Probe(candidate)) {
        accepted = std::move(candidate);
        break;
      }
    }
    // A partition of the right type in which no version finds a superblock is left out silently.
    if (!accepted) continue;
    std::vector<MDDevice*>& named = by_uuid[accepted->super().GetUuid()];
    // At this stage super() is still the superblock of the array's first member, as templates are
    // chosen only after the loop.
    const auto device = std::ranges::find_if(
        named, [&](const MDDevice* device) { return device->super().Matches(accepted->super()); });
    if (device != named.end()) {
      (*device)->AddMember(*accepted);
    } else {
      devices.push_back(std::make_shared<MDDevice>(*accepted));
      // The constructor copies only the superblock and its place, so the first member has to be
      // added as well.
      devices.back()->AddMember(*accepted);
      named.push_back(devices.back().get());
    }
  }
  // Starts only when all records are read, because the template depends on the complete set of
  // members.
  for (const std::shared_ptr<MDDevice>& device : devices) {
    device->ChooseTemplate();
    strategy.BeginDevice(*device);
    for (const MDCandidateDisk& member : device->members()) strategy.AddMember(member);
    strategy.EndDevice(*device);
  }
}

PortionMap BuildHeadLayer(const PortionMap& layer, ObjectId driver) {
  HeadLayerBuilder builder(layer, driver);
  GroupDevices(layer, builder);
  // The move is explicit because a member of a local object would otherwise be copied.
  return std::move(builder.output);
}

void StoreLayerBuilder::AddMember(const MDCandidateDisk& member) {
  const ObjectId id{member.member().portion_id};
  const auto portion = layer_.find(id);
  // A portion missing from the layer is passed over here, where HeadLayerBuilder would throw.
  if (portion == layer_.end()) return;
  members_.emplace(id, portion->second);
  const std::optional<uint64_t> place =
      member.member().disk ? member.place().GetPlace(*member.member().disk) : std::nullopt;
  // Notes four sectors from the superblock's start: a place of 8 gives 8, 9, 10 and 11. A member
  // without a disk or a place is still listed in members_, but has no sectors.
  if (place)
    sectors_.emplace(id, std::vector<uint64_t>{*place, *place + 1, *place + 2, *place + 3});
}

}  // namespace Fdisk::MD
