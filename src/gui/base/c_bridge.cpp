#include "gui/base/c_bridge.h"

#include <cstdio>

#include "platform/host_files.h"
#include "platform/machine.h"

namespace {

uint32_t modeOf(platform::HostFileKind kind) {
  using enum platform::HostFileKind;
  switch (kind) {
    case kRegular:
      return UiFileMode::kRegular;
    case kDirectory:
      return UiFileMode::kDirectory;
    case kBlockDevice:
      return UiFileMode::kBlockDevice;
    case kCharacterDevice:
      return UiFileMode::kCharacterDevice;
    case kPipe:
      return UiFileMode::kPipe;
    case kOther:
      break;
  }
  return UiFileMode::kOther;
}

}  // namespace

std::string uivformat(const char* format, va_list arguments) {
  va_list measured;
  va_copy(measured, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measured);
  va_end(measured);

  std::string text(std::max(length, 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  return text;
}

int uiscan(const UiString& text, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int fields = std::vsscanf(UiCString(text).text(), UiCString(format).text(), arguments);
  va_end(arguments);
  return fields;
}

std::optional<UiFileStatus> uistat(const UiString& path) {
  const auto info = platform::QueryHostFile(path.toUtf8());
  if (!info) return std::nullopt;
  uint32_t mode = modeOf(info->kind) | info->permissions.bits;
  if (info->permissions.set_user) mode |= UiFileMode::kSetUser;
  if (info->permissions.set_group) mode |= UiFileMode::kSetGroup;
  return UiFileStatus{mode, info->device, info->inode};
}

bool uisetmode(const UiString& path, uint32_t mode) {
  return platform::SetHostPermissions(path.toUtf8(),
                                      {.bits = mode & UiFileMode::kPermissionMask,
                                       .set_user = (mode & UiFileMode::kSetUser) != 0,
                                       .set_group = (mode & UiFileMode::kSetGroup) != 0});
}

std::optional<UiString> uigetcwd() {
  const auto directory = platform::CurrentHostDirectory();
  if (!directory) return std::nullopt;
  return UiString::fromUtf8(*directory).substitute(u"/", u"\\");
}

std::optional<UiString> uigetenv(const UiString& name) {
  const auto value = platform::GetEnvironment(name.toUtf8());
  if (!value) return std::nullopt;
  return UiString::fromUtf8(*value);
}
