// The INF folder of a target is what its DevicePath names, pieces separated by ";":
//
//   %SystemRoot%\inf;%SystemDrive%\Drivers;\More
//
// A piece starts at the Windows folder, at the volume root, or (with a leading "\") at the volume
// root; a drive letter or any other token makes it unusable. Several folders make a union, asked
// in DevicePath order; none leaves "inf" below the Windows folder.

#include "installed/drivers/win_sources.h"

#include "files/layer/union_dir.h"
#include "installed/drivers/dirids.h"
#include "installed/drivers/folders.h"
#include "installed/drivers/inf_text.h"
#include "installed/registry/windows_registry.h"
#include "runtime/base/directory.h"

namespace ZazedadOzudedur {
namespace {

std::vector<std::u16string_view> Split(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string_view> pieces;
  for (;;) {
    const size_t at = text.find_first_of(separators);
    pieces.push_back(text.substr(0, at));
    if (at == std::u16string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

class WinSourcesImpl final : public WinSources {
 public:
  WinSourcesImpl(std::unique_ptr<rio_dir> root, std::unique_ptr<rio_dir> windows)
      : root_(std::move(root)), windows_(std::move(windows)) {}

  rio_dir* GetWindowsDir() override { return windows_.get(); }
  rio_dir* GetSystemDir() override { return Below(windows_.get(), system_, u"system32"); }
  rio_dir* GetDriversDir() override {
    return Below(windows_.get(), drivers_, u"system32\\drivers");
  }
  rio_dir* GetDriverCacheDir() override {
    return Below(windows_.get(), driver_cache_, u"Driver Cache");
  }
  rio_dir* GetColorDir() override {
    return Below(GetSystemDir(), color_, u"spool\\drivers\\color");
  }
  rio_dir* GetInfDir() override {
    if (!inf_ && windows_) inf_ = FindInfDir();
    return inf_.get();
  }

 private:
  static rio_dir* Below(rio_dir* from, std::unique_ptr<rio_dir>& cached, std::u16string_view path) {
    if (!cached && from) {
      cached = OpenExistingDir(*from, path);
    }
    return cached.get();
  }

  std::unique_ptr<rio_dir> FindInfDir() {
    if (std::unique_ptr<rio_dir> folder = FromDevicePath()) return folder;
    return OpenExistingDir(*windows_, u"inf");
  }

  std::unique_ptr<rio_dir> FromDevicePath() {
    std::unique_ptr<rio_dir> again = windows_->OpenDir(u".");
    std::unique_ptr<WindowsRegistry> registry = WindowsRegistry::Create(std::move(again));
    if (!registry) return nullptr;
    std::optional<std::u16string> device_path;
    {
      RegistryKey* software = registry->OpenSoftware();
      const auto key =
          software ? software->OpenKey(u"Microsoft\\Windows\\CurrentVersion") : nullptr;
      const auto value = key ? key->FindValue(u"DevicePath") : std::nullopt;
      if (value && value->bytes.size() >= 2 &&
          (value->type == RegistryKey::ValueType::kString ||
           value->type == RegistryKey::ValueType::kExpandString)) {
        std::u16string text;
        for (size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
          const char16_t unit = static_cast<char16_t>(value->bytes[i] | value->bytes[i + 1] << 8);
          if (unit == 0) break;
          text.push_back(unit);
        }
        device_path = std::move(text);
      }
    }
    static_cast<void>(registry->Close());  // only read: a failed close loses nothing
    if (!device_path || device_path->empty()) return nullptr;
    DirList folders;
    for (const std::u16string_view piece : Split(*device_path, u";"))
      if (std::unique_ptr<rio_dir> folder = Resolve(piece)) folders.push_back(std::move(folder));
    if (folders.empty()) return nullptr;
    if (folders.size() == 1) return std::move(folders.front());
    return std::make_unique<list_union_dir>(std::move(folders));
  }

  std::unique_ptr<rio_dir> Resolve(std::u16string_view piece) {
    if (piece.empty()) return nullptr;
    const std::vector<std::u16string_view> parts = Split(piece, u"\\/");
    size_t next = 1;
    rio_dir* start = nullptr;
    if (!parts[0].empty()) {
      if (EqualsNoCase(parts[0], u"%SystemDrive%"))
        start = root_.get();
      else if (EqualsNoCase(parts[0], u"%SystemRoot%"))
        start = windows_.get();
    } else if (parts.size() > 1 && !parts[1].empty()) {
      start = root_.get();
    }
    if (!start) return nullptr;
    std::unique_ptr<rio_dir> folder = start->OpenDir(u".");
    for (; folder && next < parts.size(); ++next) {
      // A piece may not climb out of the volume or stand on itself.
      if (parts[next] == u"." || parts[next] == u"..") return nullptr;
      if (!parts[next].empty()) folder = OpenExistingDir(*folder, parts[next]);
    }
    return folder;
  }

  std::unique_ptr<rio_dir> root_;
  std::unique_ptr<rio_dir> windows_;
  std::unique_ptr<rio_dir> system_;
  std::unique_ptr<rio_dir> drivers_;
  std::unique_ptr<rio_dir> driver_cache_;
  std::unique_ptr<rio_dir> inf_;
  std::unique_ptr<rio_dir> color_;
};

}  // namespace

std::unique_ptr<WinSources> CreateWinSources(rio_dir& root, std::u16string_view windows_folder) {
  std::unique_ptr<rio_dir> windows = OpenExistingDir(root, windows_folder);
  if (!windows) return nullptr;
  return std::make_unique<WinSourcesImpl>(root.OpenDir(u"."), std::move(windows));
}

rio_dir* DirIdFolder(WinSources& sources, std::u16string_view dirid) {
  if (dirid == u"12") return sources.GetDriversDir();
  if (dirid == u"10") return sources.GetWindowsDir();
  if (dirid == u"11") return sources.GetSystemDir();
  if (dirid == u"17") return sources.GetInfDir();
  if (dirid == u"23") return sources.GetColorDir();
  return nullptr;
}

}  // namespace ZazedadOzudedur
