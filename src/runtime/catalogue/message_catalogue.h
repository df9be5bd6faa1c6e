// The message catalogue in memory, and the one that `CatalogueText` reads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/catalogue/text.h"

class MessageCatalogue {
 public:
  // The number of entries that this program was built for.
  static uint32_t ExpectedCount();

  // Nothing when the file has another count, is cut short, or has a text that leaves its block.
  static std::optional<MessageCatalogue> Parse(std::span<const uint8_t> file,
                                               uint32_t expected_count = ExpectedCount());

  // Start-up calls this before other threads exist. The first catalogue stays for good, because
  // callers keep pointers to its texts.
  static void Install(MessageCatalogue catalogue);
  static bool IsInstalled();

  const char16_t* Text(TextId id) const;
  const char* Text(AsciiTextId id) const;

 private:
  // The texts are copied out of the file, where they need not be aligned.
  std::u16string wide_block_;
  std::string ascii_block_;
  std::vector<uint32_t> starts_;  // Of each entry, in the block of its kind.
};
