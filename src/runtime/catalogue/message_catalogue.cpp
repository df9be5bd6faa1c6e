#include "runtime/catalogue/message_catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalogue_index.h"
#include "runtime/catalogue/catalogue_format.h"

namespace {

using namespace catalogue_format;

const MessageCatalogue* installed = nullptr;

template <typename Unit>
Unit LittleEndian(std::span<const uint8_t> bytes) {
  Unit value = 0;
  for (size_t i = 0; i < sizeof(Unit); ++i) value |= static_cast<Unit>(uint32_t{bytes[i]} << 8 * i);
  return value;
}

// Appends the text at the start of `bytes` with its terminator; false when it has none.
template <typename Unit>
bool AppendText(std::span<const uint8_t> bytes, std::basic_string<Unit>& block) {
  for (; bytes.size() >= sizeof(Unit); bytes = bytes.subspan(sizeof(Unit))) {
    block.push_back(LittleEndian<Unit>(bytes));
    if (block.back() == 0) return true;
  }
  return false;
}

const MessageCatalogue& Installed() {
  if (!installed) {
    std::fputs("A text was asked for before the message catalogue was loaded.\n", stderr);
    std::abort();
  }
  return *installed;
}

}  // namespace

uint32_t MessageCatalogue::ExpectedCount() { return catalogue_index::kCount; }

std::optional<MessageCatalogue> MessageCatalogue::Parse(std::span<const uint8_t> file,
                                                        uint32_t expected_count) {
  if (file.size() < kHeaderSize) return std::nullopt;
  const auto count = LittleEndian<uint32_t>(file);
  const auto block_size = LittleEndian<uint32_t>(file.subspan(sizeof count));
  const size_t block_start = kHeaderSize + size_t{kOffsetSize} * count;
  if (count != expected_count || file.size() < block_start + block_size) return std::nullopt;

  const auto block = file.subspan(block_start, block_size);
  MessageCatalogue result;
  for (uint32_t number = 0; number < count; ++number) {
    const auto offset = LittleEndian<uint32_t>(file.subspan(kHeaderSize + kOffsetSize * number));
    const auto take = [&](auto& texts) {
      result.starts_.push_back(texts.size());
      return offset < block.size() && AppendText(block.subspan(offset), texts);
    };
    if (!(IsAsciiEntry(number) ? take(result.ascii_block_) : take(result.wide_block_))) {
      return std::nullopt;
    }
  }
  return result;
}

void MessageCatalogue::Install(MessageCatalogue catalogue) {
  if (!installed) installed = new MessageCatalogue(std::move(catalogue));
}

bool MessageCatalogue::IsInstalled() { return installed != nullptr; }

const char16_t* MessageCatalogue::Text(TextId id) const {
  if (id.number >= starts_.size() || IsAsciiEntry(id.number)) return u"";
  return &wide_block_[starts_[id.number]];
}

const char* MessageCatalogue::Text(AsciiTextId id) const {
  if (id.number >= starts_.size() || !IsAsciiEntry(id.number)) return "";
  return &ascii_block_[starts_[id.number]];
}

const char16_t* CatalogueText(TextId id) { return Installed().Text(id); }

const char* CatalogueText(AsciiTextId id) { return Installed().Text(id); }

const char16_t* find_catalogue_text(const char* key) {
  using catalogue_index::Key;
  using catalogue_index::kKeys;
  const auto found = std::ranges::lower_bound(kKeys, std::string_view(key), {}, &Key::name);
  if (found == kKeys.end() || found->name != key) return nullptr;
  return CatalogueText(TextId{found->number});
}
