// A commit of a disk group ended at each of its writes in turn, as a power failure ends it: what
// a fresh rescan and ldmtool then see is the group as it was before the change or as the change
// left it, never a mixture, and the change never reports success.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <span>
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

// What ldmtool shows of a group with disk `first` named first: ldmtool takes the database of the
// first disk whose copy it can read, so each order shows another copy. GUIDs, which the change
// draws afresh at each run, are left out. One ldmtool reads the disks and answers every question,
// on the volumes seen in any view of the group so far; a volume new to it takes one more. Read
// from its standard input, ldmtool keeps what it was asked in a history file in its home folder,
// which it reads whole at each start: its home is the scratch folder, so that runs do not slow
// one another down nor leave the file behind.
class Ldmtool {
 public:
  std::string View(const std::vector<Bytes>& images, size_t first,
                   const std::string& group_guid = kGroupGuid) {
    return Views(images, first, {group_guid})[0];
  }

  // The views of several groups, from one run.
  std::vector<std::string> Views(const std::vector<Bytes>& images, size_t first,
                                 const std::vector<std::string>& group_guids) {
    Load(images);
    std::string scan = "scan";
    for (size_t k = 0; k < images.size(); ++k) {
      scan += " " + File((first + k) % images.size()).string();
    }
    for (;;) {
      std::string script = scan + "\n";
      size_t questions = 1;
      for (const std::string& guid : group_guids) {
        script += "show diskgroup " + guid + "\n";
        for (const std::string& name : volumes_[guid]) {
          script += "show volume " + guid + " " + name + "\n";
        }
        questions += 1 + volumes_[guid].size();
      }
      const std::vector<std::string> replies = Replies(
          support::RunCommand({"env", "HOME=" + dir_.path().string(), "ldmtool"}, script).out);
      if (replies.size() != questions) {
        ADD_FAILURE() << "ldmtool answered " << replies.size() << " of " << questions;
        return std::vector<std::string>(group_guids.size(), "no answer\n");
      }
      std::vector<std::string> views;
      bool complete = true;
      size_t at = 1;
      for (const std::string& guid : group_guids) {
        std::vector<std::string>& known = volumes_[guid];
        const size_t asked = known.size();
        views.push_back(ViewOf(std::span(replies).subspan(at, 1 + asked), known));
        complete = complete && known.size() == asked;
        at += 1 + asked;
      }
      if (complete) return views;
    }
  }

 private:
  support::Path File(size_t i) const { return dir_ / ("disk" + std::to_string(i) + ".img"); }

  // Writes the images that changed since the last view.
  void Load(const std::vector<Bytes>& images) {
    written_.resize(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
      if (written_[i] == images[i]) continue;
      support::WriteFile(File(i), images[i]);
      written_[i] = images[i];
    }
  }

  // The view of a group from the replies to "show diskgroup" and to "show volume" for each of
  // the `known` volumes; a volume that it lists and that was not known is added to them, and the
  // view is then incomplete.
  static std::string ViewOf(std::span<const std::string> replies, std::vector<std::string>& known) {
    // A group that it does not know gets its complaint on the error stream alone.
    const std::string& group = replies[0];
    if (group.empty()) return "no group\n";
    const size_t from = group.find("\"volumes\"");
    const std::string listed = group.substr(from, group.find(']', from) - from);
    const std::regex quoted("\"([^\"]+)\"");
    std::string view = group;
    for (std::sregex_iterator it(listed.begin(), listed.end(), quoted), end; it != end; ++it) {
      if ((*it)[1] == "volumes") continue;
      const auto place = std::ranges::find(known, (*it)[1].str());
      const size_t k = static_cast<size_t>(place - known.begin());
      if (place == known.end()) known.push_back((*it)[1]);
      if (k + 1 < replies.size()) view += replies[k + 1];
    }
    std::istringstream lines(view);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"guid\"") == std::string::npos) kept += line + "\n";
    }
    return kept;
  }

  // What the shell answered to each command in turn: it echoes each after its prompt.
  static std::vector<std::string> Replies(const std::string& out) {
    constexpr std::string_view kPrompt = "ldm> ";
    std::vector<std::string> replies;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(kPrompt)) {
        if (line.size() > kPrompt.size()) replies.emplace_back();
      } else if (!replies.empty()) {
        replies.back() += line + "\n";
      }
    }
    return replies;
  }

  support::ScratchDir dir_;
  std::vector<Bytes> written_;
  std::map<std::string, std::vector<std::string>> volumes_;  // by group
};

// The cuts of a sweep over writes of `sizes` sectors: after each write, and inside each write of
// several sectors after its first sector, half its head and all of its head but the last sector.
// The records of a database lie in the first sectors of its config area, its head; past them a
// copy of the area holds empty blocks alone.
constexpr uint64_t kHeadSectors = 16;

std::vector<support::WriteCut> SweepCuts(const std::vector<uint64_t>& sizes) {
  std::vector<support::WriteCut> cuts = support::WriteCuts(sizes.size());
  for (uint64_t made = 0; made < sizes.size(); ++made) {
    const uint64_t head = std::min(sizes[made], kHeadSectors);
    std::set<uint64_t> kept;
    for (const uint64_t torn : {uint64_t{1}, head / 2, head - 1}) {
      if (torn != 0 && torn < sizes[made]) kept.insert(torn);
    }
    for (const uint64_t torn : kept) cuts.push_back({.made = made, .torn = torn});
  }
  return cuts;
}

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
    // Another system left the TOCBLOCKs' sequence above the header's.
    {"CreateOnTheOnlyCopyUnderHigherTocs",
     {"--missing", "1", "--missing", "2", "--toc-sequence", "7"},
     CreateSimple},
    {"CreateOnTwoCopies", {"--missing", "2"}, CreateSimple},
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
    std::function<bool(size_t disk, IoCode, uint64_t first)> fails, uint64_t torn = 0) {
  MemoryDisks disks(originals);
  ReadGroup group(disks);
  disks.fails = [&](size_t disk, IoCode code, uint64_t first, uint64_t) {
    return fails(disk, code, first);
  };
  disks.torn = torn;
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
  std::vector<uint64_t> sizes;
  {
    MemoryDisks disks(before);
    ReadGroup group(disks);
    disks.fails = [&](size_t disk, IoCode code, uint64_t first, uint64_t count) {
      if (code == IoCode::kWrite) {
        writes.emplace_back(disk, first);
        sizes.push_back(count);
      }
      return false;
    };
    ASSERT_TRUE(Succeeded(c.change(group)));
  }
  const auto [after, done] = RunChange(c, before, [](size_t, IoCode, uint64_t) { return false; });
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
  // Each cut after a whole write makes one write more than the one before: a copy that it left
  // as the one before did shows what it showed then, which passed. A cut inside a write leaves
  // every copy but the one torn as the cut before that write did.
  std::vector<Bytes> judged = before;
  for (const support::WriteCut& cut : SweepCuts(sizes)) {
    const auto fails = cut.Fails();
    const auto [images, error] = RunChange(
        c, before, [&](size_t, IoCode code, uint64_t) { return fails(code); }, cut.torn);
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
      if (cut.torn != 0) {
        if (first != writes[cut.made].first) continue;
      } else {
        if (SamePrivateRegion(images[first], judged[first])) continue;
        judged[first] = images[first];
      }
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

// The runs of `change` over copies of `before`, read by the drivers of a refresh, with `fails`
// asked before each transfer of the change: the images it leaves and what it answered.
using LayersChange = std::function<ErrorRef(MemoryDisks&, Layers&)>;

std::pair<std::vector<Bytes>, ErrorRef> RunLayersChange(
    const std::vector<Bytes>& before, const LayersChange& change,
    const std::function<bool(size_t disk, IoCode)>& fails, uint64_t torn = 0) {
  MemoryDisks disks(before);
  Layers layers(disks);
  disks.fails = [&](size_t disk, IoCode code, uint64_t, uint64_t) { return fails(disk, code); };
  disks.torn = torn;
  ErrorRef error = change(disks, layers);
  disks.fails = nullptr;
  std::vector<Bytes> images;
  for (const auto& device : disks.devices) images.push_back(device->bytes);
  return {std::move(images), std::move(error)};
}

// The cut over the writes to all disks.
std::function<bool(size_t, IoCode)> Anywhere(const support::WriteCut& cut) {
  return [fails = cut.Fails()](size_t, IoCode code) { return fails(code); };
}

std::pair<std::vector<Bytes>, ErrorRef> RunCut(const std::vector<Bytes>& before,
                                               const LayersChange& change,
                                               const support::WriteCut& cut) {
  return RunLayersChange(before, change, Anywhere(cut), cut.torn);
}

// The writes of `change`, in order: the disk and the sectors of each.
struct DiskWrite {
  size_t disk;
  uint64_t sectors;
};

std::vector<DiskWrite> WritesOf(const std::vector<Bytes>& before, const LayersChange& change) {
  MemoryDisks disks(before);
  Layers layers(disks);
  std::vector<DiskWrite> writes;
  disks.fails = [&](size_t disk, IoCode code, uint64_t, uint64_t count) {
    if (code == IoCode::kWrite) writes.push_back({disk, count});
    return false;
  };
  EXPECT_TRUE(Succeeded(change(disks, layers)));
  return writes;
}

std::vector<support::WriteCut> SweepCuts(const std::vector<DiskWrite>& writes) {
  std::vector<uint64_t> sizes;
  for (const DiskWrite& write : writes) sizes.push_back(write.sectors);
  return SweepCuts(sizes);
}

// Whether a cut leaves disk `disk` as the cut right before the write it tore did, which was
// judged then: every disk but the one torn.
bool JudgedBefore(const support::WriteCut& cut, const std::vector<DiskWrite>& writes, size_t disk) {
  return cut.torn != 0 && writes[cut.made].disk != disk;
}

// What sgdisk says of the GPT of an image that it finds wrong: empty when it finds nothing wrong,
// or, with `one_copy`, when it finds one copy whole, header and table (a commit cut between the
// two copies leaves them differing). The partitions it lists go to `listed`.
std::string GptProblems(const Bytes& image, bool one_copy = false, std::string* listed = nullptr) {
  support::ScratchDir scratch;
  const support::Path file = scratch / "disk.img";
  support::WriteFile(file, image);
  if (listed != nullptr) {
    const std::string shown = support::RunCommand({"sgdisk", "-p", file.string()}).out;
    *listed = shown.substr(std::min(shown.size(), shown.find("Number")));
  }
  const support::CommandResult verified = support::RunCommand({"sgdisk", "-v", file.string()});
  // It tells of each copy on its error stream.
  const std::string out = verified.out + verified.err;
  if (out.find("No problems found") != std::string::npos) return "";
  const bool main = out.find("Main header: OK") != std::string::npos &&
                    out.find("Main partition table: OK") != std::string::npos;
  const bool backup = out.find("Backup header: OK") != std::string::npos &&
                      out.find("Backup partition table: OK") != std::string::npos;
  if (one_copy && (main || backup)) return "";
  return out;
}

// Whether two images of a disk hold the same GPT copies, sectors 0 to 33 and the last 33.
bool SameTables(const Bytes& a, const Bytes& b) {
  constexpr size_t kHead = 34 * 512, kTail = 33 * 512;
  return a.size() == b.size() && std::equal(a.begin(), a.begin() + kHead, b.begin()) &&
         std::equal(a.end() - kTail, a.end(), b.end() - kTail);
}

struct ConversionCase {
  const char* name;
  std::vector<std::string> fixture;
  bool gpt = false;
};

// A basic disk beside the group of the case's fixture, made a member of the group and back.
class LdmConversionCut : public testing::TestWithParam<ConversionCase> {
 protected:
  void SetUp() override {
    before_ = PresentImages(GetParam().fixture);
    support::ScratchDir scratch;
    const support::Path file = scratch / "basic.img";
    support::MakeSparseFile(file, 16384 * 512);
    if (GetParam().gpt) {
      support::OutputOf({"sgdisk", "-a", "1", "-n1:2048:4095", "-t1:EF00", "-n2:4096:8191",
                         "-t2:0C01", "-n3:8192:12287", "-t3:0700", file.string()});
    } else {
      support::OutputOf({"sh", "-c", "echo 'label: dos' | sfdisk " + file.string()});
    }
    before_.push_back(support::ReadFile(file));
    extra_ = static_cast<ObjectId>(100 + before_.size() - 1);
  }

  const LayersChange convert_ = [this](MemoryDisks& disks, Layers& layers) {
    NamedVars::VarContainer deploy;
    deploy.Set(keys::GroupGuid, *parse_uuid(kGroupGuid));
    return layers.ldm->Deploy(layers.factory, ldm_test::RawPortionOf(disks.raw, extra_),
                              ldm_test::PortionsOnDisk(layers.gpt->GetPortions(), extra_), deploy);
  };
  const LayersChange back_ = [this](MemoryDisks& disks, Layers& layers) {
    NamedVars::VarContainer remove;
    remove.Set(keys::RealOperation, true);
    return layers.ldm->Remove(
        layers.factory, ldm_test::RawPortionOf(disks.raw, extra_),
        ldm_test::PortionsOnDisk(layers.ldm->GetPortions(), extra_,
                                 [](const PSPortion& portion) { return portion.IsReserved(); }),
        remove);
  };

  std::string Member() const {
    return "disk " + std::to_string(static_cast<uint32_t>(extra_)) + " member of";
  }

  // Cuts `change` over `before` at each of its writes: every reader sees the disks as before or
  // as after the change, and the GPT of a GPT disk keeps a whole copy, of the one table or the
  // other.
  void Sweep(const std::vector<Bytes>& before, const LayersChange& change) {
    const bool gpt = GetParam().gpt;
    const std::vector<DiskWrite> writes = WritesOf(before, change);
    const std::vector<Bytes> after =
        RunLayersChange(before, change, [](size_t, IoCode) { return false; }).first;
    const std::string old_view = LayersView(before), new_view = LayersView(after);
    ASSERT_NE(old_view, new_view);
    std::string old_table, new_table;
    if (gpt) {
      ASSERT_EQ(GptProblems(before.back(), false, &old_table), "");
      ASSERT_EQ(GptProblems(after.back(), false, &new_table), "");
      ASSERT_NE(old_table, new_table);
    }
    Ldmtool ldmtool;
    std::vector<std::string> old_shown, new_shown;
    for (size_t first = 0; first < before.size(); ++first) {
      old_shown.push_back(ldmtool.View(before, first));
      new_shown.push_back(ldmtool.View(after, first));
    }
    for (const support::WriteCut& cut : SweepCuts(writes)) {
      const auto [images, error] = RunCut(before, change, cut);
      const std::string name = cut.Name() + " of " + std::to_string(writes.size());
      EXPECT_TRUE(error) << name << " was reported as done";
      const std::string view = LayersView(images);
      EXPECT_TRUE(view == old_view || view == new_view) << name << " left:\n" << view;
      if (gpt && !JudgedBefore(cut, writes, images.size() - 1)) {
        std::string table;
        EXPECT_EQ(GptProblems(images.back(), true, &table), "") << name;
        EXPECT_TRUE(table == old_table || table == new_table) << name << ":\n" << table;
      }
      for (size_t first = 0; first < images.size(); ++first) {
        // ldmtool reads the first disk's copy.
        if (JudgedBefore(cut, writes, first)) continue;
        const std::string shown = ldmtool.View(images, first);
        EXPECT_TRUE(shown == old_shown[first] || shown == new_shown[first])
            << name << ", ldmtool from disk " << first << ":\n"
            << shown;
      }
    }
  }

  std::vector<Bytes> before_;
  ObjectId extra_{};
};

// A basic disk made a member of the group, cut at each of its writes: every reader sees the disk
// basic and the group as it was, or the disk a member of the group as the conversion leaves it.
TEST_P(LdmConversionCut, LeavesTheDiskBasicOrAMember) {
  const std::vector<Bytes> after =
      RunLayersChange(before_, convert_, [](size_t, IoCode) { return false; }).first;
  ASSERT_NE(LayersView(after).find(Member()), std::string::npos) << LayersView(after);
  Sweep(before_, convert_);
}

// The member made basic again, cut at each of its writes: every reader sees it still a member, or
// basic with the group as it was before it joined; none sees a dynamic disk without its headers.
TEST_P(LdmConversionCut, LeavesTheDiskAMemberOrBasicOnItsWayBack) {
  const std::vector<Bytes> member =
      RunLayersChange(before_, convert_, [](size_t, IoCode) { return false; }).first;
  const auto [basic, done] = RunLayersChange(member, back_, [](size_t, IoCode) { return false; });
  ASSERT_TRUE(Succeeded(done));
  ASSERT_EQ(LayersView(basic).find(Member()), std::string::npos) << LayersView(basic);
  Sweep(member, back_);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, LdmConversionCut,
    testing::Values(ConversionCase{"Mbr", {}}, ConversionCase{"Gpt", {}, true},
                    // The group's only copy of its database is on its first disk.
                    ConversionCase{"MbrBesideTheOnlyCopy", {"--missing", "1", "--missing", "2"}}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr const char* kForeignGuid = "00000000-0000-0000-0000-000000009876";

// The volumes of the rescan by group and GUID, with their state; a volume of our fixture has the
// GUID byte 0xAB where a foreign one has 0xAC.
struct GroupVolume {
  std::string group, name;
  Ldm::LdmVolState state;
  bool ours;
};

std::map<std::string, GroupVolume> VolumesByGuid(const std::vector<Bytes>& images) {
  MemoryDisks disks(images);
  Layers layers(disks);
  std::map<std::string, GroupVolume> volumes;
  for (const auto& entry : layers.ldm->GetComputer().Volumes) {
    const auto& guid = entry.Record->Volume.GUID;
    volumes[entry.Group->DgGuid + " " + Ldm::FormatGuid(guid)] =
        GroupVolume{entry.Group->DgGuid, entry.Name, entry.VolState, guid[13] == 0xAB};
  }
  return volumes;
}

bool Readable(Ldm::LdmVolState state) {
  return state == Ldm::LdmVolState::Healthy || state == Ldm::LdmVolState::FailedRedundancy;
}

// Our group, and the first disk of another host's group whose other disks did not come along.
std::vector<Bytes> ImportFixture() {
  std::vector<Bytes> images = GenerateImages();
  images.push_back(GenerateImages({"--foreign", "--missing", "1", "--missing", "2"})[0]);
  return images;
}

constexpr size_t kForeignDisk = kDisks;

const LayersChange kImport = [](MemoryDisks& disks, Layers& layers) {
  const auto disk = static_cast<ObjectId>(100 + kForeignDisk);
  NamedVars::VarContainer deploy;
  deploy.Set(keys::GroupGuid, *parse_uuid(kGroupGuid));
  deploy.Set(keys::ImportForeign, true);
  return layers.ldm->Deploy(
      layers.factory, ldm_test::RawPortionOf(disks.raw, disk),
      ldm_test::PortionsOnDisk(layers.ldm->GetPortions(), disk,
                               [](const PSPortion& portion) { return portion.IsReserved(); }),
      deploy);
};

// Our group, then the present disks of another host's group, whose first is imported, then those
// of a group that stays foreign.
struct ImportCase {
  const char* name;
  std::vector<std::string> ours;
  std::vector<std::string> foreign;
  std::vector<std::string> beside;
  size_t kept_readable;  // foreign volumes readable both before and after the import
};

const ImportCase kImportCases[] = {
    {"Mbr", {}, {"--foreign", "--missing", "1", "--missing", "2"}, {}, 2},
    // Other readers take a GPT member's group from the PRIVHEAD at the end of its region.
    {"Gpt", {"--gpt"}, {"--gpt", "--foreign", "--missing", "1", "--missing", "2"}, {}, 2},
    {"BesideAnotherForeignGroup",
     {},
     {"--foreign", "--missing", "1", "--missing", "2"},
     {"--foreign", "2", "--missing", "1", "--missing", "2"},
     2},
    // The second disk stays in its group: once the first is ours, the volumes over both, and the
    // RAID-5 volume without its third disk, are readable in neither; the mirror is in both.
    {"BesideADiskOfTheGroupLeftOut", {}, {"--foreign", "--missing", "2"}, {}, 2},
};

class LdmImportCut : public testing::TestWithParam<ImportCase> {};

// The disk of another host's group imported into ours, cut at each write and inside the writes of
// several sectors: our volumes stay as they were; every foreign volume readable before and after
// can be read at each cut, from the group it came from or as ours, by the rescan; ldmtool shows
// each group as it was or as the import leaves it, and the foreign group as it was while ours is;
// a group beside them is never written; a GPT stays sound.
TEST_P(LdmImportCut, LeavesEveryForeignVolumeReadableInOneGroup) {
  const ImportCase& c = GetParam();
  std::vector<Bytes> before = PresentImages(c.ours);
  for (Bytes& image : PresentImages(c.foreign)) before.push_back(std::move(image));
  const size_t beside_from = before.size();
  if (!c.beside.empty()) {
    for (Bytes& image : PresentImages(c.beside)) before.push_back(std::move(image));
  }
  const LayersChange& import = kImport;
  const std::vector<DiskWrite> writes = WritesOf(before, import);
  const std::vector<Bytes> after =
      RunLayersChange(before, import, [](size_t, IoCode) { return false; }).first;

  // The foreign volumes readable before and after, by the suffix of their GUID, and ours as they
  // were.
  const auto old_volumes = VolumesByGuid(before), new_volumes = VolumesByGuid(after);
  auto ours = [](const std::map<std::string, GroupVolume>& volumes) {
    std::vector<std::string> kept;
    for (const auto& [key, volume] : volumes) {
      if (volume.ours) kept.push_back(key + " " + volume.name);
    }
    return kept;
  };
  auto readable_somewhere = [&](const std::map<std::string, GroupVolume>& volumes,
                                const std::string& guid) {
    return std::ranges::any_of(volumes, [&](const auto& item) {
      return item.first.ends_with(guid) && Readable(item.second.state);
    });
  };
  std::set<std::string> foreign_readable;
  for (const auto& [key, volume] : old_volumes) {
    const std::string guid = key.substr(key.find(' '));
    if (volume.group == kForeignGuid && Readable(volume.state) &&
        readable_somewhere(new_volumes, guid)) {
      foreign_readable.insert(guid);
    }
  }
  ASSERT_EQ(foreign_readable.size(), c.kept_readable);
  for (const auto& [key, volume] : new_volumes) {
    if (volume.group == kForeignGuid) {
      EXPECT_TRUE(old_volumes.contains(key)) << key;
    }
  }
  ASSERT_EQ(ours(new_volumes), ours(old_volumes));
  for (size_t i = beside_from; i < before.size(); ++i) ASSERT_EQ(after[i], before[i]);
  const bool gpt = std::ranges::count(c.ours, "--gpt") != 0;
  if (gpt) {
    for (const Bytes& image : after) ASSERT_EQ(GptProblems(image), "");
  }

  Ldmtool ldmtool;
  std::vector<std::string> old_ours, new_ours, old_foreign, new_foreign;
  for (size_t first = 0; first < before.size(); ++first) {
    old_ours.push_back(ldmtool.View(before, first));
    new_ours.push_back(ldmtool.View(after, first));
    old_foreign.push_back(ldmtool.View(before, first, kForeignGuid));
    new_foreign.push_back(ldmtool.View(after, first, kForeignGuid));
    ASSERT_NE(old_ours.back(), new_ours.back());
    ASSERT_NE(old_foreign.back(), "no group\n");
  }
  for (const support::WriteCut& cut : SweepCuts(writes)) {
    const auto [images, error] = RunCut(before, import, cut);
    const std::string name = cut.Name() + " of " + std::to_string(writes.size());
    EXPECT_TRUE(error) << name << " was reported as done";
    const auto volumes = VolumesByGuid(images);
    EXPECT_EQ(ours(volumes), ours(old_volumes)) << name;
    for (const std::string& guid : foreign_readable) {
      EXPECT_TRUE(readable_somewhere(volumes, guid)) << name << ": no group reads " << guid;
    }
    for (size_t i = beside_from; i < before.size(); ++i) {
      EXPECT_TRUE(images[i] == before[i]) << name << " wrote disk " << i;
    }
    // A table that the import left as it was is as sound as it was.
    for (size_t i = 0; gpt && i < images.size(); ++i) {
      if (!SameTables(images[i], before[i])) {
        EXPECT_EQ(GptProblems(images[i]), "") << name << ", disk " << i;
      }
    }
    for (size_t first = 0; first < images.size(); ++first) {
      // ldmtool reads the first disk's copy.
      if (JudgedBefore(cut, writes, first)) continue;
      const std::vector<std::string> views =
          ldmtool.Views(images, first, {kGroupGuid, kForeignGuid});
      const std::string& shown = views[0];
      EXPECT_TRUE(shown == old_ours[first] || shown == new_ours[first])
          << name << ", ldmtool from disk " << first << ":\n"
          << shown;
      // Between the write of the imported disk's database and that of the header that other
      // readers take its group from, they read our new database as the foreign group's.
      const std::string& foreign = views[1];
      EXPECT_TRUE(foreign == old_foreign[first] ||
                  (shown == new_ours[first] &&
                   (foreign == new_foreign[first] || std::ranges::count(new_ours, foreign) != 0)))
          << name << ", ldmtool from disk " << first << " shows the foreign group as:\n"
          << foreign;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, LdmImportCut, testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The group that each PRIVHEAD copy of an MBR member names: sector 6 and the two in its private
// region.
std::vector<std::string> GroupsInHeaders(const Bytes& image) {
  const uint64_t region = image.size() / 512 - kPrivateSectors;
  std::vector<std::string> named;
  for (const uint64_t sector : {uint64_t{6}, region + 1856, region + 2047}) {
    named.emplace_back(reinterpret_cast<const char*>(image.data()) + sector * 512 + 0xB0, 36);
  }
  return named;
}

std::vector<Bytes> CreateOnTheFirstDisk(const std::vector<Bytes>& images) {
  const auto [changed, done] = RunLayersChange(
      images,
      [](MemoryDisks&, Layers& layers) {
        NamedVars::VarContainer request = Real();
        request.Set(keys::VolumeType, LdmVolType::Simple);
        request.Set(keys::VolumeSize, uint64_t{1000});
        request.Set(keys::OpRequest, std::vector<LdmOpRequest>{Op(0)});
        return layers.ldm->CreatePortion(request).error;
      },
      [](size_t, IoCode) { return false; });
  EXPECT_TRUE(Succeeded(done));
  return changed;
}

// The next change of our group over the `images` that a cut import of `before` left gives the
// imported disk our database: the disk is a member, the foreign volumes are ours beside the new
// one, and ldmtool reads from the disk what it reads from our first.
std::vector<Bytes> ExpectTheNextChangeCompletesTheImport(const std::vector<Bytes>& before,
                                                         const std::vector<Bytes>& images) {
  const std::vector<Bytes> imported =
      RunLayersChange(before, kImport, [](size_t, IoCode) { return false; }).first;
  const std::vector<Bytes> changed = CreateOnTheFirstDisk(images);
  const std::string view = LayersView(changed);
  EXPECT_NE(view.find("disk " + std::to_string(100 + kForeignDisk) + " member of " + kGroupGuid),
            std::string::npos)
      << view;
  MemoryDisks disks(changed);
  Layers layers(disks);
  for (const Ldm::LdmDisk* disk : layers.ldm->GetComputer().Groups.front()->Disks) {
    if (disk->Present()) {
      EXPECT_EQ(disk->Type, Ldm::DiskType::Dynamic);
    }
  }
  size_t volumes = 0;
  for (const auto& [key, volume] : VolumesByGuid(changed)) {
    EXPECT_EQ(volume.group, kGroupGuid) << key;
    ++volumes;
  }
  EXPECT_EQ(volumes, VolumesByGuid(imported).size() + 1);
  Ldmtool ldmtool;
  EXPECT_NE(ldmtool.View(changed, kForeignDisk), ldmtool.View(imported, kForeignDisk));
  EXPECT_EQ(ldmtool.View(changed, kForeignDisk), ldmtool.View(changed, 0));
  EXPECT_EQ(ldmtool.View(changed, kForeignDisk, kForeignGuid), "no group\n");
  return changed;
}

// An import cut once the first PRIVHEAD copy of the disk names our group leaves the disk a member
// that holds the other group's database and the other copies naming that group; the next change
// of our group gives the disk our database and names our group in every copy.
TEST(LdmImportCutCopy, TheNextChangeCompletesACutImport) {
  const std::vector<Bytes> before = ImportFixture();
  size_t foreign_writes = 0;
  const auto [images, error] = RunLayersChange(before, kImport, [&](size_t disk, IoCode code) {
    if (code != IoCode::kWrite) return false;
    foreign_writes += disk == kForeignDisk;
    return foreign_writes > 1 || (foreign_writes == 1 && disk != kForeignDisk);
  });
  ASSERT_TRUE(error);
  ASSERT_EQ(GroupsInHeaders(images[kForeignDisk]),
            (std::vector<std::string>{kForeignGuid, kForeignGuid, kGroupGuid}));
  const std::vector<Bytes> changed = ExpectTheNextChangeCompletesTheImport(before, images);
  EXPECT_EQ(GroupsInHeaders(changed[kForeignDisk]), (std::vector<std::string>(3, kGroupGuid)));
}

// A GPT import cut once the TOCBLOCK of the disk names our database set aside, its headers still
// naming the other group: the rescan takes the disk for a member of ours, whose volumes are ours;
// the next change names our group in the headers and gives the disk the database in its own area.
TEST(LdmImportCutCopy, TheNextChangeCompletesACutGptImport) {
  std::vector<Bytes> before = PresentImages({"--gpt"});
  before.push_back(PresentImages({"--gpt", "--foreign", "--missing", "1", "--missing", "2"})[0]);
  constexpr uint64_t kRegion = 6144;  // where the fixture puts a GPT member's private region
  std::vector<Bytes> images;
  {
    MemoryDisks disks(before);
    Layers layers(disks);
    bool aside = false;
    disks.fails = [&](size_t disk, IoCode code, uint64_t first, uint64_t) {
      if (code != IoCode::kWrite || aside) return aside;
      aside = disk == kForeignDisk && first == kRegion + 2;
      return false;
    };
    ASSERT_TRUE(kImport(disks, layers));
    ASSERT_TRUE(aside);
    disks.fails = nullptr;
    for (const auto& device : disks.devices) images.push_back(device->bytes);
  }
  const auto volumes = VolumesByGuid(images);
  EXPECT_EQ(volumes.size(), VolumesByGuid(before).size());
  for (const auto& [key, volume] : volumes) EXPECT_EQ(volume.group, kGroupGuid) << key;
  auto config_of_imported = [](const std::vector<Bytes>& disk_images) {
    MemoryDisks disks(disk_images);
    Layers layers(disks);
    for (const auto& disk : layers.ldm->GetComputer().Disks) {
      if (disk->id == ObjectId(100 + kForeignDisk)) return disk->ConfigStart;
    }
    return uint64_t{0};
  };
  EXPECT_NE(config_of_imported(images), kRegion + 17);
  const std::vector<Bytes> changed = ExpectTheNextChangeCompletesTheImport(before, images);
  EXPECT_EQ(config_of_imported(changed), kRegion + 17);
  for (const uint64_t sector : {kRegion + 1856, kRegion + 2047}) {
    EXPECT_EQ(
        std::string(
            reinterpret_cast<const char*>(changed[kForeignDisk].data()) + sector * 512 + 0xB0, 36),
        kGroupGuid)
        << sector;
  }
}

// A disk whose VMDB names another group awaits a copy of its own group's database, but a group
// that no other disk holds is read from it all the same.
TEST(LdmImportCutCopy, ReadsAGroupWhoseOnlyCopyNamesAnother) {
  std::vector<Bytes> images = PresentImages({"--missing", "1", "--missing", "2"});
  const std::string view = LayersView(images);
  ASSERT_NE(view.find("Volume1"), std::string::npos) << view;
  const uint64_t vmdb = images[0].size() / 512 - kPrivateSectors + 17;
  std::memcpy(images[0].data() + vmdb * 512 + 0x35, kForeignGuid, 36);
  EXPECT_EQ(LayersView(images), view);
}

INSTANTIATE_TEST_SUITE_P(Changes, LdmCommitCut, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Fdisk
