// The times of files and folders through backups of files, judged by each file system's own tools.
// ext3 with 256-byte inodes holds 1901 to 2446 to the nanosecond, ext2 with 128-byte ones 1901 to
// 2038 in seconds, NTFS 1601 on in steps of 100 ns, FAT 1980 to 2107 in local time. A time that the
// target cannot hold comes back as the nearest one that it can, and the run says so once.
#include <regex>
#include <sstream>

#include "sample_machine.h"

namespace support {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr std::string_view kMovedNotice =
    "Даты некоторых файлов или папок выходят за пределы, которые может хранить целевой том";

struct Stamp {
  std::string name;
  // Of the last write; the last access is a minute later, and the file was made an hour earlier.
  int64_t seconds;
  uint32_t ns;
};
constexpr int64_t kMadeBefore = 3600;

const Stamp kStamps[] = {{"y1901.txt", -2'147'000'000, 123'456'789},  // 1901-12-19
                         {"y1969.txt", -86'400, 5'000},               // 1969-12-31
                         {"y2100.txt", 4'102'448'400, 987'654'321},   // 2100-01-01 01:00
                         {"y2020.txt", 1'600'000'000, 500'000'000}};
constexpr int64_t kFolderSeconds = 1'000'000'000;  // 2001-09-09, of the folder "dir"

FileTree Files() {
  FileTree tree;
  for (const Stamp& stamp : kStamps) tree[stamp.name] = {'t'};
  tree["dir/inner.txt"] = {'i'};
  return tree;
}

// For debugfs: gives the entry of the root the stamp's times.
std::string StampScript(const Stamp& stamp) {
  std::string script;
  // The extra field first: setting the seconds keeps its nanoseconds and sets its epoch bits.
  for (const auto& [field, seconds] :
       {std::pair("mtime", stamp.seconds), std::pair("atime", stamp.seconds + 60),
        std::pair("crtime", stamp.seconds - kMadeBefore)}) {
    script += "sif /" + stamp.name + " " + field + "_extra " + std::to_string(stamp.ns * 4ull) +
              "\nsif /" + stamp.name + " " + field + " @" + std::to_string(seconds) + "\n";
  }
  return script;
}

std::string SetTimesScript() {
  std::string script;
  for (const Stamp& stamp : kStamps) script += StampScript(stamp);
  return script + "sif /dir mtime @" + std::to_string(kFolderSeconds) + "\n";
}

// "mtime" and the others as debugfs shows them: "0x<seconds>:<extra>", or "0x<seconds>" for an
// inode without extra fields.
std::map<std::string, std::string> ExtTimes(const Path& volume, const std::string& path) {
  const std::string out =
      OutputOf({"env", "TZ=UTC", "debugfs", "-R", "stat \"" + path + "\"", volume});
  static const std::regex kLine(R"(\b(a|c|m|cr)time: (0x[0-9a-f]{8}(:[0-9a-f]{8})?))");
  std::map<std::string, std::string> times;
  for (std::sregex_iterator it(out.begin(), out.end(), kLine), end; it != end; ++it) {
    times[(*it)[1].str() + "time"] = (*it)[2].str();
  }
  return times;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// What ntfsinfo shows as the file's times, by the names it gives them.
std::map<std::string, std::string> NtfsTimes(const Path& volume, const std::string& path) {
  const std::string out = OutputOf({"env", "TZ=UTC", "ntfsinfo", "-F", path, volume});
  static const std::regex kLine(R"(\t(File Creation|File Altered|Last Accessed) Time:\t (.*))");
  std::map<std::string, std::string> times;
  for (std::sregex_iterator it(out.begin(), out.end(), kLine), end; it != end; ++it) {
    times.try_emplace((*it)[1].str(), (*it)[2].str());  // $STANDARD_INFORMATION's come first.
  }
  return times;
}

std::string Utc(int64_t seconds, const char* format = "%a %b %e %H:%M:%S %Y") {
  const auto time = static_cast<time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

class FileTimes : public SampleMachine {
 protected:
  static constexpr PartitionEntry kPartition = {2048, 40960, 0x83};

  FileTimes() { ChangeSource(SetTimesScript()); }

  // Runs the debugfs script on the source's volume.
  void ChangeSource(const std::string& script) {
    EditExtPartition(source_, kPartition, script);
    source_volume_ = scratch_ / "source";
    ExtractPartition(source_, kPartition, source_volume_);
  }

  // Backs up the files of the one volume of `source`, which is the only disk beside the archives'.
  void BackUpFiles(const Path& source) {
    UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
    ASSERT_TRUE(Succeeded(
        RunScript("<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
                  {"--disk-ro", source})));
  }

  // Restores all of the archive onto a new disk with an empty volume of that kind, which has the
  // letter `letter` beside `source`, and answers the volume's image.
  // Backs up the files of `source` and restores them onto a new volume of `type`: the run must
  // succeed.
  Path CopiedOnto(VolumeType type, const Command& options, const std::string& letter,
                  const Path& source, CommandResult& result) {
    BackUpFiles(source);
    const Path target = RestoreOnto(type, options, letter, source, result);
    EXPECT_TRUE(Succeeded(result)) << result.err;
    return target;
  }

  Path RestoreOnto(VolumeType type, const Command& options, const std::string& letter,
                   const Path& source, CommandResult& result) {
    // FAT32 needs more clusters than the others need room.
    const uint64_t size = type == VolumeType::kFat32 ? 80'000 : kPartition.size;
    const PartitionEntry entry = {kPartition.start, size, PartitionTypeOf(type)};
    const Path target = NewDisk(48 * kMiB, {{entry, type, {}, options}});
    result = RunScript("<restore>" + ArchiveElement() + "<files><include/></files><destination>" +
                           letter + ":\\</destination></restore>",
                       {"--disk-ro", source, "--disk", target});
    const Path volume = scratch_ / ("target" + std::to_string(++targets_));
    ExtractPartition(target, entry, volume);
    EXPECT_TRUE(VolumeIsClean(volume, type));
    last_target_ = target;
    return volume;
  }

  const Path source_ =
      NewDisk(24 * kMiB, {{kPartition, VolumeType::kExt3, Files(), {"-I", "256"}}});
  Path source_volume_;
  Path last_target_;
  int targets_ = 0;
};

// Every time, with its nanoseconds and its years past 2038, comes back exactly, and so do the
// folder's, which its contents would have changed, and a symbolic link's own; nothing is said.
TEST_F(FileTimes, Ext3OfLargeInodesKeepsEveryTime) {
  const Stamp link = {"alink", 1'500'000'000, 250'000'000};
  ChangeSource("symlink /alink y2020.txt\n" + StampScript(link));
  CommandResult result;
  const Path target = CopiedOnto(VolumeType::kExt3, {"-I", "256"}, "E", source_, result);
  ASSERT_FALSE(HasFailure());
  EXPECT_THAT(result.err, Not(HasSubstr(kMovedNotice)));
  for (const Stamp& stamp : kStamps) {
    SCOPED_TRACE(stamp.name);
    const auto source = ExtTimes(source_volume_, "/" + stamp.name);
    ASSERT_EQ(source.size(), 4u);
    EXPECT_EQ(ExtTimes(target, "/Drive(D)/" + stamp.name), source);
  }
  EXPECT_EQ(ExtTimes(target, "/Drive(D)/dir").at("mtime"), Hex(kFolderSeconds) + ":00000000");
  const auto link_times = ExtTimes(source_volume_, "/alink");
  EXPECT_EQ(link_times.at("mtime"), Hex(link.seconds) + ":3b9aca00");
  EXPECT_EQ(ExtTimes(target, "/Drive(D)/alink"), link_times);
}

// 128-byte inodes hold whole seconds up to 2038: the time of 2100 becomes the last second that they
// hold, and the run says so once.
TEST_F(FileTimes, Ext2OfSmallInodesGetsTheNearestTimesAndSaysSoOnce) {
  CommandResult result;
  const Path target = CopiedOnto(VolumeType::kExt2, {}, "E", source_, result);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Occurrences(result.err, std::string(kMovedNotice)), 1u) << result.err;
  for (const Stamp& stamp : kStamps) {
    SCOPED_TRACE(stamp.name);
    const auto times = ExtTimes(target, "/Drive(D)/" + stamp.name);
    const bool beyond = stamp.seconds > INT32_MAX;
    EXPECT_EQ(times.at("mtime"), beyond ? "0x7fffffff" : Hex(static_cast<uint32_t>(stamp.seconds)));
    EXPECT_EQ(times.at("atime"),
              beyond ? "0x7fffffff" : Hex(static_cast<uint32_t>(stamp.seconds + 60)));
  }
  EXPECT_EQ(ExtTimes(target, "/Drive(D)/dir").at("mtime"), Hex(kFolderSeconds));
}

// NTFS holds all of them, to 100 ns; and a backup of that volume brings them back onto ext3 as NTFS
// had them.
TEST_F(FileTimes, NtfsKeepsEveryTimeAndTheRoundTripBackToExt3KeepsThem) {
  CommandResult result;
  const Path ntfs = CopiedOnto(VolumeType::kNtfs, {}, "D", source_, result);
  ASSERT_FALSE(HasFailure());
  EXPECT_THAT(result.err, Not(HasSubstr(kMovedNotice)));
  for (const Stamp& stamp : kStamps) {
    SCOPED_TRACE(stamp.name);
    const auto times = NtfsTimes(ntfs, "/Drive(D)/" + stamp.name);
    EXPECT_EQ(times.at("File Altered"), Utc(stamp.seconds) + " UTC");
    EXPECT_EQ(times.at("Last Accessed"), Utc(stamp.seconds + 60) + " UTC");
    EXPECT_EQ(times.at("File Creation"), Utc(stamp.seconds - kMadeBefore) + " UTC");
  }
  EXPECT_EQ(NtfsTimes(ntfs, "/Drive(D)/dir").at("File Altered"), Utc(kFolderSeconds) + " UTC");

  const Path back = CopiedOnto(VolumeType::kExt3, {"-I", "256"}, "E", last_target_, result);
  ASSERT_FALSE(HasFailure());
  EXPECT_THAT(result.err, Not(HasSubstr(kMovedNotice)));
  for (const Stamp& stamp : kStamps) {
    SCOPED_TRACE(stamp.name);
    const auto source = ExtTimes(source_volume_, "/" + stamp.name);
    const auto times = ExtTimes(back, "/Drive(D)/Drive(D)/" + stamp.name);
    // The seconds and their epoch bits as they were, the nanoseconds down to NTFS's 100.
    const uint32_t ns = stamp.ns / 100 * 100;
    for (const char* field : {"mtime", "atime", "crtime"}) {
      const std::string& was = source.at(field);
      const uint32_t epoch = std::stoul(was.substr(11), nullptr, 16) & 3;
      EXPECT_EQ(times.at(field), was.substr(0, 11) + Hex(ns << 2 | epoch).substr(2)) << field;
    }
  }
  EXPECT_EQ(ExtTimes(back, "/Drive(D)/Drive(D)/dir").at("mtime"),
            Hex(kFolderSeconds) + ":00000000");
}

// FAT holds 1980 to 2107: the times before it become its first day, and the run says so once. The
// round trip back to ext3 keeps what FAT held: the time of 2100 to its two seconds, and the day of
// the last access.
TEST_F(FileTimes, FatGetsTheNearestTimesAndTheRoundTripKeepsWhatItHeld) {
  const ScopedEnvironment utc(ScopedEnvironment::Variables{{"TZ", "UTC"}});
  CommandResult result;
  const Path fat = CopiedOnto(VolumeType::kFat32, {}, "D", source_, result);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Occurrences(result.err, std::string(kMovedNotice)), 1u) << result.err;
  const std::string listing = OutputOf({"mdir", "-a", "-i", fat, "::/Drive(D)"});
  const auto line_of = [&listing](std::string_view stem) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
      std::string lower = line;
      std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.starts_with(stem)) return line;
    }
    return std::string("no entry ") + std::string(stem);
  };
  for (const Stamp& stamp : kStamps) {
    SCOPED_TRACE(stamp.name);
    const int64_t held = std::max<int64_t>(stamp.seconds, 315'532'800);  // 1980-01-01
    EXPECT_THAT(line_of(stamp.name.substr(0, 5) + " "), HasSubstr(Utc(held, "%Y-%m-%d  %k:%M")))
        << listing;
  }
  EXPECT_THAT(line_of("dir "), HasSubstr(Utc(kFolderSeconds, "%Y-%m-%d  %k:%M"))) << listing;

  const Path back = CopiedOnto(VolumeType::kExt3, {"-I", "256"}, "E", last_target_, result);
  ASSERT_FALSE(HasFailure());
  const Stamp& late = kStamps[2];
  const auto times = ExtTimes(back, "/Drive(D)/Drive(D)/" + late.name);
  EXPECT_EQ(times.at("mtime"), Hex(static_cast<uint32_t>(late.seconds)) + ":00000001");
  EXPECT_EQ(times.at("atime"),
            Hex(static_cast<uint32_t>(late.seconds / 86'400 * 86'400)) + ":00000001");
  // FAT keeps the making to 10 ms.
  const uint32_t made_ns = late.ns / 10'000'000 * 10'000'000;
  EXPECT_EQ(times.at("crtime"), Hex(static_cast<uint32_t>(late.seconds - kMadeBefore)) + ":" +
                                    Hex(made_ns << 2 | 1).substr(2));
}

// The root of a volume has no entry in a folder, yet the archive holds its times: the volume that a
// restore puts the files back on gets them, and so does the folder that it puts them into, where
// each target holds them.
TEST_F(FileTimes, TheRootOfAVolumeGetsItsTimesBack) {
  const ScopedEnvironment utc(ScopedEnvironment::Variables{{"TZ", "UTC"}});
  const Stamp root = {"", 1'234'567'890, 123'456'700};  // 2009-02-13 23:31:30, in NTFS's steps
  ChangeSource(StampScript(root));
  const auto source_times = ExtTimes(source_volume_, "/");
  ASSERT_EQ(source_times.at("mtime"), Hex(root.seconds) + ":" + Hex(root.ns << 2).substr(2));
  const auto without_change = [](std::map<std::string, std::string> times) {
    times.erase("ctime");  // The restore's own.
    return times;
  };
  // Into a folder, the target has the letter after the source's, but FAT32 and NTFS take D:
  // first. Files go back onto a volume itself only where they came from: onto the source's, whose
  // root has other times by then.
  const struct {
    const char* label;
    VolumeType type;
    const char* folder_letter;  // Null: onto the source's volume, which is the only drive.
  } rows[] = {{"ext3 into a folder", VolumeType::kExt3, "E"},
              {"ext3 onto its volume", VolumeType::kExt3, nullptr},
              {"ext3 into a folder of NTFS", VolumeType::kNtfs, "D"},
              {"ext3 into a folder of FAT32", VolumeType::kFat32, "D"}};
  for (const auto& [label, type, folder_letter] : rows) {
    SCOPED_TRACE(label);
    const bool onto_volume = folder_letter == nullptr;
    BackUpFiles(source_);
    const uint64_t size = type == VolumeType::kFat32 ? 80'000 : kPartition.size;
    const PartitionEntry entry =
        onto_volume ? kPartition : PartitionEntry{kPartition.start, size, PartitionTypeOf(type)};
    const Command options = type == VolumeType::kExt3 ? Command{"-I", "256"} : Command{};
    Path disk;
    CommandResult result;
    if (onto_volume) {
      disk = scratch_ / "own.img";
      WriteFile(disk, ReadFile(source_));
      EditExtPartition(disk, kPartition, StampScript({"", 1'000'000'000, 0}));
      result = RunScript("<restore>" + ArchiveElement() + "<files><include/></files></restore>",
                         {"--disk", disk});
    } else {
      disk = NewDisk(48 * kMiB, {{entry, type, {}, options}});
      result = RunScript("<restore>" + ArchiveElement() + "<files><include/></files><destination>" +
                             folder_letter + ":\\</destination></restore>",
                         {"--disk-ro", source_, "--disk", disk});
    }
    ASSERT_TRUE(Succeeded(result)) << result.err;
    const Path volume = scratch_ / ("target" + std::to_string(++targets_));
    ExtractPartition(disk, entry, volume);
    EXPECT_TRUE(VolumeIsClean(volume, type));
    const std::string folder = onto_volume ? "/" : "/Drive(D)";
    if (type == VolumeType::kExt3) {
      EXPECT_EQ(without_change(ExtTimes(volume, folder)), without_change(source_times));
    } else if (type == VolumeType::kNtfs) {
      const auto times = NtfsTimes(volume, folder);
      EXPECT_EQ(times.at("File Altered"), Utc(root.seconds) + " UTC");
      EXPECT_EQ(times.at("Last Accessed"), Utc(root.seconds + 60) + " UTC");
      EXPECT_EQ(times.at("File Creation"), Utc(root.seconds - kMadeBefore) + " UTC");
    } else if (!onto_volume) {
      const std::string listing = OutputOf({"mdir", "-a", "-i", volume, "::/"});
      EXPECT_THAT(listing,
                  testing::ContainsRegex(Utc(root.seconds, "%Y-%m-%d  %k:%M") + " +Drive\\(D\\)"))
          << listing;
    }
  }
}

}  // namespace
}  // namespace support
