// A commit of a disk group ended at each of its writes in turn, as a power failure ends it: what
// a fresh rescan and ldmtool then see is the group as it was before the change or as the change
// left it, never a mixture, and the change never reports success.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "disks/gpt/ps_gpt_driver.h"
#include "disks/ldm/ps_ldm_driver.h"
#include "disks/mbr/ps_mbr_driver.h"
#include "disks/model/location_visitors.h"
#include "disks/model/locations.h"
#include "memory_group.h"
#include "support/command.h"
#include "support/errors.h"
#include "support/scratch.h"
#include "support/write_cuts.h"

namespace Fdisk {
namespace {

using ldm_test::GenerateImages;
using ldm_test::kDisks;
using ldm_test::MemoryDisks;
using support::Succeeded;

constexpr const char* kGroupGuid = "00000000-0000-0000-0000-000000001234";
constexpr uint64_t kHeadSectors = 64;       // the MBR and the gap before the public region
constexpr uint64_t kPrivateSectors = 2048;  // the private region at the disk's end

// The group read from `disks` by the drivers, as a change request sees it.
struct ReadGroup {
  explicit ReadGroup(MemoryDisks& disks) {
    EXPECT_TRUE(Succeeded(mbr.ProcessLayers(disks.raw, disks.raw)));
    EXPECT_TRUE(Succeeded(ldm.ProcessLayers(disks.raw, mbr.GetPortions())));
  }

  ObjectId Portion(const std::string& name) const {
    for (const auto& entry : ldm.GetComputer().Volumes) {
      if (entry.Name == name) return entry.Record->ObjectId;
    }
    ADD_FAILURE() << "no volume " << name;
    return {};
  }

  ErrorRef Change(const std::string& name, NamedVars::VarContainer request) {
    const ObjectId portion = Portion(name);
    request.Set(keys::portion, portion);
    request.Set(keys::PortionID, portion);
    request.Set(keys::RealOperation, true);
    return ldm.ChangePortion(request);
  }

  // Every volume with its type, size and the pieces it maps to.
  std::string View() {
    std::vector<std::string> lines;
    for (const auto& entry : ldm.GetComputer().Volumes) {
      std::ostringstream line;
      line << entry.Name << " type " << static_cast<int>(entry.VolType) << " size "
           << entry.VolSize;
      const auto portion = ldm.GetPortions().find(entry.Record->ObjectId);
      if (portion != ldm.GetPortions().end()) {
        struct Find : LocationVisitor {
          void Visit(LdmLocation& location) override { found = &location; }
          LdmLocation* found = nullptr;
        } find;
        const_cast<PSPortion&>(portion->second).GetLocation().Accept(find);
        for (const auto& [index, extent] : find.found->GetExtents()) {
          // A missing disk gets an id of its own at each read.
          const uint32_t disk = static_cast<uint32_t>(extent.disk);
          line << " | disk "
               << (disk >= 100 && disk < 100 + kDisks ? std::to_string(disk) : "missing") << " at "
               << extent.first_sector << " +" << extent.sector_count << " plex " << extent.plex
               << " column " << extent.column << "@" << extent.column_offset;
        }
      }
      lines.push_back(line.str());
    }
    std::ranges::sort(lines);
    std::string view;
    for (const std::string& line : lines) view += line + "\n";
    return view;
  }

  PSMbrDriver mbr;
  PSLdmDriver ldm;
};

std::string OurView(const std::vector<Bytes>& images) {
  MemoryDisks disks(images);
  return ReadGroup(disks).View();
}

NamedVars::VarContainer Real() {
  NamedVars::VarContainer request;
  request.Set(keys::RealOperation, true);
  return request;
}

LdmOpRequest Op(int disk, uint64_t size = 0) { return {ObjectId(100 + disk), size, 0}; }

// What ldmtool shows of the group with disk `first` named first: ldmtool takes the database of
// the first disk whose copy it can read, so each order shows another copy. GUIDs, which the change
// draws afresh at each run, are left out.
class Ldmtool {
 public:
  std::string View(const std::vector<Bytes>& images, size_t first) {
    for (size_t i = 0; i < images.size(); ++i) {
      // Only the partition table and the private region matter to it.
      const support::Path file = dir_ / ("disk" + std::to_string(i) + ".img");
      std::filesystem::remove(file);
      support::MakeSparseFile(file, images[i].size());
      const ConstByteSpan bytes(images[i]);
      support::WriteFileRange(file, 0, bytes.first(kHeadSectors * 512));
      // A member made here ends its region at the last whole track, before the disk's end.
      const uint64_t tail =
          images[i].size() - std::min<uint64_t>(images[i].size(), 2 * kPrivateSectors * 512);
      support::WriteFileRange(file, tail, bytes.subspan(tail));
    }
    support::Command command = {"ldmtool"};
    for (size_t k = 0; k < images.size(); ++k) {
      command.push_back("-d");
      command.push_back(
          (dir_ / ("disk" + std::to_string((first + k) % images.size()) + ".img")).string());
    }
    auto run = [&](std::vector<std::string> words) {
      support::Command full = command;
      full.insert(full.end(), words.begin(), words.end());
      return support::RunCommand(full);
    };
    const support::CommandResult group = run({"show", "diskgroup", kGroupGuid});
    if (group.status != 0) return "no group\n";
    std::string view = group.out;
    const size_t from = group.out.find("\"volumes\"");
    const std::string listed = group.out.substr(from, group.out.find(']', from) - from);
    const std::regex quoted("\"([^\"]+)\"");
    for (std::sregex_iterator it(listed.begin(), listed.end(), quoted), end; it != end; ++it) {
      if ((*it)[1] == "volumes") continue;
      view += run({"show", "volume", kGroupGuid, (*it)[1]}).out;
    }
    std::istringstream lines(view);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"guid\"") == std::string::npos) kept += line + "\n";
    }
    return kept;
  }

 private:
  support::ScratchDir dir_;
};

struct CutCase {
  const char* name;
  std::vector<std::string> fixture;
  std::function<ErrorRef(ReadGroup&)> change;
  bool same_records = false;  // only copies the database to a disk that fell behind
};

ErrorRef Resize(ReadGroup& group, const std::string& name, uint64_t size,
                std::vector<LdmOpRequest> disks = {}) {
  NamedVars::VarContainer request;
  request.Set(keys::VolumeSize, size);
  request.Set(keys::OpRequest, std::move(disks));
  request.Set(keys::ModifyVolumeType, true);
  return group.Change(name, request);
}

ErrorRef CreateSimple(ReadGroup& group) {
  NamedVars::VarContainer request = Real();
  request.Set(keys::VolumeType, LdmVolType::Simple);
  request.Set(keys::VolumeSize, uint64_t{1000});
  request.Set(keys::OpRequest, std::vector<LdmOpRequest>{Op(0)});
  return group.ldm.CreatePortion(request).error;
}

const CutCase kCases[] = {
    {"CreateSimple", {}, CreateSimple},
    {"CreateRaid5",
     {},
     [](ReadGroup& group) {
       NamedVars::VarContainer request = Real();
       request.Set(keys::VolumeType, LdmVolType::Raid5);
       request.Set(keys::VolumeSize, uint64_t{256});
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{Op(0), Op(1), Op(2)});
       return group.ldm.CreatePortion(request).error;
     }},
    {"Delete",
     {},
     [](ReadGroup& group) {
       NamedVars::VarContainer request = Real();
       request.Set(keys::PortionID, group.Portion("Stripe3"));
       return group.ldm.DeletePortion(request);
     }},
    {"Grow", {}, [](ReadGroup& group) { return Resize(group, "Volume1", 3000, {Op(0)}); }},
    {"Shrink", {}, [](ReadGroup& group) { return Resize(group, "Stripe3", 1000); }},
    {"AddMirror",
     {},
     [](ReadGroup& group) {
       NamedVars::VarContainer request;
       request.Set(keys::AddMirror, true);
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{Op(2, 2048)});
       return group.Change("Volume1", request);
     }},
    {"RemoveMirror",
     {},
     [](ReadGroup& group) {
       NamedVars::VarContainer request;
       request.Set(keys::RemoveMirror, true);
       request.Set(keys::PlexIndex, 2);
       return group.Change("Volume4", request);
     }},
    {"BreakMirror",
     {},
     [](ReadGroup& group) {
       NamedVars::VarContainer request = Real();
       request.Set(keys::BreakMirror, true);
       request.Set(keys::portion, group.Portion("Volume4"));
       request.Set(keys::PlexIndex, 2);
       return group.ldm.CreatePortion(request).error;
     }},
    {"ReplaceColumn",
     {},
     [](ReadGroup& group) {
       NamedVars::VarContainer request;
       request.Set(keys::ReplaceColumn, true);
       request.Set(keys::StripeIndex, 2);
       request.Set(keys::OpRequest, std::vector<LdmOpRequest>{Op(2)});
       return group.Change("Raid5", request);
     }},
    // The other two disks are gone, so the first holds the only copy of the database.
    {"CreateOnTheOnlyCopy", {"--missing", "1", "--missing", "2"}, CreateSimple},
    {"GrowOnTheOnlyCopy",
     {"--missing", "1", "--missing", "2"},
     [](ReadGroup& group) { return Resize(group, "Volume1", 3000, {Op(0)}); }},
    {"ReactivateAStalledDisk",
     {"--stalled", "2"},
     [](ReadGroup& group) {
       NamedVars::VarContainer request;
       request.Set(keys::ReactivateVolume, true);
       return group.Change("Raid5", request);
     },
     true},
};

class LdmCommitCut : public testing::TestWithParam<CutCase> {};

// Runs the case's change on copies of `originals` with `fails` asked before each transfer once
// the group is read, and gives the images it leaves and what the change answered.
std::pair<std::vector<Bytes>, ErrorRef> RunChange(
    const CutCase& c, const std::vector<Bytes>& originals,
    std::function<bool(size_t disk, IoCode, uint64_t first)> fails) {
  MemoryDisks disks(originals);
  ReadGroup group(disks);
  disks.fails = [&](size_t disk, IoCode code, uint64_t first, uint64_t) {
    return fails(disk, code, first);
  };
  ErrorRef error;
  try {
    error = c.change(group);
  } catch (const Common::Error& thrown) {
    error = thrown;
  }
  disks.fails = nullptr;
  std::vector<Bytes> images;
  for (const auto& device : disks.devices) images.push_back(device->bytes);
  return {std::move(images), std::move(error)};
}

bool SamePrivateRegion(const Bytes& a, const Bytes& b) {
  const size_t tail = a.size() - kPrivateSectors * 512;
  return a.size() == b.size() && std::equal(a.begin() + tail, a.end(), b.begin() + tail);
}

// The images of the disks that the fixture writes.
std::vector<Bytes> PresentImages(const std::vector<std::string>& fixture) {
  std::vector<Bytes> images = GenerateImages(fixture);
  std::erase_if(images, [](const Bytes& image) { return image.empty(); });
  return images;
}

// Until the primary disk's VMDB of the new database is written, every reader sees the group as
// it was; from then on the rescan sees the new group, while ldmtool, which takes the first copy
// that it can read, may still see an old copy on a disk not yet reached.
TEST_P(LdmCommitCut, LeavesTheOldOrTheNewGroupToEveryReader) {
  const CutCase& c = GetParam();
  const std::vector<Bytes> before = PresentImages(c.fixture);
  size_t primary = 0;
  uint64_t vmdb_sector = 0;
  {
    MemoryDisks disks(before);
    ReadGroup group(disks);
    const Ldm::LdmDisk& disk = *group.ldm.GetComputer().Groups.front()->PrimaryDisk;
    primary = static_cast<uint32_t>(disk.id) - 100;
    vmdb_sector = disk.ConfigStart;
  }
  std::vector<std::pair<size_t, uint64_t>> writes;
  const auto [after, done] = RunChange(c, before, [&](size_t disk, IoCode code, uint64_t first) {
    if (code == IoCode::kWrite) writes.emplace_back(disk, first);
    return false;
  });
  ASSERT_TRUE(Succeeded(done));
  // The write that makes the change: the primary's last VMDB write before another disk's
  // private region is written.
  const uint64_t private_start = before[0].size() / 512 - kPrivateSectors;
  size_t committing = writes.size();
  for (size_t i = 0; i < writes.size(); ++i) {
    if (writes[i].first != primary && writes[i].second >= private_start) break;
    if (writes[i] == std::pair{primary, vmdb_sector}) committing = i;
  }
  if (before.size() == 1) {
    // The only copy's new database is taken once the TOC that names it is written.
    const auto toc = std::find(writes.begin() + static_cast<ptrdiff_t>(committing), writes.end(),
                               std::pair{primary, private_start + 2});
    committing = static_cast<size_t>(toc - writes.begin());
  }
  ASSERT_LT(committing, writes.size());
  const std::string old_view = OurView(before), new_view = OurView(after);
  ASSERT_TRUE(old_view != new_view || c.same_records);
  Ldmtool ldmtool;
  std::vector<std::string> old_shown, new_shown;
  for (size_t first = 0; first < before.size(); ++first) {
    old_shown.push_back(ldmtool.View(before, first));
    new_shown.push_back(ldmtool.View(after, first));
    ASSERT_NE(old_shown.back(), "no group\n");
  }
  // Each cut makes one write more than the one before: a copy that it left as the one before
  // did shows what it showed then, which passed.
  std::vector<Bytes> judged = before;
  for (const support::WriteCut& cut : support::WriteCuts(writes.size())) {
    const auto fails = cut.Fails();
    const auto [images, error] =
        RunChange(c, before, [&](size_t, IoCode code, uint64_t) { return fails(code); });
    const std::string name = cut.Name() + " of " + std::to_string(writes.size());
    EXPECT_TRUE(error) << name << " was reported as done";
    const bool made = cut.made > committing;
    const std::string view = OurView(images);
    if (cut.flush_fails) {
      EXPECT_TRUE(view == old_view || view == new_view) << name << " left:\n" << view;
    } else {
      EXPECT_EQ(view, made ? new_view : old_view) << name;
    }
    for (size_t first = 0; first < before.size(); ++first) {
      // ldmtool reads the first disk's copy.
      if (SamePrivateRegion(images[first], judged[first])) continue;
      judged[first] = images[first];
      const std::string shown = ldmtool.View(images, first);
      EXPECT_TRUE(shown == old_shown[first] || (shown == new_shown[first] && made))
          << name << ", ldmtool from disk " << first << ":\n"
          << shown;
    }
  }
}

// A change whose reads fail one at a time says it is done only when every copy of the group holds
// the new database.
TEST_P(LdmCommitCut, SaysDoneOnlyWhenEveryCopyIsWritten) {
  const CutCase& c = GetParam();
  const std::vector<Bytes> before = PresentImages(c.fixture);
  uint64_t reads = 0;
  const auto [after, done] = RunChange(c, before, [&](size_t, IoCode code, uint64_t) {
    reads += code == IoCode::kRead;
    return false;
  });
  ASSERT_TRUE(Succeeded(done));
  const std::string new_view = OurView(after);
  Ldmtool ldmtool;
  std::vector<std::string> new_shown;
  for (size_t first = 0; first < before.size(); ++first) {
    new_shown.push_back(ldmtool.View(after, first));
  }
  for (uint64_t bad = 0; bad < reads; ++bad) {
    uint64_t seen = 0;
    const auto [images, error] = RunChange(c, before, [&](size_t, IoCode code, uint64_t) {
      return code == IoCode::kRead && seen++ == bad;
    });
    if (error) continue;
    const std::string name = "read " + std::to_string(bad) + " of " + std::to_string(reads);
    EXPECT_EQ(OurView(images), new_view) << name;
    for (size_t first = 0; first < before.size(); ++first) {
      EXPECT_EQ(ldmtool.View(images, first), new_shown[first]) << name << ", from disk " << first;
    }
  }
}

// A copy that a cut left marked is a stalled disk, and a reactivation brings it the database.
TEST(LdmCommitCutCopy, IsStalledUntilAReactivationCopiesTheDatabase) {
  const std::vector<Bytes> before = GenerateImages();
  const CutCase& create = kCases[0];
  const std::vector<Bytes> created =
      RunChange(create, before, [](size_t, IoCode, uint64_t) { return false; }).first;
  size_t primary = 0;
  {
    MemoryDisks disks(before);
    primary =
        static_cast<uint32_t>(ReadGroup(disks).ldm.GetComputer().Groups.front()->PrimaryDisk->id) -
        100;
  }
  // The cut comes right after the first write to the last disk copied: its VMDB's mark.
  std::set<size_t> copied;
  const auto [images, error] = RunChange(create, before, [&](size_t disk, IoCode code, uint64_t) {
    if (code != IoCode::kWrite) return false;
    const bool fails = copied.size() == kDisks - 1;
    if (disk != primary) copied.insert(disk);
    return fails;
  });
  EXPECT_TRUE(error);
  MemoryDisks disks(images);
  {
    ReadGroup group(disks);
    EXPECT_EQ(group.View(), OurView(created));
    size_t stalled = 0;
    for (const Ldm::LdmDisk* disk : group.ldm.GetComputer().Groups.front()->Disks) {
      stalled += disk->Type == Ldm::DiskType::DynamicStalled;
    }
    EXPECT_EQ(stalled, 1u);
    NamedVars::VarContainer request;
    request.Set(keys::ReactivateVolume, true);
    const ErrorRef reactivated = group.Change("Raid5", request);
    ASSERT_FALSE(reactivated) << std::hex << reactivated.Code();
  }
  ReadGroup group(disks);
  EXPECT_EQ(group.View(), OurView(created));
  for (const Ldm::LdmDisk* disk : group.ldm.GetComputer().Groups.front()->Disks) {
    EXPECT_EQ(disk->Type, Ldm::DiskType::Dynamic) << static_cast<uint32_t>(disk->id);
  }
}

// A cut right after the only copy of the database was set aside leaves the disk naming that copy;
// the next commit puts the database back in its own area.
TEST(LdmCommitCutCopy, TheNextCommitPutsASetAsideDatabaseBack) {
  const CutCase& create = *std::ranges::find_if(
      kCases, [](const CutCase& c) { return std::string(c.name) == "CreateOnTheOnlyCopy"; });
  const std::vector<Bytes> before = PresentImages(create.fixture);
  const uint64_t toc = before[0].size() / 512 - kPrivateSectors + 2;
  auto none = [](size_t, IoCode, uint64_t) { return false; };
  bool aside = false;
  const auto [images, error] = RunChange(create, before, [&](size_t, IoCode code, uint64_t first) {
    if (code != IoCode::kWrite) return false;
    if (aside) return true;
    aside = first == toc;
    return false;
  });
  EXPECT_TRUE(error);
  EXPECT_EQ(OurView(images), OurView(before));
  auto config_of = [](const std::vector<Bytes>& disks_images) {
    MemoryDisks disks(disks_images);
    const ReadGroup group(disks);
    const Ldm::LdmDisk& disk = *group.ldm.GetComputer().Groups.front()->PrimaryDisk;
    return std::pair{disk.ConfigStart, disk.ConfigSize};
  };
  const auto home = config_of(before);
  EXPECT_NE(config_of(images), home);

  const auto [redone, done] = RunChange(create, images, none);
  ASSERT_TRUE(Succeeded(done));
  const std::vector<Bytes> created = RunChange(create, before, none).first;
  EXPECT_EQ(OurView(redone), OurView(created));
  EXPECT_EQ(config_of(redone), home);
  Ldmtool ldmtool;
  EXPECT_EQ(ldmtool.View(redone, 0), ldmtool.View(created, 0));
}

// The drivers of a refresh over `disks`, as the manager layers them.
struct Layers {
  explicit Layers(MemoryDisks& disks) : raw(disks.raw) {
    static constexpr DriverMaker kMakers[] = {
        [] { return std::unique_ptr<PSDriver>(std::make_unique<PSMbrDriver>()); },
        [] { return std::unique_ptr<PSDriver>(std::make_unique<PSGptDriver>()); },
        [] { return std::unique_ptr<PSDriver>(std::make_unique<PSLdmDriver>()); }};
    SetDriverMakers(kMakers);
    const std::vector<PSDriver*> drivers = factory.RegisterDrivers();
    mbr = static_cast<PSMbrDriver*>(drivers[0]);
    gpt = static_cast<PSGptDriver*>(drivers[1]);
    ldm = static_cast<PSLdmDriver*>(drivers[2]);
    EXPECT_TRUE(Succeeded(mbr->ProcessLayers(raw, raw)));
    EXPECT_TRUE(Succeeded(gpt->ProcessLayers(raw, mbr->GetPortions())));
    EXPECT_TRUE(Succeeded(ldm->ProcessLayers(raw, gpt->GetPortions())));
  }

  // Every volume, and every disk with its kind and group.
  std::string View() {
    std::vector<std::string> lines;
    for (const auto& entry : ldm->GetComputer().Volumes) {
      lines.push_back(entry.Name + " type " + std::to_string(static_cast<int>(entry.VolType)) +
                      " size " + std::to_string(entry.VolSize));
    }
    for (const auto& disk : ldm->GetComputer().Disks) {
      if (!disk->Present()) continue;
      // A member that a copy of the database has not reached yet is stalled until reactivated.
      const bool member =
          disk->Type == Ldm::DiskType::Dynamic || disk->Type == Ldm::DiskType::DynamicStalled;
      lines.push_back("disk " + std::to_string(static_cast<uint32_t>(disk->id)) + " " +
                      (member ? "member of " + disk->DgGuid
                              : "kind " + std::to_string(static_cast<int>(disk->Type))));
    }
    std::ranges::sort(lines);
    std::string view;
    for (const std::string& line : lines) view += line + "\n";
    return view;
  }

  const PortionMap& raw;
  PSDriverFactory factory{ObjectId(1), ObjectId(2)};
  PSMbrDriver* mbr = nullptr;
  PSGptDriver* gpt = nullptr;
  PSLdmDriver* ldm = nullptr;
};

std::string LayersView(const std::vector<Bytes>& images) {
  MemoryDisks disks(images);
  return Layers(disks).View();
}

// A basic disk made a member of the group, cut at each of its writes: every reader sees the disk
// basic and the group as it was, or the disk a member of the group as the conversion leaves it.
TEST(LdmConversionCut, LeavesTheDiskBasicOrAMember) {
  std::vector<Bytes> before = GenerateImages();
  {
    support::ScratchDir scratch;
    const support::Path file = scratch / "basic.img";
    support::MakeSparseFile(file, 16384 * 512);
    support::OutputOf({"sh", "-c", "echo 'label: dos' | sfdisk " + file.string()});
    before.push_back(support::ReadFile(file));
  }
  const auto extra = static_cast<ObjectId>(100 + kDisks);
  auto convert = [&](std::function<bool(IoCode)> fails) {
    MemoryDisks disks(before);
    Layers layers(disks);
    disks.fails = [&](size_t, IoCode code, uint64_t, uint64_t) { return fails(code); };
    NamedVars::VarContainer deploy;
    deploy.Set(keys::GroupGuid, *parse_uuid(kGroupGuid));
    ErrorRef error =
        layers.ldm->Deploy(layers.factory, ldm_test::RawPortionOf(disks.raw, extra),
                           ldm_test::PortionsOnDisk(layers.gpt->GetPortions(), extra), deploy);
    disks.fails = nullptr;
    std::vector<Bytes> images;
    for (const auto& device : disks.devices) images.push_back(device->bytes);
    return std::pair{std::move(images), std::move(error)};
  };
  uint64_t writes = 0;
  const auto [after, done] = convert([&](IoCode code) {
    writes += code == IoCode::kWrite;
    return false;
  });
  ASSERT_TRUE(Succeeded(done));
  const std::string old_view = LayersView(before), new_view = LayersView(after);
  ASSERT_NE(old_view, new_view);
  Ldmtool ldmtool;
  std::vector<std::string> old_shown, new_shown;
  for (size_t first = 0; first < before.size(); ++first) {
    old_shown.push_back(ldmtool.View(before, first));
    new_shown.push_back(ldmtool.View(after, first));
  }
  for (const support::WriteCut& cut : support::WriteCuts(writes)) {
    const auto [images, error] = convert(cut.Fails());
    const std::string name = cut.Name() + " of " + std::to_string(writes);
    EXPECT_TRUE(error) << name << " was reported as done";
    const std::string view = LayersView(images);
    EXPECT_TRUE(view == old_view || view == new_view) << name << " left:\n" << view;
    for (size_t first = 0; first < images.size(); ++first) {
      const std::string shown = ldmtool.View(images, first);
      EXPECT_TRUE(shown == old_shown[first] || shown == new_shown[first])
          << name << ", ldmtool from disk " << first << ":\n"
          << shown;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, LdmCommitCut, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Fdisk
