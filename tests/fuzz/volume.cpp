#include "volume.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/driver/file_system_driver.h"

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

// Changes what the volume held before: deletes the root's first file, cuts its second one to half
// its size and renames its first folder. Gives the path of the cut file, which may then differ.
std::u16string ChangeHeldEntries(rio_dir& root) {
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
  Survive([&] {
    if (const auto file = root.OpenFileReadWrite(files[1], false))
      file->SetSize(file->GetSize() / 2);
  });
  if (!folder.empty()) Survive([&] { root.MoveDirectory(folder, u"FUZZDIR.OLD"); });
  return u'/' + files[1];
}

Bytes ReadBack(DriverCreator create, support::MemoryDisk& disk, const Contents* before,
               std::u16string_view cut) {
  const auto driver = create(disk, 0, disk.sector_count(), {});
  if (!driver) Fault("a volume that took a file no longer mounts");
  const auto root = driver->GetRoot();
  const auto file = root ? root->OpenFile(kWritten, true) : nullptr;
  if (!file) Fault("a file that was written and flushed is gone");
  Bytes content;
  Bytes piece(4096);
  while (const size_t size = file->Read(piece)) {
    content.insert(content.end(), piece.begin(), piece.begin() + size);
    if (content.size() > kMiB) break;
  }
  if (before) {
    Contents after;
    ReadTree(*root, &after);
    for (const auto& [path, hash] : *before) {
      const auto found = after.find(path);
      if (found != after.end() && found->second != hash && !IsWritten(path) && path != cut) {
        Fault("a change altered a file that it did not touch");
      }
    }
  }
  return content;
}

}  // namespace

void DriveVolume(Input input, DriverCreator create, bool keeps_others) {
  const auto disk = VolumeOf(input);
  std::shared_ptr<FileSystemDriver> driver;
  Survive([&] { driver = create(*disk, 0, disk->sector_count(), {}); });
  if (!driver) return;
  // A write that the driver reports as stored, flush and all, must read back the same.
  const Bytes content(3000, 0x5A);
  bool stored = false;
  Contents before;
  std::u16string cut;
  Survive([&] {
    const auto root = driver->GetRoot();
    if (!root) return;
    ReadTree(*root, keeps_others ? &before : nullptr);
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
  if (!stored) return;
  Bytes read;
  Survive([&] { read = ReadBack(create, *disk, keeps_others ? &before : nullptr, cut); });
  if (read != content) Fault("a file that was written and flushed reads back otherwise");
}

}  // namespace fuzz
