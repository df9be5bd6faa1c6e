// A hostile INF or txtsetup.oem is parsed in both dialects, its sections and tokens are looked up,
// and a driver's sources are listed from it.
#include "installed/drivers/inf.h"
#include "fuzz.h"
#include "installed/drivers/driver_sources.h"
#include "runtime/base/memory_file.h"

namespace {

using namespace ZazedadOzudedur;

void Examine(const Inf& inf) {
  std::ignore = inf.GetClassGuid();
  std::ignore = inf.GetLayoutFile();
  std::ignore = inf.FindSection(u"Models[.NT[x86]][.5[.1]]");
  std::ignore = inf.FindSection(u"[[[[a]]]]b]", true);
  for (size_t s = 0; s < inf.GetSectionCount() && s < 64; ++s) {
    const Section& section = *inf.GetSection(s);
    std::ignore = inf.FindSection(section.GetName());
    for (size_t e = 0; e < section.GetEntryCount() && e < 64; ++e) {
      const SectionEntry& entry = *section.GetEntry(e);
      std::ignore = section.FindEntry(entry.GetKey());
      std::ignore = inf.ExpandString(entry.GetKey(), nullptr);
      for (size_t v = 0; v < entry.GetValueCount() && v < 16; ++v)
        std::ignore = inf.ExpandString(*entry.GetValue(v), nullptr);
    }
    if (auto sources = CreateOemSources(inf, section.GetName(), u"txtsetup.oem"))
      std::ignore = sources->Clone();
  }
}

}  // namespace

FUZZ_TARGET(inf) {
  for (const uint32_t flags : {0u, 3u}) {
    const auto file = NewMemoryFile(input);
    fuzz::Survive([&] {
      if (auto inf = ParseInf(*file, nullptr, flags)) Examine(*inf);
    });
  }
}
