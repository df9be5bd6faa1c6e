// The recovery loader at boot: what activation writes, what it refuses, and an emulated PC that
// starts the loader with F11 and the normal system without.
#include "operations/backup/boot_recovery.h"

#include <algorithm>
#include <chrono>

#include "disks/holders/boot_record.h"
#include "disks/holders/table_sector.h"
#include "disks/mount/volume_opener.h"
#include "files/factory/driver_factory.h"
#include "framework/script/protected_string.h"
#include "imaging/fat/boot_code.h"
#include "operations/backup/backup_place.h"
#include "operations/backup/keepvault_password.h"
#include "runtime/base/byte_reader.h"
#include "script_fixture.h"
#include "support/grub/grub_disk.h"
#include "support/pc_emulator.h"
#include "texts/boot_recovery.h"

namespace Stelvarin {
namespace {

using DaProcessor::KeepvaultLine;
using DaProcessor::KeepvaultPasswordFileName;
using support::PartitionEntry;
using support::Path;

namespace fat = resizer::fat;

constexpr uint32_t kCylinder = 255 * 63;
constexpr PartitionEntry kActive{2048, 8192, 0x83, true};
constexpr PartitionEntry kVault{16384, 81920, 0xBC};
// The Keepvault as a logical partition beyond what CHS reaches.
constexpr uint32_t kFar = 1100 * kCylinder;
constexpr PartitionEntry kExtended{kFar, 90000, 0x05};
constexpr PartitionEntry kFarVault{kFar + 2048, 81920, 0xBC};
constexpr PartitionEntry kService{16384, 81920, 0x06};

constexpr size_t kFat32Block = 90;
constexpr size_t kFat16Block = 62;

Path Scratch(const support::TestMachine& machine, const std::string& name) {
  return machine.scratch() / name;
}

Bytes Assemble(const support::TestMachine& machine, const std::string& body) {
  const Path object = Scratch(machine, "code.o"), binary = Scratch(machine, "code.bin");
  support::OutputOf({"as", "--32", "-o", object}, ".intel_syntax noprefix\n.code16\n" + body);
  support::OutputOf(
      {"ld", "-m", "elf_i386", "-Ttext=0x7E00", "--oformat=binary", "-o", binary, object});
  return support::ReadFile(binary);
}

// Says "W" and waits for a key: F11 makes it say "K"; any other key, or none in half a minute of
// BIOS ticks, makes it give up as a loader does. A test types its key only once it has heard "W",
// so that neither a short window nor keys typed while the BIOS sets up the keyboard decide.
Bytes TestLoader(const support::TestMachine& machine) {
  const auto entry = [](const fat::LoaderEntry& at) {
    return ".org " + std::to_string(at.offset) + "; .word " + std::to_string(at.marker) + "\n";
  };
  return Assemble(machine,
                  entry(fat::kFat16LoaderEntry) + "jmp 0f\n" + entry(fat::kFat32LoaderEntry) + R"(
    0: mov al, 'W'; out 0xE9, al; mov al, 10; out 0xE9, al
       xor ax, ax; mov ds, ax; mov bx, [0x46C]
    1: mov ah, 0x11; int 0x16; jz 2f
       mov ah, 0x10; int 0x16; cmp ah, 0x85; je 3f
       jmp 5f
    2: mov ax, [0x46C]; sub ax, bx; cmp ax, 546; jb 1b
    5: ljmp 0, 0x7DFA
    3: mov al, 'K'; out 0xE9, al; mov al, 10; out 0xE9, al; 4: hlt; jmp 4b
    .org 512
  )");
}

// The normal system: says "N" and stops, leaving the screen as it is.
Bytes NormalSystem(const support::TestMachine& machine) {
  return Assemble(machine, R"(
    mov al, 'N'; out 0xE9, al; mov al, 10; out 0xE9, al; 1: hlt; jmp 1b
    .org 510; .word 0xAA55
  )");
}

support::FileTree BootSet(const Bytes& loader) {
  support::FileTree files;
  for (const BootFile& file : kBootFiles) {
    std::string name = String(file.target).ToUtf8();
    if (!file.folder.empty()) name = String(file.folder).ToUtf8() + "/" + name;
    files[name] = support::RandomContent(300, name.size());
  }
  files["f11.sys"] = loader;
  return files;
}

class BootRecovery : public ScriptTest {
 protected:
  // A disk with an active partition whose boot sector is the normal system, and a target.
  void MakeMachine(std::vector<support::PartitionContent> more, uint64_t size = 64 * kMiB) {
    std::vector<support::PartitionContent> partitions = {{kActive}};
    partitions.insert(partitions.end(), more.begin(), more.end());
    machine_.AddDisk(size, partitions);
    support::WriteFileRange(machine_.Image(0), kActive.start * kSector, NormalSystem(machine_));
    Open();
  }

  support::PartitionContent Keepvault(const PartitionEntry& entry, support::FileTree files) {
    return {entry, VolumeType::kFat32, std::move(files), {"-s", "1", "-n", "CORVANE KV"}};
  }

  bool Activate(uint32_t flags, const String& password = u"пароль", const String& source = {}) {
    KeepvaultActivation activation{
        .flags = flags,
        .messenger = messenger_.get(),
        .file_name = (flags & kOem) ? String() : String(KeepvaultPasswordFileName),
        .source = source,
        .password = Protect(password),
        .question = Protect(u"Кличка собаки?"),
        .answer = Protect(u"Шарик"),
    };
    return ActivateBootRecovery(activation);
  }

  static String Protect(const String& text) {
    if (text == String(KeepvaultPasswordFileName)) return text;
    String encoded;
    Processor::encode_protected_string(encoded, text);
    return encoded;
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& request : messenger_->requests) texts.push_back(request.message.ToUtf8());
    return texts;
  }

  Bytes SectorAt(uint64_t sector) const {
    return support::ReadFileRange(machine_.Image(0), sector * kSector, kSector);
  }

  std::string Line(KeepvaultLine line) {
    const auto place = DaProcessor::FindKeepvaultPlace();
    const std::optional<String> text = place ? GetKeepvaultLine(*place, line) : std::nullopt;
    return text ? text->ToUtf8() : "(unreadable)";
  }

  // Boots the first disk of the closed machine, waits until the screen shows `prompt`, then types
  // `key` every tenth of a second (a key typed while the BIOS sets up the keyboard is lost, and can
  // leave it deaf). Answers the first line the programs say.
  std::string Boot(const std::string& key, std::vector<std::string>* screen,
                   const std::string& prompt = "press any key") {
    support::PcEmulator pc({.disks = {machine_.Image(0)}});
    std::optional<std::string> line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto shows_prompt = [&] {
      return std::ranges::any_of(pc.Screen(), [&](const std::string& row) {
        return row.find(prompt) != std::string::npos;
      });
    };
    while (!line && !shows_prompt() && std::chrono::steady_clock::now() < deadline) {
      line = pc.TryReadLine(std::chrono::milliseconds(100));
    }
    while (!line && std::chrono::steady_clock::now() < deadline) {
      pc.SendKey(key);
      line = pc.TryReadLine(std::chrono::milliseconds(100));
    }
    *screen = pc.StopWithScreen();
    return line.value_or("(nothing)");
  }

  // Boots the first disk of the closed machine up to the stand-in loader, then types `key` to it
  // every tenth of a second; answers what the loader or the system said after "W", or "(no
  // loader)" when the system spoke first.
  std::string BootToLoader(const std::string& key) {
    support::PcEmulator pc({.disks = {machine_.Image(0)}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::optional<std::string> line = pc.TryReadLine(std::chrono::seconds(60));
    if (line != "W") return line ? "(no loader) " + *line : "(nothing)";
    line.reset();
    while (!line && std::chrono::steady_clock::now() < deadline) {
      pc.SendKey(key);
      line = pc.TryReadLine(std::chrono::milliseconds(100));
    }
    return line.value_or("(nothing)");
  }
};

struct Placement {
  const char* name;
  std::vector<support::PartitionContent> (*partitions)(support::PartitionContent vault);
  PartitionEntry vault;
  uint64_t disk_size;
};

class ActivatedKeepvault : public BootRecovery, public testing::WithParamInterface<Placement> {};

TEST_P(ActivatedKeepvault, StartsTheLoaderWithF11AndTheSystemWithout) {
  const Placement& placement = GetParam();
  MakeMachine(placement.partitions(Keepvault(placement.vault, BootSet(TestLoader(machine_)))),
              placement.disk_size);
  const std::string table = support::OutputOf({"sfdisk", "-d", machine_.Image(0)});
  const Bytes old_sector = SectorAt(placement.vault.start);

  ASSERT_TRUE(Activate(kWriteBoot)) << testing::PrintToString(Shown());
  EXPECT_THAT(Shown(), testing::IsEmpty());
  EXPECT_EQ(Line(KeepvaultLine::kPassword), "пароль");
  EXPECT_EQ(Line(KeepvaultLine::kQuestion), "Кличка собаки?");
  EXPECT_EQ(Line(KeepvaultLine::kAnswer), "Шарик");

  // The boot sector holds the program and its old parameter block, and the MBR starts it.
  const Bytes sector = SectorAt(placement.vault.start);
  const fat::BootCode code = fat::DetectOs(sector, true);
  EXPECT_EQ(code.kind, fat::OsKind::kOwnSecond);
  EXPECT_EQ(BytesAsText(*code.loader_name), "F11     SYS");
  EXPECT_EQ(BytesAsText(std::span(sector).subspan(3, 8)), "REZERIV0");
  EXPECT_TRUE(
      std::equal(old_sector.begin() + 11, old_sector.begin() + kFat32Block, sector.begin() + 11));
  EXPECT_EQ(SectorAt(placement.vault.start + 6), sector) << "the backup boot sector follows";
  EXPECT_EQ(support::OutputOf({"sfdisk", "-d", machine_.Image(0)}), table);
  const Path volume = Scratch(machine_, "vault.img");
  support::ExtractPartition(machine_.Image(0), placement.vault, volume);
  EXPECT_TRUE(support::CommandSucceeds({"fsck.fat", "-n", volume}));
  const Bytes mbr = SectorAt(0);
  EXPECT_TRUE(std::equal(disks::kMbrBootCode.begin(), disks::kMbrBootCode.end(), mbr.begin()));

  Close();
  EXPECT_EQ(BootToLoader("ret"), "N");
  EXPECT_EQ(BootToLoader("f11"), "K");
}

INSTANTIATE_TEST_SUITE_P(
    Places, ActivatedKeepvault,
    testing::Values(Placement{"Primary",
                              [](support::PartitionContent vault) { return std::vector{vault}; },
                              kVault, 64 * kMiB},
                    Placement{"LogicalBeyondCylinder1023",
                              [](support::PartitionContent vault) {
                                return std::vector<support::PartitionContent>{{kExtended}, vault};
                              },
                              kFarVault, (uint64_t{kFar} + 100000) * kSector}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BootRecovery, WithoutTheLoaderFileTheBootSectorSaysSoAndAKeyStartsTheSystem) {
  MakeMachine({Keepvault(kVault, BootSet(TestLoader(machine_)))});
  ASSERT_TRUE(Activate(kWriteBoot));
  Close();
  const Path volume = Scratch(machine_, "vault.img");
  support::ExtractPartition(machine_.Image(0), kVault, volume);
  support::OutputOf({"mdel", "-i", volume, "::f11.sys"});
  support::ReplacePartition(machine_.Image(0), kVault, volume);

  std::vector<std::string> screen;
  EXPECT_EQ(Boot("ret", &screen), "N");
  EXPECT_THAT(screen, testing::Contains("Non-system disk, press any key..."));
}

TEST_F(BootRecovery, TheMakersPartitionGetsTheProgramOfItsFatType) {
  // Its boot sector holds the default program of this system, which can be put back.
  support::PartitionContent service{
      kService, VolumeType::kFat16, BootSet(TestLoader(machine_)), {"-n", "CORVANE SVC"}};
  MakeMachine({service});
  Close();
  Bytes sector = SectorAt(kService.start);
  Bytes program(kSector);
  fat::GetBootCodeTemplate(program, {}, false);
  std::copy(sector.begin() + 11, sector.begin() + kFat16Block, program.begin() + 11);
  support::WriteFileRange(machine_.Image(0), kService.start * kSector, program);
  Open();

  ASSERT_TRUE(Activate(kWriteBoot | kOem)) << testing::PrintToString(Shown());
  EXPECT_EQ(fat::DetectOs(SectorAt(kService.start), false).kind, fat::OsKind::kOwnSecond);
  Close();
  EXPECT_EQ(BootToLoader("f11"), "K");

  const Path volume = Scratch(machine_, "service.img");
  support::ExtractPartition(machine_.Image(0), kService, volume);
  support::OutputOf({"mdel", "-i", volume, "::f11.sys"});
  support::ReplacePartition(machine_.Image(0), kService, volume);
  std::vector<std::string> screen;
  EXPECT_EQ(Boot("ret", &screen), "N");
  EXPECT_THAT(screen, testing::Contains("Non-system disk, press any key..."));
}

TEST_F(BootRecovery, ThePasswordAloneOrTheBootSectorAloneChange) {
  MakeMachine({Keepvault(kVault, BootSet(TestLoader(machine_)))});
  const Bytes mbr = SectorAt(0), sector = SectorAt(kVault.start);

  ASSERT_TRUE(Activate(kWriteBoot | kChangePassword, u"новый"));
  EXPECT_EQ(Line(KeepvaultLine::kPassword), "новый");
  EXPECT_EQ(SectorAt(kVault.start), sector);
  EXPECT_EQ(SectorAt(0), mbr);

  // The file's own name keeps the stored password; an empty one empties the file.
  ASSERT_TRUE(Activate(kChangePassword, String(KeepvaultPasswordFileName)));
  EXPECT_EQ(Line(KeepvaultLine::kPassword), "новый");
  ASSERT_TRUE(Activate(kChangePassword, u""));
  EXPECT_EQ(Line(KeepvaultLine::kPassword), "");
  EXPECT_EQ(Line(KeepvaultLine::kQuestion), "");

  ASSERT_TRUE(Activate(kWriteBoot | kKeepMbr));
  EXPECT_EQ(fat::DetectOs(SectorAt(kVault.start), true).kind, fat::OsKind::kOwnSecond);
  EXPECT_EQ(SectorAt(0), mbr);
}

TEST_F(BootRecovery, AKeepvaultThatCannotBeLockedKeepsItsBootSectorAndTheMbr) {
  MakeMachine({Keepvault(kVault, BootSet(TestLoader(machine_)))});
  const Bytes mbr = SectorAt(0), sector = SectorAt(kVault.start);
  const auto place = DaProcessor::FindKeepvaultPlace();
  ASSERT_NE(place, nullptr);
  // Another user of the volume keeps it from being locked.
  const std::unique_ptr<rio_dir> held =
      disks::volume_root_dir(create_fs_driver, place->GetPartition());
  ASSERT_NE(held, nullptr);

  EXPECT_FALSE(Activate(kWriteBoot, String(KeepvaultPasswordFileName)));
  EXPECT_THAT(Shown(), testing::ElementsAre(String(texts::kBootSectorNotWritten).ToUtf8()));
  EXPECT_EQ(SectorAt(kVault.start), sector);
  EXPECT_EQ(SectorAt(0), mbr);
}

TEST_F(BootRecovery, AnMbrThatCannotBeWrittenTakesTheBootSectorBack) {
  auto& disk = machine_.AddDisk(64 * kMiB, {{kActive}, Keepvault(kVault, BootSet({}))});
  Open();
  const Bytes mbr = SectorAt(0), sector = SectorAt(kVault.start);
  disk.FailSectors(platform::memory::Transfers::kWrites, 0);

  EXPECT_FALSE(Activate(kWriteBoot, String(KeepvaultPasswordFileName)));
  EXPECT_THAT(Shown(), testing::ElementsAre(String(texts::kBootSectorNotWritten).ToUtf8()));
  disk.Repair();
  EXPECT_EQ(SectorAt(kVault.start), sector);
  EXPECT_EQ(SectorAt(0), mbr);
}

TEST_F(BootRecovery, ABootManagerKeepsTheMbrAndTheFilesTellWhetherTheKeepvaultIsPrepared) {
  constexpr PartitionEntry kManager{98304, 16384, 0x06};
  MakeMachine({Keepvault(kVault, BootSet(TestLoader(machine_))),
               {kManager, VolumeType::kFat12, {{"rezeriv.sys", {1}}, {"rezeriv/x.bin", {2}}}}});
  EXPECT_TRUE(IsBootRecoveryPrepared());
  EXPECT_FALSE(IsBootManagerPresent());
  da_api_set(DaId::disk_num, 1);
  ASSERT_TRUE(disks::WriteLoaderLocation(*da_api_current_disk(), {kManager.start, 0x80}));
  EXPECT_TRUE(IsBootManagerPresent());
  const Bytes mbr = SectorAt(0);

  ASSERT_TRUE(Activate(kWriteBoot)) << testing::PrintToString(Shown());
  EXPECT_EQ(fat::DetectOs(SectorAt(kVault.start), true).kind, fat::OsKind::kOwnSecond);
  EXPECT_EQ(SectorAt(0), mbr);
}

TEST_F(BootRecovery, MissingFilesAreCopiedFromAGivenSource) {
  constexpr PartitionEntry kFiles{98304, 16384, 0x01};
  support::FileTree source;
  for (const BootFile& file : kBootFiles) {
    source["boot/" + String(file.source).ToUtf8()] =
        support::RandomContent(700, file.source.size());
  }
  source["boot/rezeriv.sys"] = TestLoader(machine_);
  MakeMachine({Keepvault(kVault, {}), {kFiles, VolumeType::kFat12, source}});
  EXPECT_FALSE(IsBootRecoveryPrepared());

  ASSERT_TRUE(Activate(kWriteBoot, u"пароль", u"C:\\boot")) << testing::PrintToString(Shown());
  EXPECT_TRUE(IsBootRecoveryPrepared());
  Close();
  const Path volume = Scratch(machine_, "vault.img");
  support::ExtractPartition(machine_.Image(0), kVault, volume);
  const support::FileTree copied = support::ExtractTree(volume, VolumeType::kFat32);
  EXPECT_EQ(copied.at("f11.sys"), source.at("boot/rezeriv.sys"));
  EXPECT_EQ(copied.at("f11/kernel.dat"), source.at("boot/kernel.dat"));
  EXPECT_EQ(BootToLoader("f11"), "K");
}

struct Refusal {
  const char* name;
  uint32_t flags;
  TextId text;
  // Changes the machine before the engine opens, and the engine's view of it afterwards.
  void (*prepare)(BootRecovery& test, support::TestMachine& machine);
  void (*opened)() = nullptr;
};

// The firmware numbers the disks from 0x81, so no disk is the first one.
void NoFirstBiosDisk() {
  for (const uint32_t disk : {1, 2}) {
    da_api_set(DaId::disk_num, disk);
    da_api_set(DaId::disk_bios_num_emu, 0x80 + disk);
    da_api_set(DaId::disk_bios_num_emu_active, true);
  }
}

class RefusedActivation : public BootRecovery, public testing::WithParamInterface<Refusal> {};

TEST_P(RefusedActivation, ShowsItsTextAndLeavesEveryDiskAsItWas) {
  const Refusal& refusal = GetParam();
  refusal.prepare(*this, machine_);
  Open();
  Close();
  std::vector<uint64_t> sums;
  for (size_t drive = 0; drive < 2; ++drive) {
    sums.push_back(support::FileChecksum(machine_.Image(drive)));
  }
  Open();
  if (refusal.opened) refusal.opened();

  EXPECT_FALSE(Activate(refusal.flags));
  EXPECT_THAT(Shown(), testing::ElementsAre(String(refusal.text).ToUtf8()));
  Close();
  for (size_t drive = 0; drive < 2; ++drive) {
    EXPECT_EQ(support::FileChecksum(machine_.Image(drive)), sums[drive]) << drive;
  }
}

void WithKeepvault(support::TestMachine& machine, support::FileTree files) {
  machine.AddDisk(
      64 * kMiB,
      {{kActive}, {kVault, VolumeType::kFat32, std::move(files), {"-s", "1", "-n", "CORVANE KV"}}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedActivation,
    testing::Values(
        Refusal{"NoKeepvault", kWriteBoot, texts::kKeepvaultNotFound,
                [](BootRecovery&, support::TestMachine& machine) {
                  machine.AddDisk(64 * kMiB, {{kActive}, {kVault, VolumeType::kFat32}});
                  machine.AddBlankDisk(8 * kMiB);
                }},
        Refusal{"NoServicePartition", kWriteBoot | kOem, texts::kKeepvaultNotFound,
                [](BootRecovery&, support::TestMachine& machine) {
                  WithKeepvault(machine, {});
                  machine.AddBlankDisk(8 * kMiB);
                }},
        Refusal{"AFileMissing", kWriteBoot, texts::kKeepvaultFilesNotCopied,
                [](BootRecovery&, support::TestMachine& machine) {
                  support::FileTree files = BootSet({});
                  files.erase("f11/kernel.dat");
                  WithKeepvault(machine, files);
                  machine.AddBlankDisk(8 * kMiB);
                }},
        Refusal{"CopyWithoutSource", kWriteBoot | kForceCopy, texts::kKeepvaultFilesNotCopied,
                [](BootRecovery&, support::TestMachine& machine) {
                  WithKeepvault(machine, BootSet({}));
                  machine.AddBlankDisk(8 * kMiB);
                }},
        Refusal{"NoFirstBiosDisk", kWriteBoot, texts::kDiskNotReachableAtBoot,
                [](BootRecovery&, support::TestMachine& machine) {
                  WithKeepvault(machine, BootSet({}));
                  machine.AddBlankDisk(8 * kMiB);
                },
                NoFirstBiosDisk},
        Refusal{"KeepvaultDiskWithoutBiosNumber", kWriteBoot, texts::kDiskNotReachableAtBoot,
                [](BootRecovery&, support::TestMachine& machine) {
                  machine.AddDisk(64 * kMiB, {{kActive}});
                  WithKeepvault(machine, BootSet({}));
                },
                [] {
                  da_api_set(DaId::disk_num, 2);
                  da_api_set(DaId::disk_bios_num_emu_active, true);
                }},
        // The volume is read past its lost jump, as the checker reads it, and the Keepvault
        // found, but a sector without its jump takes no loader.
        Refusal{"NotABootSector", kWriteBoot, texts::kBootSectorNotWritten,
                [](BootRecovery&, support::TestMachine& machine) {
                  WithKeepvault(machine, BootSet({}));
                  machine.AddBlankDisk(8 * kMiB);
                  support::WriteFileRange(machine.Image(0), kVault.start * kSector, Bytes{0, 0, 0});
                }},
        Refusal{"ForeignMbr", kWriteBoot, texts::kBootSectorNotWritten,
                [](BootRecovery&, support::TestMachine& machine) {
                  WithKeepvault(machine, BootSet({}));
                  machine.AddBlankDisk(8 * kMiB);
                  const Bytes stage1 = support::GrubStage1();
                  support::WriteFileRange(machine.Image(0), 0,
                                          Bytes(stage1.begin(), stage1.begin() + 440));
                }},
        Refusal{"ForeignServiceBootCode", kWriteBoot | kOem, texts::kBootSectorNotWritten,
                [](BootRecovery&, support::TestMachine& machine) {
                  machine.AddDisk(
                      64 * kMiB,
                      {{kActive},
                       {kService, VolumeType::kFat16, BootSet({}), {"-n", "CORVANE SVC"}}});
                  machine.AddBlankDisk(8 * kMiB);
                }},
        Refusal{"ServiceFileMissing", kWriteBoot | kOem, texts::kKeepvaultFilesNotCopied,
                [](BootRecovery&, support::TestMachine& machine) {
                  support::FileTree files = BootSet({});
                  files.erase("f11.sys");
                  machine.AddDisk(
                      64 * kMiB,
                      {{kActive}, {kService, VolumeType::kFat16, files, {"-n", "CORVANE SVC"}}});
                  machine.AddBlankDisk(8 * kMiB);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Stelvarin
