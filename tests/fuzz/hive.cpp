// A hostile registry hive is walked, changed, closed and walked again.
#include "fuzz.h"
#include "installed/registry/file_reg.h"
#include "support/memory_directory.h"

namespace {

constexpr int kDeepest = 16;
constexpr uint32_t kMostKeys = 3000;

// The key counter is passed by reference through the recursion, so the limit holds for the whole
// hive. Depth is limited separately, which also ends a chain of keys that leads back to itself.
void Walk(const file_reg& key, int depth, uint32_t& keys) {
  std::ignore = key.GetName();
  const uint32_t values = std::min<uint32_t>(key.GetValueCount(), kMostKeys);
  for (uint32_t i = 0; i < values; ++i) {
    const std::u16string name = key.GetValueName(i);
    std::ignore = key.QueryValue(name);
    std::ignore = key.GetString(name, u"");
  }
  const uint32_t count = key.GetSubkeyCount();
  for (uint32_t i = 0; i < count && depth < kDeepest && ++keys < kMostKeys; ++i) {
    std::ignore = key.GetSubkeyName(i);
    if (const auto subkey = key.GetSubkey(i)) Walk(*subkey, depth + 1, keys);
  }
}

void Walk(i_dir& folder, bool read_only) {
  // A hive that cannot be opened is skipped.
  if (auto root = file_reg::Create(folder, u"hive", read_only)) {
    uint32_t keys = 0;
    Walk(*root, 0, keys);
    if (!read_only) {
      if (auto key = root->CreateKey(u"Fuzz\\Key")) {
        std::ignore = key->SetString(u"Text", u"значение");
        std::ignore = key->SetDword(u"Number", 7);
      }
      std::ignore = root->DeleteKey(u"Fuzz");
      // "Text" was set under Fuzz\Key, so on the root this can only meet a value that came with
      // the input.
      std::ignore = root->DeleteValue(u"Text");
    }
    std::ignore = root->Close();
  }
}

}  // namespace

FUZZ_TARGET(hive) {
  support::Medium medium;
  medium.files[u"hive"] = Bytes(input.begin(), input.end());
  const auto folder = support::OpenDirectory(medium);
  fuzz::Survive([&] { Walk(*folder, false); });
  // Uses the same medium as the pass above, so it reads the hive as the writable pass left it.
  fuzz::Survive([&] { Walk(*folder, true); });
}
