/*
 * Drives command-line tools to format, fill, read back and check volume images, and searches raw
 * NTFS bytes for the sectors of some records. MakeVolume formats a sparse file and hands the tree
 * to AddFiles, which writes it to a scratch folder and picks a tool by the type of the volume;
 * ExtractTree goes the other way. Trees are keyed by paths relative to the root, with '/' between
 * the steps. The functions that need a repaired volume repair a scratch copy, so the caller's
 * image stays as it was.
 */
#include "support/volumes.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace support {
namespace {

using enum VolumeType;

bool IsFat(VolumeType type) { return type == kFat12 || type == kFat16 || type == kFat32; }
bool IsExt(VolumeType type) { return type == kExt2 || type == kExt3 || type == kExt4; }

Command FormatCommand(VolumeType type, const Command& options) {
  // The options are only searched here; the callers append them afterwards. Without this test, the
  // command for ext2 or ext3 would carry two inode sizes.
  const bool own_inode_size = std::ranges::count(options, "-I") != 0;
  switch (type) {
    case kFat12:
      return {"mkfs.fat", "-F", "12"};
    case kFat16:
      return {"mkfs.fat", "-F", "16"};
    case kFat32:
      return {"mkfs.fat", "-F", "32"};
    case kNtfs:
      return {"mkntfs", "-qFQ", "-s", "512", "-H", "255", "-S", "63"};
    case kExt2:
    case kExt3: {
      Command command{"mke2fs", "-qF", "-t", type == kExt2 ? "ext2" : "ext3"};
      if (!own_inode_size) command.insert(command.end(), {"-I", "128"});
      return command;
    }
    case kExt4:
      return {"mke2fs", "-qF", "-t", "ext4"};
    case kReiserFs:
      return {"mkreiserfs", "-q", "-ff"};
    case kSwap:
      return {"mkswap"};
  }
  throw std::logic_error("unknown volume type");
}

// Short names are in code page 866, as the system writes them.
void RunMtools(Command command) {
  const ScratchDir scratch;
  WriteFile(scratch / "rc", TextBytes("default_codepage=866\n"));
  // `env` sets the variable for this one command and leaves the environment of the test process
  // alone. The scratch folder has to outlive the command, which reads its settings from there.
  command.insert(command.begin(), {"env", "MTOOLSRC=" + (scratch / "rc").string()});
  OutputOf(command);
}

void AddFatFiles(const Path& image, const Path& source) {
  Command command{"mcopy", "-i", image, "-s", "-Q", "-D", "o"};
  // The set sorts the entries, so their order on the volume does not hang on the order in which
  // the host lists a folder. Only the top level is named, as -s makes mcopy go down into folders
  // by itself.
  const std::set<Path> entries(std::filesystem::directory_iterator(source), {});
  command.insert(command.end(), entries.begin(), entries.end());
  command.push_back("::/");
  RunMtools(command);
}

// debugfs takes a quoted argument as it stands, a backslash or a tab in it too, which an ext2 name
// may hold; a quote of the name is doubled there. A line feed would end the command.
std::string DebugfsArgument(const Path& path) {
  std::string argument = "\"";
  for (const char character : path.string()) {
    if (character == '\n') {
      throw std::invalid_argument("debugfs cannot name " + path.string() +
                                  ": make the volume with MakeExtVolumeFrom");
    }
    argument += character;
    // The name a"b comes out as "a""b", with the outer quotes added before and after the loop.
    if (character == '"') argument += '"';
  }
  return argument + '"';
}

// Judged by what debugfs prints, since its exit status does not tell a failed lookup from a good
// one.
bool ExtEntryExists(const Path& image, const Path& entry) {
  return OutputOf({"debugfs", "-R", "stat " + DebugfsArgument(entry), image}).starts_with("Inode:");
}

void AddExtFiles(const Path& image, const Path& source, const FileTree& tree) {
  std::ostringstream script;
  std::set<Path> known_folders;
  for (const auto& [name, content] : tree) {
    Path folder = "/";
    for (const Path& step : Path(name).parent_path()) {
      // The path grows from the root down, so a parent is made before its child: for "a/b/c.txt"
      // first "/a", then "/a/b". The image is asked before the script has run, so only
      // known_folders can tell of folders that the script itself will make.
      folder /= step;
      // Making a folder that exists would leave a lost inode behind.
      if (known_folders.insert(folder).second && !ExtEntryExists(image, folder)) {
        script << "cd /\nmkdir " << DebugfsArgument(folder) << '\n';
      }
    }
    const Path leaf = Path(name).filename();
    // `write` does not replace a file that is there, hence the `rm` before it. For a new file the
    // `rm` fails, which does no harm because debugfs goes on with the next command.
    script << "cd " << DebugfsArgument(folder) << "\nrm " << DebugfsArgument(leaf) << "\nwrite "
           << DebugfsArgument(source / name) << ' ' << DebugfsArgument(leaf) << '\n';
  }
  OutputOf({"debugfs", "-w", "-f", "-", image}, script.str());
  // debugfs goes on after a command that it could not carry out, and ends well all the same: each
  // file is looked up again, so that no test runs on a volume without its files.
  std::ostringstream lookups;
  for (const auto& [name, content] : tree)
    lookups << "stat " << DebugfsArgument("/" + name) << '\n';
  std::istringstream found(OutputOf({"debugfs", "-f", "-", image}, lookups.str()));
  size_t files = 0;
  // A file that was found gives one line that starts with "Inode:", so the count must equal the
  // size of the tree.
  for (std::string line; std::getline(found, line);) files += line.starts_with("Inode:") ? 1 : 0;
  if (files != tree.size()) {
    throw std::runtime_error("debugfs wrote " + std::to_string(files) + " of the " +
                             std::to_string(tree.size()) + " files onto " + image.string());
  }
}

void AddNtfsFiles(const Path& image, const Path& source, const FileTree& tree) {
  // True for a file whose folder ntfsls cannot list. A file in the root has an empty parent path
  // and lacks nothing.
  const auto lacks_folder = [&](const auto& file) {
    const Path folder = Path(file.first).parent_path();
    return !folder.empty() && RunCommand({"ntfsls", "-f", "-p", folder, image}).status != 0;
  };
  if (std::ranges::none_of(tree, lacks_folder)) {
    // ntfscp writes into folders that exist but makes none, so this way is open only if no file
    // lacks its folder. One missing folder sends the whole tree through wimlib below.
    for (const auto& [name, content] : tree) OutputOf({"ntfscp", "-q", image, source / name, name});
    return;
  }
  const ScratchDir scratch;
  OutputOf({"wimlib-imagex", "capture", source, scratch / "tree.wim", "--compress=none"});
  OutputOf({"wimlib-imagex", "apply", scratch / "tree.wim", image});
}

// `folder` is empty for the root and otherwise ends in '/', because ntfsls -F marks folders so;
// names are therefore joined without a separator. Empty folders leave nothing in the tree.
FileTree ExtractNtfsTree(const Path& image, const std::string& folder) {
  FileTree tree;
  std::istringstream listing(OutputOf({"ntfsls", "-f", "-a", "-F", "-p", "/" + folder, image}));
  for (std::string name; std::getline(listing, name);) {
    // Going into "./" or "../" would never end. Names with '$' in front are the file system's own
    // only in the root, so deeper down they are kept.
    if (name == "./" || name == "../" || (folder.empty() && name.starts_with('$'))) continue;
    if (name.ends_with('/')) {
      tree.merge(ExtractNtfsTree(image, folder + name));
    } else {
      const std::string content = OutputOf({"ntfscat", "-f", image, folder + name});
      tree[folder + name].assign(content.begin(), content.end());
    }
  }
  return tree;
}

}  // namespace

uint8_t PartitionTypeOf(VolumeType type) {
  switch (type) {
    case VolumeType::kFat12:
      return 0x01;
    case VolumeType::kFat16:
      return 0x06;
    case VolumeType::kFat32:
      return 0x0C;
    case VolumeType::kNtfs:
      return 0x07;
    default:
      return 0x83;
  }
}

std::ostream& operator<<(std::ostream& stream, VolumeType type) {
  // The names stand in the order of the enumerators, whose values index them: a new type needs its
  // name at the same place.
  constexpr const char* kNames[] = {"Fat12", "Fat16", "Fat32",    "Ntfs", "Ext2",
                                    "Ext3",  "Ext4",  "ReiserFs", "Swap"};
  return stream << kNames[static_cast<int>(type)];
}

void CopyVolumeSerial(const Path& from, const Path& to, VolumeType type) {
  // Where each file system keeps it, and its length.
  const auto [offset, length] = [type]() -> std::pair<uint64_t, uint64_t> {
    // The offsets count from the start of the volume. The superblock of ext2 and ext3 begins at
    // byte 1024, which puts its UUID at 1128.
    switch (type) {
      case VolumeType::kFat12:
      case VolumeType::kFat16:
        return {39, 4};
      case VolumeType::kFat32:
        return {67, 4};
      case VolumeType::kNtfs:
        return {72, 8};
      default:
        // ext4's superblock holds a checksum over it.
        if (type == VolumeType::kExt2 || type == VolumeType::kExt3) return {1024 + 104, 16};
        throw std::logic_error("no serial number of this volume is known");
    }
  }();
  const Bytes serial = ReadFileRange(from, offset, length);
  WriteFileRange(to, offset, serial);
  // NTFS keeps a copy of its boot sector in the volume's last sector, which its checker compares.
  if (type == VolumeType::kNtfs) {
    constexpr uint64_t kSectorBytes = 512;
    // In an image of 1 MiB the copy goes to 1048576 - 512 + 72 = 1048136. The image must end where
    // the volume does, or this would hit some other sector.
    WriteFileRange(to, std::filesystem::file_size(to) - kSectorBytes + offset, serial);
  }
}

void MakeVolume(const Path& image, VolumeType type, uint64_t size, const FileTree& tree,
                const Command& options) {
  MakeSparseFile(image, size);
  Command command = FormatCommand(type, options);
  // The options follow the default arguments and come before the image, which the tools take as
  // their last argument.
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(image);
  OutputOf(command);
  AddFiles(image, type, tree);
}

void MakeExtVolumeFrom(const Path& image, VolumeType type, uint64_t size, const FileTree& tree,
                       const Command& options) {
  if (!IsExt(type)) throw std::logic_error("mke2fs makes only ext volumes");
  const ScratchDir source;
  WriteTree(source.path(), tree);
  MakeSparseFile(image, size);
  Command command = FormatCommand(type, options);
  command.insert(command.end(), options.begin(), options.end());
  // With -d, mke2fs copies the folder in while it formats, so no name has to pass through a
  // debugfs script.
  command.insert(command.end(), {"-d", source.path(), image});
  OutputOf(command);
}

void AddFiles(const Path& image, VolumeType type, const FileTree& tree) {
  // This also lets MakeVolume make ReiserFS and swap volumes, which would throw below if there
  // were files to add.
  if (tree.empty()) return;
  const ScratchDir source;
  WriteTree(source.path(), tree);
  if (IsFat(type)) {
    AddFatFiles(image, source.path());
  } else if (IsExt(type)) {
    AddExtFiles(image, source.path(), tree);
  } else if (type == kNtfs) {
    AddNtfsFiles(image, source.path(), tree);
  } else {
    throw std::logic_error("no tool fills this type of volume");
  }
}

FileTree FlatTree(const FileTree& tree) {
  FileTree flat;
  // Each pair is copied, so moving the content out leaves the caller's tree whole. "a/b" and "a_b"
  // both become "a_b", and the one that comes later in the tree then replaces the other.
  for (auto [name, content] : tree) {
    std::string flat_name = name;
    std::ranges::replace(flat_name, '/', '_');
    flat[flat_name] = std::move(content);
  }
  return flat;
}

FileTree ExtractTree(const Path& image, VolumeType type) {
  if (type == kNtfs) return ExtractNtfsTree(image, "");
  const ScratchDir target;
  if (IsFat(type)) {
    RunMtools({"mcopy", "-i", image, "-s", "-n", "-Q", "::/", target.path()});
  } else if (IsExt(type)) {
    OutputOf({"debugfs", "-R", "rdump / " + target.path().string(), image});
  } else {
    throw std::logic_error("no tool reads this type of volume");
  }
  return ReadTree(target.path());
}

std::string NtfsReferencesToFreeClusters(const Path& image) {
  // Without --verbose the tool names only the first ten mismatches of each kind, which may all be
  // clusters taken by nobody and hide the ones that matter behind them.
  const CommandResult result =
      RunCommand({"ntfsresize", "--info", "--force", "--no-progress-bar", "--verbose", image});
  std::istringstream report(result.out);
  constexpr int kLinesShown = 40;
  std::string found;
  int count = 0;
  bool accounted = false;
  for (std::string line; std::getline(report, line);) {
    if (line.starts_with("Accounting clusters")) accounted = true;
    if (line.find("missing") != line.npos || line.find("multiple") != line.npos) {
      // All such lines are counted but only the first 40 kept: 45 of them give 40 lines and "45
      // such lines in all".
      if (++count <= kLinesShown) found += line + '\n';
    }
  }
  if (count > kLinesShown) found += std::to_string(count) + " such lines in all\n";
  if (count != 0 || result.status == 0) return found;
  // The tool stops once it has found clusters taken that nothing uses, and refuses to shrink a
  // full volume after it has accounted for every cluster. A volume that it gave up on for anything
  // else was never compared with its files.
  const std::string all = result.out + result.err;
  const bool only_taken = all.find("cluster accounting mismatches") != all.npos;
  const bool full = all.find("Volume is full") != all.npos;
  // No mismatch line was seen on this path, so `found` is empty, which the caller reads as
  // success. Both streams were joined above so that a message counts whichever one it came on.
  return accounted && (only_taken || full) ? found : "clusters not accounted:\n" + all;
}

testing::AssertionResult NtfsIsSoundAfterCut(const Path& image) {
  if (auto mounts = CommandSucceeds({"ntfsfix", "-n", image}); !mounts) return mounts;
  const std::string found = NtfsReferencesToFreeClusters(image);
  return found.empty() ? testing::AssertionSuccess() : testing::AssertionFailure() << found;
}

FileTree FoundByTheExt2Checker(const Path& image, VolumeType type,
                               const std::vector<uint64_t>& unread) {
  const ScratchDir folder;
  const Path copy = folder / "volume";
  std::filesystem::copy_file(image, copy);
  for (const uint64_t sector : unread) {
    WriteFileRange(copy, sector * 512, Bytes(512));
  }
  // The exit status is left unread: e2fsck reports by a nonzero one that it has repaired
  // something, which is expected here.
  RunCommand({"e2fsck", "-fy", copy});
  FileTree found;
  for (auto& [path, content] : ExtractTree(copy, type)) {
    if (path.starts_with("lost+found/")) {
      // "lost+found/" is 11 characters long, so "lost+found/#12/a" keeps "#12/a" under the new
      // folder.
      found.emplace("[найденные файлы и папки]/" + path.substr(11), std::move(content));
    }
  }
  return found;
}

FileTree FoundByTheFatChecker(const Path& image) {
  const ScratchDir folder;
  const Path copy = folder / "volume";
  std::filesystem::copy_file(image, copy);
  RunCommand({"fsck.fat", "-a", copy});
  // The root alone: a repaired tree may not let a tool walk it whole.
  std::filesystem::create_directory(folder / "found");
  // Where the checker saved no chain, mcopy finds no match and fails. That is no error: the folder
  // made above stays empty, and so does the result.
  RunCommand({"mcopy", "-n", "-i", copy, "::/FSCK*.REC", folder / "found"});
  FileTree found;
  for (const auto& file : std::filesystem::directory_iterator(folder / "found")) {
    found.emplace("[найденные файлы и папки]/" + file.path().filename().string(),
                  ReadFile(file.path()));
  }
  return found;
}

FileTree FatChainsFoundBesides(const FileTree& found, const FileTree& named) {
  const std::string folder = "[найденные файлы и папки]/";
  FileTree kept;
  for (const auto& [name, content] : found) {
    // A chain is saved in whole clusters, so it may be longer than its file: a file of 700 bytes
    // matches a chain of 1024 that begins with them. Empty files are left out, since they would
    // match every chain.
    const bool of_named = std::ranges::any_of(named, [&](const auto& file) {
      return !file.second.empty() && content.size() >= file.second.size() &&
             std::equal(file.second.begin(), file.second.end(), content.begin());
    });
    if (of_named) continue;
    // Numbers are given anew without gaps: if FSCK0001 of three is dropped, FSCK0002 takes its
    // name. Four digits reach up to 9999.
    std::string number = std::to_string(kept.size());
    number.insert(0, 4 - number.size(), '0');
    kept.emplace(folder + "FSCK" + number + ".REC", content);
  }
  return kept;
}

testing::AssertionResult VolumeIsClean(const Path& image, VolumeType type) {
  // The checkers are run in their read-only modes, and -f makes e2fsck look even at a volume
  // marked clean. Swap is judged only by whether swaplabel can read it.
  if (IsFat(type)) return CommandSucceeds({"fsck.fat", "-n", "-c", "866", image});
  if (IsExt(type)) return CommandSucceeds({"e2fsck", "-fn", image});
  if (type == kReiserFs) return CommandSucceeds({"reiserfsck", "--check", "-y", "-q", image});
  if (type == kSwap) return CommandSucceeds({"swaplabel", image});
  if (auto mounted = CommandSucceeds({"ntfsfix", "-n", image}); !mounted) return mounted;
  // This one compares the cluster bitmap with the runs of every file.
  const auto accounted =
      CommandSucceeds({"ntfsresize", "--info", "--force", "--no-progress-bar", image});
  // Only after that does it complain that a full volume cannot be shrunk.
  const bool full =
      std::string_view(accounted.message()).find("Volume is full") != std::string::npos;
  // A full volume passes although ntfsresize fails on it. This relies on the tool's output being
  // in the message of the failed result.
  return full ? testing::AssertionSuccess() : accounted;
}

uint64_t NtfsFreeBytes(const Path& image) {
  const std::string info = OutputOf({"ntfsinfo", "-f", "-m", image});
  std::smatch size;
  std::smatch free;
  EXPECT_TRUE(std::regex_search(info, size, std::regex(R"(Cluster Size: (\d+))")) &&
              std::regex_search(info, free, std::regex(R"(Free Clusters: (\d+))")))
      << info;
  // The free count is searched for only after the cluster size has matched, so testing `free`
  // covers both. Clusters of 4096 bytes with 1000 free give 4096000.
  return free.empty() ? 0 : std::stoull(size[1]) * std::stoull(free[1]);
}

uint64_t NtfsIndexSectorOf(const Bytes& image, std::u16string_view name) {
  constexpr size_t kSector = 512;
  // A file's own record names it too: the index block is the one whose record, the last that
  // begins before the name and within a record's size of it, is "INDX".
  constexpr size_t kLargestRecord = 4 * 1024;
  const ConstByteSpan wide(reinterpret_cast<const uint8_t*>(name.data()), name.size() * 2);
  const ConstByteSpan whole(image);
  const auto begins = [&](size_t at, std::string_view magic) {
    return at + magic.size() <= image.size() &&
           std::memcmp(&image[at], magic.data(), magic.size()) == 0;
  };
  // Walks back from each place that holds the name to the nearest magic: "FILE" means a file's own
  // record, and the search goes on behind the name. The result is the sector of the name, not of
  // the block: with "INDX" at 8192 and the name at 8892, it is 17, not 16. Names are compared as
  // plain bytes, so a longer name that contains this one matches too.
  for (size_t from = 0;;) {
    const auto found = std::ranges::search(whole.subspan(from), wide);
    if (found.empty()) throw std::runtime_error("no index block names the file");
    const size_t offset = found.begin() - whole.begin();
    for (size_t at = offset; at + kLargestRecord > offset && at > 0; --at) {
      if (begins(at, "FILE")) break;
      if (begins(at, "INDX")) return offset / kSector;
    }
    from = offset + wide.size();
  }
}

uint64_t NtfsFolderRecordSectorOf(const Bytes& image, std::string_view name) {
  constexpr size_t kSector = 512;
  const auto u16 = [&](size_t at) { return size_t{image[at]} | size_t{image[at + 1]} << 8; };
  const std::string_view magic = "FILE";
  for (auto found = std::ranges::search(image, magic); !found.empty();
       found = std::ranges::search(found.end(), image.end(), magic.begin(), magic.end())) {
    const size_t record = found.begin() - image.begin();
    // In use, and a folder's.
    if (record + kSector > image.size() || (image[record + 0x16] & 3) != 3) continue;
    // Goes through the attributes in the record's first sector, each giving the distance to the
    // next. The bound keeps the reads at `at` + 0x14 inside the sector, and a length of 0 has to
    // stop the loop, which would otherwise stay in place.
    for (size_t at = record + u16(record + 0x14); at + 0x18 < record + kSector;) {
      const size_t length = u16(at + 4);
      if (image[at] == 0xFF || length == 0) break;
      const size_t named = at + u16(at + 0x14) + 0x40;
      // The bound comes first, so that the name is read only if it lies wholly in the sector. The
      // length is one byte at `named`, and the UTF-16 letters start two bytes on: "ab" takes 2 + 2
      // * 2 = 6 bytes.
      if (image[at] == 0x30 && named + 2 + 2 * name.size() <= record + kSector &&
          image[named] == name.size()) {
        bool same = true;
        for (size_t unit = 0; unit < name.size(); ++unit) {
          same = same && image[named + 2 + 2 * unit] == static_cast<uint8_t>(name[unit]) &&
                 image[named + 3 + 2 * unit] == 0;
        }
        if (same) return record / kSector;
      }
      at += length;
    }
  }
  throw std::runtime_error("no folder record names the folder");
}

}  // namespace support
