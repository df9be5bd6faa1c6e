#include "runtime/resource/resource.h"

#include "runtime/catalogue/message_catalogue.h"

std::unique_ptr<i_file> OpenResource(std::string_view name) {
  return resource_opener_hook ? resource_opener_hook(name) : nullptr;
}

std::optional<Bytes> load_resource(std::string_view name) {
  const auto file = OpenResource(name);
  if (!file) return std::nullopt;
  Bytes bytes = stream_read_rest(*file);
  if (file->failed() || bytes.empty()) return std::nullopt;
  return bytes;
}

bool load_message_catalogue() {
  if (MessageCatalogue::IsInstalled()) return true;
  const auto bytes = load_resource("stelvar.msg");
  auto catalogue = bytes ? MessageCatalogue::Parse(*bytes) : std::nullopt;
  if (catalogue) MessageCatalogue::Install(std::move(*catalogue));
  return catalogue.has_value();
}
