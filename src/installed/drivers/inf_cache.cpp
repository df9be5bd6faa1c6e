#include "installed/drivers/inf_cache.h"

#include <unicode/uchar.h>

#include "installed/drivers/driver_trace.h"
#include "installed/drivers/inf_text.h"
#include "runtime/base/directory.h"
#include "runtime/base/file.h"

namespace ZazedadOzudedur {
namespace {

struct NoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return Processor::String(a).caseCompare(Processor::String(b), U_FOLD_CASE_DEFAULT) < 0;
  }
};

class InfCacheImpl final : public InfCache {
 public:
  InfCacheImpl(std::shared_ptr<i_dir> folder, bool with_checksums, LeavingNameHook leaving)
      : folder_(std::move(folder)),
        flags_(with_checksums ? uint32_t{kInfChecksum} : 0),
        leaving_(std::move(leaving)) {}

  i_dir& GetDirectory() override { return *folder_; }

  const std::u16string* GetInfName(const Inf* inf) const override {
    for (const auto& [name, cached] : cache_)
      if (cached.get() == inf) return &name;
    return nullptr;
  }

  const Inf* OpenInf(std::u16string_view name) override {
    if (name.empty()) return nullptr;
    const std::u16string key(name);
    if (const auto found = cache_.find(key); found != cache_.end()) return found->second.get();
    // The cache holds the files of its own folder; an INF that names a path leads out of it.
    if (!IsPlainFileName(name)) {
      Trace(4, u"OpenInf: The name '{0}' leaves its folder.", Processor::String(name));
      if (leaving_) leaving_(*folder_, name);
      return nullptr;
    }
    std::unique_ptr<i_file> file = folder_->OpenFile(name, /*shared=*/true);
    auto* readable = dynamic_cast<ri_file*>(file.get());
    if (!readable) {
      Processor::trace_error(4, folder_->last_error());
      folder_->ClearError();
      return nullptr;
    }
    std::unique_ptr<Inf> inf = ParseInf(*readable, nullptr, flags_);
    if (!inf) {
      Trace(4, u"OpenInf: Failed to parse '{0}'.", Processor::String(name));
      return nullptr;
    }
    return cache_.emplace(key, std::move(inf)).first->second.get();
  }

 private:
  std::map<std::u16string, std::unique_ptr<Inf>, NoCaseLess> cache_;
  std::shared_ptr<i_dir> folder_;
  uint32_t flags_;
  LeavingNameHook leaving_;
};

}  // namespace

std::unique_ptr<InfCache> CreateInfCache(std::shared_ptr<i_dir> folder, bool with_checksums,
                                         LeavingNameHook leaving) {
  if (!folder) return nullptr;
  return std::make_unique<InfCacheImpl>(std::move(folder), with_checksums, std::move(leaving));
}

}  // namespace ZazedadOzudedur
