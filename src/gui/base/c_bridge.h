// The C library's printing and scanning, and the host's files and environment, for UTF-16 text.
// The 8-bit side is always UTF-8.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>

#include "gui/base/string.h"

std::string uivformat(const char* format, va_list arguments);
// As sscanf.
int uiscan(const UiString& text, const char16_t* format, ...);

// A mode word: one of these types, with the usual nine permission bits.
namespace UiFileMode {
inline constexpr uint32_t kTypeMask = 0xF000;
inline constexpr uint32_t kRegular = 0;
inline constexpr uint32_t kBlockDevice = 0x1000;
inline constexpr uint32_t kCharacterDevice = 0x2000;
inline constexpr uint32_t kDirectory = 0x3000;
inline constexpr uint32_t kPipe = 0x4000;
inline constexpr uint32_t kOther = 0x5000;
inline constexpr uint32_t kPermissionMask = 0x1FF;
inline constexpr uint32_t kSetGroup = 0x40000000;
inline constexpr uint32_t kSetUser = 0x80000000;
}  // namespace UiFileMode

struct UiFileStatus {
  uint32_t mode = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};
std::optional<UiFileStatus> uistat(const UiString& path);
bool uisetmode(const UiString& path, uint32_t mode);
// With backslashes.
std::optional<UiString> uigetcwd();
std::optional<UiString> uigetenv(const UiString& name);
