#include "volume.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/driver/file_system_driver.h"
#include "files/ntfs/create_ntfs_driver.h"
#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace fuzz {

std::unique_ptr<support::MemoryDisk> VolumeOf(Input input) {
  Bytes bytes(input.begin(), input.end());
  bytes.resize(std::max<size_t>(8, (bytes.size() + 511) / 512) * 512);
  return std::make_unique<support::MemoryDisk>(std::move(bytes));
}

namespace {

constexpr std::u16string_view kWritten = u"FUZZ.TXT";

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "Driver fault: %s\n", what);
  std::abort();
}

// What the change made, whose names differ from ours in case at most.
bool IsWritten(std::u16string_view path) {
  const std::u16string_view folder = u"/FUZZDIR";
  const auto upper = [](char16_t unit) { return u'a' <= unit && unit <= u'z' ? unit - 32 : unit; };
  const auto same = [&](std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, {}, upper, upper);
  };
  return same(path.substr(1), kWritten) || same(path.substr(0, folder.size()), folder);
}

// Reads `file` from where it stands to its end, or `most` bytes and one more.
Bytes ReadAtMost(i_file& file, size_t most) {
  Bytes content;
  Bytes piece(4096);
  while (const size_t size = file.Read(piece)) {
    content.insert(content.end(), piece.begin(), piece.begin() + size);
    if (content.size() > most) break;
  }
  return content;
}

// The file that a change cut short: its path, and, once the cut succeeded on a file small enough
// to hold in memory, what must be left of it.
struct Cut {
  std::u16string name;
  std::u16string path;
  bool done = false;
  Bytes left;
};

// Changes what the volume held before: deletes the root's first file, cuts its second one to half
// its size and renames its first folder.
Cut ChangeHeldEntries(rio_dir& root) {
  std::vector<std::u16string> files;
  std::u16string folder;
  Survive([&] {
    const auto entry = root.CreateIterator();
    for (; entry && entry->ok() && files.size() < 2; entry->Next()) {
      const std::u16string name = entry->GetName();
      if (!IsDirectory(entry->GetKind())) {
        files.push_back(name);
      } else if (folder.empty() && name != u"." && name != u"..") {
        folder = name;
      }
    }
  });
  if (!files.empty()) Survive([&] { root.DeleteFile(files[0]); });
  files.resize(2);
  Cut cut{.name = files[1], .path = u'/' + files[1]};
  Survive([&] {
    const auto file = root.OpenFileReadWrite(files[1], false);
    if (!file) return;
    const uint64_t size = file->GetSize();
    Bytes content = ReadAtMost(*file, kMiB);
    file->SetSize(size / 2);
    // What the file held before is known only where all of it was read.
    if (!file->ok() || content.size() != size || size > kMiB || IsWritten(cut.path)) return;
    content.resize(size / 2);
    cut.left = std::move(content);
    cut.done = true;
  });
  if (!folder.empty()) Survive([&] { root.MoveDirectory(folder, u"FUZZDIR.OLD"); });
  return cut;
}

Bytes ReadBack(DriverCreator create, support::MemoryDisk& disk, const Contents* before,
               const Cut& cut) {
  const auto driver = create(disk, 0, disk.sector_count(), {});
  if (!driver) Fault("a volume that took a file no longer mounts");
  const auto root = driver->GetRoot();
  const auto file = root ? root->OpenFile(kWritten, true) : nullptr;
  if (!file) Fault("a file that was written and flushed is gone");
  Bytes content = ReadAtMost(*file, kMiB);
  if (before && cut.done) {
    const auto kept = root->OpenFile(cut.name, true);
    if (!kept) Fault("a file that was cut short and flushed is gone");
    if (ReadAtMost(*kept, kMiB) != cut.left)
      Fault("a file that was cut short reads back otherwise");
  }
  if (before) {
    Contents after;
    ReadTree(*root, &after);
    // A damaged volume may give the cut file's node a second name that its link count misses: a
    // name that read as the cut file did and now reads as it does names what the cut touched.
    const auto cut_before = before->find(cut.path);
    const auto cut_after = after.find(cut.path);
    const auto names_the_cut = [&](uint64_t hash_before, uint64_t hash_after) {
      return cut_before != before->end() && cut_after != after.end() &&
             hash_before == cut_before->second && hash_after == cut_after->second;
    };
    for (const auto& [path, hash] : *before) {
      const auto found = after.find(path);
      if (found != after.end() && found->second != hash && !IsWritten(path) && path != cut.path &&
          !names_the_cut(hash, found->second)) {
        Fault("a change altered a file that it did not touch");
      }
    }
  }
  return content;
}

}  // namespace

std::shared_ptr<FileSystemDriver> CreateNtfsDriver(Fdisk::SimpleDisk& device, uint64_t start_sector,
                                                   uint64_t sector_count,
                                                   ConstByteSpan first_sector) {
  std::shared_ptr<FileSystemDriver> driver;
  Survive([&] { driver = create_ntfs_driver(device, start_sector, sector_count, first_sector); });
  if (driver) return driver;
  return create_ntfs_driver_from_copy(device, start_sector, sector_count, first_sector);
}

void DriveVolume(Input input, DriverCreator create, bool keeps_others) {
  DriveDisk(*VolumeOf(input), create, keeps_others);
}

void DriveDisk(support::MemoryDisk& disk, DriverCreator create, bool keeps_others,
               const std::function<void()>& before_read_back) {
  std::shared_ptr<FileSystemDriver> driver;
  Survive([&] { driver = create(disk, 0, disk.sector_count(), {}); });
  if (!driver) return;
  // A volume read through the copy of a lost record is never changed, so that no copy is written
  // back over the source: every change below must be refused. A sector of the FAT that failed in
  // one copy is the exception: a change writes it again from the others, as a checker mends it.
  bool through_copy = false;
  Survive([&] {
    const std::u16string_view fat_table = CatalogueText(texts::kFatTableName);
    through_copy = std::ranges::any_of(driver->RecordsReadThroughCopies(), [&](const auto& record) {
      return record.way == Kept::kThroughCopy && record.place != fat_table;
    });
  });
  const Bytes as_found = through_copy ? disk.bytes : Bytes{};
  // A write that the driver reports as stored, flush and all, must read back the same.
  const Bytes content(3000, 0x5A);
  bool stored = false;
  Contents before;
  Cut cut;
  Survive([&] {
    const auto root = driver->GetRoot();
    if (!root) return;
    ReadTree(*root, keeps_others ? &before : nullptr);
    ListEveryFolder(*root, disk.bytes.size());
    cut = ChangeHeldEntries(*root);
    Survive([&] { root->CreateDirectory(u"FUZZDIR"); });
    Survive([&] {
      if (const auto file = root->CreateFile(kWritten, false)) {
        stored = file->Write(content) == content.size() && file->ok();
      }
    });
    stored &= !driver->FlushLocked();
  });
  Survive([&] { driver.reset(); });
  if (through_copy && disk.bytes != as_found) {
    Fault("a volume read through a copy of a lost record was written");
  }
  if (!stored) return;
  if (before_read_back) before_read_back();
  Bytes read;
  Survive([&] { read = ReadBack(create, disk, keeps_others ? &before : nullptr, cut); });
  if (read != content) Fault("a file that was written and flushed reads back otherwise");
}

}  // namespace fuzz
