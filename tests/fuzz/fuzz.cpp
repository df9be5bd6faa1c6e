/*
 * Shared code of the fuzz targets: a registry of targets by name and two ways to go through a
 * directory tree. One walk reads the files within fixed budgets and can record a hash of each, the
 * other only lists folders and aborts when the listing cannot be finite. Both run inside Survive,
 * which swallows exceptions but not an abort.
 */
#include "fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/file_error.h"
#include "runtime/base/folder_walk.h"
#include "support/main/test_runtime.h"

namespace fuzz {
namespace {

constexpr int kDeepest = 12;
constexpr size_t kMostEntries = 2000;
constexpr uint64_t kMostBytes = 16 * kMiB;

// The counters are shared by the whole recursion, so the budgets hold for the tree and not for
// each folder.
struct Walk {
  size_t entries = 0;
  uint64_t bytes = 0;
  Contents* contents = nullptr;

  // A hash is stored only when the file ends without an error. A file cut off by the byte budget
  // gets none, so a partial read is never recorded as whole content.
  void Read(i_file& file, const std::u16string& path) {
    Bytes content;
    Bytes piece(64 * kKiB);
    while (bytes < kMostBytes) {
      const size_t size = file.Read(piece);
      if (size == 0) {
        if (contents && file.ok())
          (*contents)[path] = std::hash<std::string_view>()(BytesAsText(content));
        break;
      }
      bytes += size;
      if (contents) content.insert(content.end(), piece.begin(), piece.begin() + size);
    }
  }

  void Visit(i_dir& directory, int depth, const std::u16string& path = {}) {
    const auto entry = directory.CreateIterator();
    if (!entry) return;
    EntryDetails details;
    for (; entry->ok() && entries < kMostEntries; entry->Next()) {
      ++entries;
      // All at once, as a backup's walk reads them; what fails there is met again below.
      entry->GetDetails(details, EntryDetails::kAll);
      // The loop goes on only while the iterator is ok, so an error left by the details would end
      // the listing of this folder early.
      entry->ClearError();
      const std::u16string name = path + u'/' + entry->GetName();
      if (IsDirectory(entry->GetKind())) {
        if (depth >= kDeepest) continue;
        if (const auto child = directory.OpenDirAt(entry.get())) Visit(*child, depth + 1, name);
      } else if (const auto file = directory.OpenFileAt(entry.get(), true)) {
        Read(*file, name);
      }
    }
  }
};

}  // namespace

void ListEveryFolder(i_dir& root, uint64_t volume_bytes) {
  // No entry of any of the file systems takes fewer than 8 bytes.
  const uint64_t most = volume_bytes / 8 + 64;
  uint64_t entries = 0;
  Survive([&] {
    WalkFolders(root, u"\\", [&](const std::u16string&, ErrorRef error) {
      if (++entries > most) {
        std::fprintf(stderr, "Driver fault: the folders list more entries than the volume holds\n");
        std::abort();
      }
      std::ignore = KeptOf(error);
    });
  });
}

// A static inside the function exists by its first use. Targets register during the static
// initialization of other source files, where a namespace-scope map might not be constructed yet.
std::map<std::string, Target>& Targets() {
  static std::map<std::string, Target> targets;
  return targets;
}

// Returns a value only so that FUZZ_TARGET can call it as the initializer of a static constant.
bool Register(const char* name, Target target) {
  Targets()[name] = target;
  return true;
}

void ReadTree(i_dir& directory, Contents* contents) {
  Survive([&] { Walk{.contents = contents}.Visit(directory, 0); });
}

}  // namespace fuzz

#ifdef STELVARIN_FUZZ_ENGINE
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  support::StartTestRuntime();
  return 0;
}
#endif
