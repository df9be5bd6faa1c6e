// The program's read-only files, by name: pictures, the message catalogue, documents.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "runtime/base/file.h"

// The file layer finds resources; start-up hands its opener down through this hook.
using ResourceOpener = std::unique_ptr<i_file> (*)(std::string_view name);
inline constinit ResourceOpener resource_opener_hook = nullptr;

// Null when there is no such resource.
std::unique_ptr<i_file> OpenResource(std::string_view name);

// Nothing when the resource is missing, empty or unreadable.
std::optional<Bytes> load_resource(std::string_view name);

// Installs "stelvar.msg" as the source of CatalogueText, unless there already is one.
[[nodiscard]] bool load_message_catalogue();
