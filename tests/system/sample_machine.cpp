/*
 * Builds disk images, runs stelvarin-script on them and judges what it says and leaves behind.
 * Images and scripts share one numbered series of names in a scratch folder, and a launch attaches
 * the archive disk first, so the first disk a step adds is disk 2. Launches may also run with a
 * preloaded library that counts writes to one file or makes them fail. An image backup's messages
 * are kept in the machine, and the check of a later restore reads them to decide which status,
 * damage and closing line to expect, so the backup has to run before that restore.
 */
#include "sample_machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>
#include <utility>

namespace support {

// GoogleTest prints a value through this operator when it finds one, so a failing case reads as
// its volume type, with ", split" after it where the archive is in volumes.
std::ostream& operator<<(std::ostream& stream, const ArchivePlace& place) {
  return stream << place.volume << (place.split ? ", split" : "");
}
namespace {

// NewDisk adds the file counter to this, so disks made by one machine differ in signature: the
// first gets 0x5157E001.
constexpr uint32_t kFirstSignature = 0x5157E000;

// `first` is a copy, so a caller may pass a braced list or a temporary and its own command stays
// unchanged. Order is kept, which matters because the place of a disk option decides the disk's
// number.
Command Joined(Command first, const Command& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// What fsck.fat may find right after a cut: the mark of a volume in use, which the driver sets
// before its first write and takes off as its last, and under it what a flush cut short leaves, as
// there is no order of the table, its second copy, the free count and the directory entries whose
// cut leaves the volume sound: a second copy behind the first, the chain of a new file whose
// directory entry was not yet written or of a removed one that was not yet freed (lost clusters),
// and a free count written ahead of the table. The next run repairs all of that before it writes
// anything else. Any other finding is a fault of its own.
const std::vector<std::regex> kLeftByACutFlush = {
    std::regex(
        R"(Dirty bit is set\. Fs was not properly unmounted and some data may be corrupt\.)"),
    std::regex(R"( Automatically removing dirty bit\.)"),
    std::regex(R"(FATs differ but appear to be intact\.|  Using first FAT\.)"),
    std::regex(R"(Reclaimed [0-9]+ unused clusters \([0-9]+ bytes\)\.)"),
    std::regex(R"(Free cluster summary wrong \([0-9]+ vs\. really [0-9]+\)|  Auto-correcting\.)"),
};

}  // namespace

std::string FatFaultsBeyondACut(const Path& image) {
  // With -n the checker opens the image without writing, so the same image can still be used after
  // this look at it.
  const CommandResult fsck = RunCommand({"fsck.fat", "-n", image.string()});
  // Both streams are read as one text, so a finding counts whichever of them carries it.
  std::istringstream report(fsck.out + fsck.err);
  std::string faults;
  for (std::string line; std::getline(report, line);) {
    // regex_match has to cover the whole line, so a known finding with anything added to it is
    // still reported. The alternatives within one pattern stand for separate lines of the report,
    // not for one joined line.
    const bool known = std::ranges::any_of(kLeftByACutFlush, [&](const std::regex& pattern) {
      return std::regex_match(line, pattern);
    });
    // Lines that are no finding: blanks, the program's banner, the closing remark of a run with
    // -n, and the totals, which begin with the image's path.
    const bool summary = line.empty() || line.starts_with("fsck.fat ") ||
                         line == "Leaving filesystem unchanged." ||
                         line.starts_with(image.string() + ": ");
    if (!known && !summary) faults += line + "\n";
  }
  return faults;
}

// `more` goes in unescaped after the file element, so it has to be well-formed markup already.
std::string ArchiveElement(const std::string& more) {
  return "<archive><file>" + kArchivePath + "</file>" + more + "</archive>";
}

// The status and the error text are attached to a success too, but GoogleTest shows them when the
// assertion fails.
testing::AssertionResult Succeeded(const CommandResult& result) {
  return testing::AssertionResult(result.status == 0) << result.status << ": " << result.err;
}

// Both messages are required for status 1 to pass; every other result is judged by Succeeded, so a
// run that ends 0 passes as well.
testing::AssertionResult SucceededBesideSavedLeftovers(const CommandResult& result) {
  // Output and errors are searched together because a run on a terminal shows everything on its
  // standard output.
  const std::string said = result.out + result.err;
  if (result.status == 1 && said.find("сохранены в корне тома в файлах") != std::string::npos &&
      said.find("Выполнено, но целевой том хранил цепочки кластеров") != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return Succeeded(result);
}

// Status 1 exactly is asked for, so a crash or another error code fails even if the reason was
// printed. An empty `reason` would match any text and leave the status as the one condition.
testing::AssertionResult FailedWith(const CommandResult& result, const std::string& reason) {
  return testing::AssertionResult(result.status == 1 &&
                                  result.err.find(reason) != std::string::npos)
         << result.status << ": " << result.err;
}

namespace {

// Starts with a space because the name of the volume stands before it in the message. DamageNamed
// finds the message by this part and then looks for the damage after it.
constexpr char kDamageCarried[] =
    " восстановлен таким, каким его сохранила копия, вместе с повреждениями файловой системы, "
    "которые прочитало ее создание: ";
constexpr char kDamageInFiles[] =
    " записан заново в другом размере, а его файлы и папки восстановлены такими, какими их "
    "прочитало создание копии, вместе с повреждениями, которые оно назвало: ";
// The closing texts are compared with ends_with, line break included, so anything printed after
// them makes the check fail.
constexpr char kDamageCarriedDone[] =
    "Выполнено, но тома с повреждениями файловой системы, названными выше, восстановлены такими, "
    "какими их сохранила копия: проверьте эти тома.\n";
constexpr char kZerosCarriedDone[] =
    "Выполнено, но восстановленные диски и разделы хранят нули там, где при создании копии не "
    "удалось прочитать данные (см. выше): проверьте их.\n";
constexpr char kFoundDone[] =
    "Выполнено, но на томах по служебным записям найдены потерянные файлы и папки (см. выше): "
    "проверьте эти тома.\n";

// Whether the image's run named damage of a file system, beyond the chains of clusters that no
// entry reaches, that it kept as read by the used blocks.
bool KeptDamageByBlocks(const std::string& imaged) {
  static const std::regex kept("сохранён по занятым блокам таким, как прочитан: ([^\n]*)");
  // An image may hold several volumes, so each match is looked at: one volume with real damage is
  // enough, even after others whose message names just chains of clusters.
  for (auto match = std::sregex_iterator(imaged.begin(), imaged.end(), kept);
       match != std::sregex_iterator(); ++match) {
    if (!(*match)[1].str().starts_with("цепочки кластеров, которые таблица FAT")) return true;
  }
  return false;
}

// Whether a backup's lines `imaged` say that it wrote zeros in place of a sector that it could not
// read, or read its volume without one.
bool ZerosStored(const std::string& imaged) {
  // Two wordings, since a sector may have been replaced by zeros in the archive or skipped while
  // the volume itself was read; either one counts.
  return imaged.find("Сектор пропущен: вместо его данных в архив записаны нули.") !=
             std::string::npos ||
         imaged.find("Сектор не прочитан: том будет прочитан без него.") != std::string::npos;
}

// What those lines name as the files and places that hold those zeros: the heading and the lines
// below it; empty where they name none so.
std::string StoredZerosNamed(const std::string& imaged) {
  static const std::string heading =
      "Вместо данных, которые не удалось прочитать, в архив записаны нули в файлах:\n";
  const size_t begin = imaged.find(heading);
  // Callers search for the returned text, and an empty one is found in any string, so a backup
  // that named no files puts no condition on the names.
  if (begin == std::string::npos) return {};
  size_t end = begin + heading.size();
  // Takes in the lines indented by two spaces and stops at the first that is not. At the end of
  // the text compare sees an empty remainder and the loop ends; a last line without a line break
  // is taken up to the end.
  while (imaged.compare(end, 2, "  ") == 0) {
    const size_t line_end = imaged.find('\n', end);
    end = line_end == std::string::npos ? imaged.size() : line_end + 1;
  }
  return imaged.substr(begin, end - begin);
}

}  // namespace

std::string SectorBySectorDamage(const std::string& imaged) {
  // The capture runs to the last code in brackets on the line, so in "Папка повреждена: папка '\f'
  // (i-node 12) (0x7000E)" the i-node stays part of the words. The second line is required, so an
  // error that did not lead to saving sector by sector is not taken.
  static const std::regex named(
      "Ошибка проверки на разделе: \"D:\"\\. Код ошибки: ([^\n]*\\(0x[0-9A-F]+\\))\n"
      "Раздел будет сохранён посекторно");
  std::smatch match;
  return std::regex_search(imaged, match, named) ? match[1].str() : std::string();
}

// This differs from the list's version in the indent alone, two spaces here and four there, and
// callers compare the text literally.
std::string CheckedSectorBySectorDamage(const std::string& damage) {
  return "сохранены посекторно такими, как прочитаны:\n  'D:': " + damage + "\n";
}

std::string ListedSectorBySectorDamage(const std::string& damage) {
  return "сохранены посекторно такими, как прочитаны:\n    'D:': " + damage + "\n";
}

std::string RestoredSectorBySectorDamage(const std::string& damage) {
  // Skips the whole first UTF-8 character by passing over continuation bytes, whose top bits are
  // 10. "П" is D0 9F, so `letter` goes from 1 to 2 and stops at D0, the first byte of "а": "Папка"
  // leaves "апка".
  size_t letter = 1;
  while (letter < damage.size() && (static_cast<uint8_t>(damage[letter]) & 0xC0) == 0x80) ++letter;
  // For an empty `damage` `letter` is 1, past the end, where substr would throw; min brings it
  // back to 0 and the result is just the full stop and line break.
  return damage.substr(std::min(letter, damage.size())) + ".\n";
}

testing::AssertionResult RestoredWithItsZeros(const CommandResult& result,
                                              const std::string& imaged) {
  // ZerosStored is part of the condition so that a test cannot pass here with a backup that
  // reported no zeros at all.
  return testing::AssertionResult(ZerosStored(imaged) && result.status == 1 &&
                                  result.err.find(StoredZerosNamed(imaged)) != std::string::npos &&
                                  result.err.ends_with(kZerosCarriedDone))
         << result.status << ": " << result.err << "\nwhere the image said: " << imaged;
}

namespace {

// Status 1, the line that `said` begins naming `damage` after it, and the closing line for it.
testing::AssertionResult DamageNamed(const CommandResult& result, const char* said,
                                     const std::string& damage) {
  // The damage is searched from where `said` begins, so the same words earlier in the output do
  // not count. With the default empty `damage` the presence of `said` is enough.
  const size_t line = result.err.find(said);
  const bool named =
      line != std::string::npos && result.err.find(damage, line) != std::string::npos;
  // Either closing line will do: a restore that also reports lost chains ends with the one about
  // found files, as RestoredAsStored expects of it.
  return testing::AssertionResult(
             result.status == 1 && named &&
             (result.err.ends_with(kDamageCarriedDone) || result.err.ends_with(kFoundDone)))
         << result.status << ": " << result.err;
}

}  // namespace

testing::AssertionResult RestoredWithItsDamage(const CommandResult& result,
                                               const std::string& damage) {
  return DamageNamed(result, kDamageCarried, damage);
}

testing::AssertionResult RestoredAnewWithItsDamage(const CommandResult& result,
                                                   const std::string& damage) {
  return DamageNamed(result, kDamageInFiles, damage);
}

// The checks go from damage to zeros to chains, and each leaves the closing line to the later ones
// where several apply. What the backup said decides what is demanded, and `result` is held against
// it.
testing::AssertionResult RestoredAsStored(const CommandResult& result, const std::string& imaged) {
  static const std::regex counted(
      "ни один файл или папка тома: ([0-9]+); образ хранит их кластеры такими, как прочитаны");
  std::smatch match;
  // `match` points into `imaged` and is read again below for the count, so `imaged` has to stay
  // alive and unchanged until the function returns.
  const bool chains = std::regex_search(imaged, match, counted);
  const bool carried = result.err.find(kDamageCarried) != std::string::npos;
  // What the image kept of damage by the used blocks comes back named; a volume kept sector by
  // sector is named where its damage is of its file system, which the tests that make one say.
  if (KeptDamageByBlocks(imaged) && !carried) {
    return testing::AssertionFailure() << "the damage kept is not named: " << result.err
                                       << "\nwhere the image said: " << imaged;
  }
  // Called a second time to return its message. No damage is passed, so this asks for the status,
  // the line and a closing line, not for particular words.
  if (carried && !RestoredWithItsDamage(result)) return RestoredWithItsDamage(result);
  // The zeros that the image holds where its backup could not read come back named as it named
  // them; the damage or the chains carried beside them have the closing line. The tests of zeros
  // that cost the volume nothing say so themselves.
  if (ZerosStored(imaged) &&
      (result.status != 1 || result.err.find(StoredZerosNamed(imaged)) == std::string::npos)) {
    return testing::AssertionFailure() << "the zeros kept are not named: " << result.status << ": "
                                       << result.err << "\nwhere the image said: " << imaged;
  }
  if (!chains) {
    if (carried) return testing::AssertionSuccess();
    // RestoredWithItsZeros also demands the closing line for zeros, which can be asked for here
    // because neither damage nor chains are there to claim the end of the output.
    return ZerosStored(imaged) ? RestoredWithItsZeros(result, imaged) : Succeeded(result);
  }
  // The count is the one the backup gave, so a restore that reports a different number of chains
  // fails.
  const std::string line =
      "ни один файл или папка тома: " + match[1].str() +
      "; том восстановлен в прежнем размере и хранит их так, как их хранила таблица: проверка "
      "диска сохранит их файлами FSCKnnnn.REC.\n";
  // find equals rfind when the phrase occurs no more than once, which catches chains being
  // reported a second time in other words.
  return testing::AssertionResult(
             result.status == 1 && result.err.find(line) != std::string::npos &&
             result.err.ends_with(kFoundDone) &&
             result.err.find("цепочки кластеров") == result.err.rfind("цепочки кластеров"))
         << result.status << ": " << result.err;
}

ScopedEnvironment::ScopedEnvironment(const Variables& variables) {
  for (const auto& [name, value] : variables) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before setenv, which may invalidate the pointer from getenv. nullopt
    // marks a variable that was not set, as distinct from one set to an empty value.
    previous_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : previous_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      // A variable that did not exist before is removed, since leaving it empty would still be
      // visible to programs started later.
      unsetenv(name.c_str());
    }
  }
}

void SampleMachine::UseArchiveDisk(VolumeType volume, uint64_t size, const FileTree& files) {
  archive_volume_ = volume;
  // The partition starts at sector 2048, which is 1 MiB in, and the disk is 1 MiB larger than the
  // volume, so the volume ends where the disk does. For 64 MiB the length is 131072 sectors. The
  // former image stays in the scratch folder but is no longer attached.
  archives_ = NewDisk(size + kMiB, {{{2048, size / 512, PartitionTypeOf(volume)}, volume, files}});
}

Path SampleMachine::NewDisk(uint64_t size, const std::vector<PartitionContent>& partitions) {
  // The counter goes up before both uses, so the file name and the signature agree. The
  // constructor makes the archive disk first, so that one is file 1.
  const Path image = scratch_ / std::to_string(++files_);
  MakeDisk(image, size, kFirstSignature + files_, partitions);
  return image;
}

Path SampleMachine::NewBlankDisk(uint64_t size) {
  // Blank disks take numbers from the same counter, so they cannot overwrite a made disk or a
  // script.
  const Path image = scratch_ / std::to_string(++files_);
  MakeSparseFile(image, size);
  return image;
}

// Walks the volume in steps of 1024 bytes and tests each for a file record, without going through
// the table's own map. This relies on records of 1024 bytes that lie at multiples of that size.
uint64_t FindNonResident(const Bytes& volume, const std::string& name, uint32_t type) {
  // NTFS stores its numbers with the low byte first: the bytes 38 00 give 0x38.
  const auto u16 = [&](uint64_t at) { return uint64_t(volume[at] | volume[at + 1] << 8); };
  const auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
  for (uint64_t record = 0; record + 1024 <= volume.size(); record += 1024) {
    if (std::string(volume.begin() + record, volume.begin() + record + 4) != "FILE") continue;
    // Zero can mean "none yet" because an attribute comes after its record's header and so never
    // lies at offset 0.
    uint64_t found = 0;
    bool named = false;
    // The word at 0x14 leads to the first attribute, and each attribute's length at +4 leads to
    // the next. The list ends at the mark 0xFFFFFFFF; a length of zero also ends it, as it would
    // otherwise loop in place.
    for (uint64_t at = record + u16(record + 0x14);
         at + 8 < record + 1024 && u32(at) != 0xFFFFFFFF && u32(at + 4) != 0; at += u32(at + 4)) {
      // 0x30 is the file name attribute. Its value has the length in characters at 0x40 and the
      // UTF-16 name from 0x42; just the low byte of each character is kept, so `name` should be
      // plain ASCII.
      if (u32(at) == 0x30) {
        const uint64_t value = at + u16(at + 0x14);
        std::string stored;
        for (size_t unit = 0; unit < volume[value + 0x40]; ++unit)
          stored += char(volume[value + 0x42 + 2 * unit]);
        // A record may carry a short and a long name, and either may match.
        named = named || stored == name;
      }
      // The byte at +8 is 1 for an attribute whose data lies outside the record. The first of the
      // type wins.
      if (u32(at) == type && volume[at + 8] == 1 && found == 0) found = at;
    }
    // Decided after the whole record is read, so the name and the attribute may come in either
    // order.
    if (named && found != 0) return found;
  }
  // The failure does not stop the test, so a caller goes on with offset 0, the start of the
  // volume.
  ADD_FAILURE() << "no record of " << name;
  return 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Moves on by one character, not by the length of `part`, which is what counts overlaps: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> LeftOutList(const std::string& err, const std::string& heading) {
  std::vector<std::string> lines;
  const size_t list = err.find(heading);
  if (list == std::string::npos) return lines;
  std::istringstream rest(err.substr(list + heading.size()));
  // The first line without the two-space indent ends the list, so later text with such an indent
  // is not mixed in.
  for (std::string line; std::getline(rest, line) && line.starts_with("  ");) {
    lines.push_back(line.substr(2));
  }
  return lines;
}

void ExpectRestoreLeftOut(const std::string& err, const std::vector<std::string>& names) {
  const std::vector<std::string> list = LeftOutList(err);
  // The assertion leaves this function alone; the calling test goes on unless it checks for fatal
  // failures.
  ASSERT_FALSE(list.empty()) << err;
  for (const std::string& name : names) {
    // The closing quote and full stop belong to the expected text, so the name "a" is not
    // satisfied by a line about "ab".
    EXPECT_THAT(list, testing::Contains(testing::StartsWith(
                          "Не удалось восстановить файл или папку: 'D:\\Drive(D)\\" + name + "'.")))
        << err;
  }
  // The loop would accept extra entries in the list; this count rules them out. The full stop
  // keeps 1 from matching the start of 12.
  EXPECT_THAT(
      err, testing::HasSubstr("пропущено файлов и папок: " + std::to_string(names.size()) + "."));
}

Path SampleMachine::NewFile(std::string_view content) {
  const Path file = scratch_ / std::to_string(++files_);
  WriteFile(file, TextBytes(content));
  return file;
}

CommandResult SampleMachine::Launch(const Command& arguments) {
  // The archive disk comes before the caller's arguments, which therefore number their own disks
  // from 2.
  return RunCommand(Joined({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_}, arguments));
}

namespace {

// For the library that watches the writes to `file`.
ScopedEnvironment::Variables WatchingWrites(const Path& file, const Path& count,
                                            const ScopedEnvironment::Variables& variables) {
  // Options already set for the sanitizer are kept in front: "detect_leaks=0" becomes
  // "detect_leaks=0:verify_asan_link_order=0".
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // The sanitizers' runtime would insist on being loaded first.
  ScopedEnvironment::Variables all = {
      {"LD_PRELOAD", CUT_WRITES_LIBRARY},
      {"STELVARIN_CUT_FILE", file},
      {"STELVARIN_CUT_COUNT", count},
      {"ASAN_OPTIONS",
       (sanitizer ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0"}};
  all.insert(all.end(), variables.begin(), variables.end());
  return all;
}

}  // namespace

ScopedEnvironment::Variables WriteFaultVariables(WriteFault fault, uint64_t at, uint64_t writes,
                                                 uint64_t size) {
  switch (fault) {
    case WriteFault::kWrite:
      // Division rounds down and max keeps the number at 1 or more: with 20 writes, `at` 3 gives
      // write 7, 8 gives write 20, and 0 gives the first.
      return {{"STELVARIN_FAIL_WRITE", std::to_string(std::max<uint64_t>(1, writes * at / 8))},
              {"STELVARIN_FAIL_AGAIN", "1"}};
    case WriteFault::kOnce:
      return {{"STELVARIN_FAIL_WRITE", std::to_string(std::max<uint64_t>(1, writes * at / 8))}};
    case WriteFault::kSync:
      return {{"STELVARIN_FAIL_SYNC", "1"}};
    case WriteFault::kLimit:
      // Here `at` divides the file's size, not its writes: 4 of a file of 4096 bytes sets the
      // limit at 2048.
      return {{"STELVARIN_FILE_LIMIT", std::to_string(size * at / 8)}};
  }
  return {};
}

WatchedRun SampleMachine::LaunchWatched(const Command& arguments, const Path& file,
                                        const ScopedEnvironment::Variables& variables) {
  const Path count = scratch_ / "writes";
  // A count left by an earlier run, on a terminal or not, would otherwise be read as this one's.
  std::filesystem::remove(count);
  CommandResult result;
  {
    // The block ends the changed environment before the count is read, so the preloaded library is
    // not passed on to programs started later.
    const ScopedEnvironment environment(WatchingWrites(file, count, variables));
    result = Launch(arguments);
  }
  // Nothing, for a run that wrote nothing to the file.
  const std::string text(BytesAsText(ReadFile(count)));
  // stoull throws on an empty string, so an empty count is turned into 0 beforehand.
  return {std::move(result), text.empty() ? 0 : std::stoull(text)};
}

CommandResult SampleMachine::LaunchOnTerminal(const Command& arguments, const Path& file,
                                              const ScopedEnvironment::Variables& variables) {
  // exec puts the program in the place of the shell that `script` starts, so the status handed
  // back is the program's own.
  std::string line = "exec";
  for (const std::string& argument :
       Joined({PROGRAM_FOLDER "/stelvarin-script", "--disk", archives_}, arguments)) {
    // Single quotes keep backslashes as in C:\\a.svb and spaces from the shell. An argument must
    // not itself contain a single quote.
    line += " '" + argument + "'";
  }
  const ScopedEnvironment environment(WatchingWrites(file, scratch_ / "writes", variables));
  // -e: with the program's status; -f: as it is shown.
  return RunCommand({"script", "-qefc", line, "/dev/null"});
}

CommandResult SampleMachine::RunScript(const std::string& script, const Command& disks) {
  // The disk options go before "run", giving a command such as --disk archives --disk-ro source
  // run script.
  return Launch(Joined(disks, {"run", NewFile(script)}));
}

CommandResult SampleMachine::BackUp(const Path& disk, const std::string& more,
                                    const std::string& in_archive) {
  CommandResult result =
      RunScript("<backup>" + ArchiveElement(in_archive) + "<source disk='2'/>" + more + "</backup>",
                {"--disk-ro", disk});
  // Kept whatever the status, as a backup that met damage has the messages that the restore is
  // compared with.
  last_image_said_ = result.err;
  return result;
}

CommandResult SampleMachine::BackUpAnew(const Path& disk, bool of_files) {
  // Replaces the archive disk, so later checks and restores work on the new archive and no longer
  // reach the former one.
  UseArchiveDisk(VolumeType::kFat32, 64 * kMiB);
  if (!of_files) return BackUp(disk);
  // Goes past BackUp, so LastImageSaid still holds the words of the last image backup, not of this
  // backup of files.
  return RunScript(
      "<backup>" + ArchiveElement() + "<files><include>D:\\</include></files></backup>",
      {"--disk-ro", disk});
}

CommandResult SampleMachine::Check(const std::string& in_archive) {
  return RunScript("<check>" + ArchiveElement(in_archive) + "</check>");
}

void SampleMachine::ExpectListOfTheImageNamesWhatTheDisksDoes(const Path& disk) {
  // Each way that list names beneath a volume, and how the list of an image counts it.
  static constexpr std::pair<std::string_view, std::string_view> kWays[] = {
      {"Том будет прочитан по копии потерянной записи",
       " есть потерянные записи, по копиям которых восстановление файлов из него прочитает эти "
       "тома: "},
      {"Том будет прочитан без потерянной записи",
       " есть потерянные записи без копий, и восстановление файлов из него прочитает эти тома без "
       "них: "},
      {"Том будет прочитан исправленным в памяти",
       " есть записи, по которым восстановление файлов из него прочитает эти тома исправленными в "
       "памяти: "},
      {"Файл будет взят таким",
       " есть файлы с повреждениями, которые восстановление файлов из него "
       "возьмет такими, как прочитаны (их байты могут быть чужими): "},
      {"Файл или папка будут взяты целиком",
       " есть файлы и папки с поврежденными сведениями о них, которые восстановление файлов из "
       "него возьмет целиком: "},
      {"Файл будет взят с нулями",
       " есть файлы с повреждениями, которые восстановление файлов из него возьмет с нулями вместо "
       "данных, которые не удалось прочитать: "},
      {"Файл или папка будут взяты до места повреждения",
       " есть файлы и папки с повреждениями, которые восстановление файлов из него возьмет до "
       "места повреждения: "},
      {"Файл или папка будут пропущены",
       " есть файлы, папки и части папок, которые восстановление файлов из него пропустит, так как "
       "их не удалось прочитать: "},
      {"Часть папки будет пропущена",
       " есть файлы, папки и части папок, которые восстановление файлов из него пропустит, так как "
       "их не удалось прочитать: "},
      {"Будут взяты потерянные файлы и папки",
       " есть потерянные файлы и папки, найденные по служебным записям тома, которые возьмет "
       "восстановление файлов из него; таких томов: "},
  };
  // Collects the lines that begin with one of the known ways, without their indent, since the two
  // lists may indent differently. No start in the table is the beginning of another, so a line is
  // taken once; a new entry has to keep to that.
  const auto kept_lines = [](const std::string& listed) {
    std::vector<std::string> lines;
    std::istringstream rest(listed);
    for (std::string line; std::getline(rest, line);) {
      const size_t text = line.find_first_not_of(' ');
      if (text == std::string::npos) continue;
      for (const auto& [start, counted] : kWays) {
        if (line.substr(text).starts_with(start)) lines.push_back(line.substr(text));
      }
    }
    return lines;
  };
  const CommandResult of_disk = Launch({"--disk-ro", disk, "list"});
  const CommandResult of_image = Launch({"list", kArchivePath});
  const std::vector<std::string> named = kept_lines(of_disk.out);
  // Compares the lines as sequences, so their order has to agree as well as their text.
  EXPECT_EQ(kept_lines(of_image.out), named) << of_disk.out << of_image.out;
  if (named.empty()) {
    EXPECT_TRUE(Succeeded(of_image));
    return;
  }
  EXPECT_EQ(of_image.status, 1) << of_image.err;
  // Entries and parts of folders left out are counted together.
  std::map<std::string_view, size_t> counts;
  for (const auto& [start, counted] : kWays) {
    // Two of the ways share one counted text, so they add up under one key: two entries left out
    // and one part of a folder give 3.
    counts[counted] += static_cast<size_t>(std::ranges::count_if(
        named, [&](const std::string& line) { return line.starts_with(start); }));
  }
  for (const auto& [counted, count] : counts) {
    // A way that the disk's list does not use has no total to look for.
    if (count == 0) continue;
    EXPECT_THAT(of_image.err,
                testing::HasSubstr("На томах в архиве " + kArchivePath + std::string(counted) +
                                   std::to_string(count) + " (см. выше)"))
        << of_image.err;
  }
}

CommandResult SampleMachine::PlanRestore(const Path& target, const Command& options) {
  // The checksums before and after show that planning left the target's content untouched, whether
  // or not the plan succeeded.
  const uint64_t before = FileChecksum(target);
  CommandResult plan = Launch(Joined({"--disk", target, "plan-restore", kArchivePath}, options));
  EXPECT_EQ(FileChecksum(target), before);
  return plan;
}

CommandResult SampleMachine::Restore(const Path& target, const Command& options) {
  const CommandResult plan = PlanRestore(target, options);
  // The plan's standard output is itself the script to run. If planning failed, its own result is
  // returned, so the caller sees that status and message and the target is not written.
  return plan.status == 0 ? RunScript(plan.out, {"--disk", target}) : plan;
}

void SampleMachine::RestoreVolume(uint64_t size, const PartitionEntry& entry, const Path& volume) {
  const Path whole = NewBlankDisk(size);
  // Judged by the last BackUp, so one has to come first. On failure the function returns here and
  // `volume` is not extracted.
  ASSERT_TRUE(RestoredAsStored(Restore(whole), LastImageSaid()));
  ExtractPartition(whole, entry, volume);
}

CommandResult SampleMachine::RestoreFiles(const Path& target, const std::string& destination) {
  return RunScript("<restore>" + ArchiveElement() + "<files><include/></files><destination>" +
                       destination + "</destination></restore>",
                   {"--disk", target});
}

FileTree SampleMachine::ArchiveFiles() {
  const ScratchDir folder;
  ExtractPartition(archives_, DataPartitions(archives_).front(), folder / "volume");
  // An unclean volume fails the test but its files are still read, so the caller also sees what
  // they hold. `archive_volume_` is set together with `archives_` and has to match it for both
  // calls.
  EXPECT_TRUE(VolumeIsClean(folder / "volume", archive_volume_));
  return ExtractTree(folder / "volume", archive_volume_);
}

}  // namespace support
