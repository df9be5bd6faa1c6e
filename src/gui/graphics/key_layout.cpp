/*
 * Turns the layouts of a keyboard file into lookup tables and answers what a key types. Parsing
 * reads the layout blocks in sequence, while each layout fetches its dead-key tables through a
 * reader of its own. Translation picks one of a key's character fields from the modifiers, and
 * composing a dead key with a base character is a separate lookup.
 */
#include "gui/graphics/key_layout.h"

#include "gui/graphics/event.h"
#include "runtime/base/byte_reader.h"

GrKeyLayout::GrKeyLayout(const GrKeyLayoutBlock& block, ByteReader file) : keys_(block.keys) {
  // A name that fills all eight units has no terminating zero and is taken whole.
  name_.assign(block.name.begin(), std::ranges::find(block.name, 0, &le16::value));
  if (block.dead_key_table_count > GrKeyLayoutBlock::kMaxDeadKeyTables) ThrowDamagedData();
  if (block.dead_key_table_count != 0) file.Seek(block.dead_key_table_offset);
  for (uint32_t i = 0; i < block.dead_key_table_count; ++i) {
    // The size is looked up first to confine the reader to one table. It covers the header, which
    // is therefore read again from the nested reader: two pairs make 12 + 2 * 4 = 20 bytes.
    ByteReader table = file.ReadNested(file.ReadAt<GrDeadKeyTable>(file.position()).size);
    const auto head = table.Read<GrDeadKeyTable>();
    std::map<char16_t, char16_t> pairs;
    for (uint32_t k = 0; k < head.pair_count; ++k) {
      const auto pair = table.Read<GrDeadKeyPair>();
      // If a base occurs twice in a table, the first pair stays.
      pairs.emplace(pair.base, pair.result);
    }
    dead_keys_.emplace(head.dead_character, std::move(pairs));
  }
}

GrKeyTranslation GrKeyLayout::translate(size_t key_number, uint32_t modifiers) const {
  if (key_number >= keys_.size()) return {.modifiers = modifiers};
  const GrKeyLayoutEntry& key = keys_[key_number];
  const bool shift = modifiers & GrModifier::kShift;
  // Shift and Caps Lock cancel each other on keys that Caps Lock affects: both together choose the
  // unshifted character. The flags are a parameter because the AltGr group has its own.
  const auto shifted = [&](uint16_t flags) {
    return shift !=
           (modifiers & GrModifier::kCapsLock && flags & GrKeyLayoutEntry::kCapsLockShifts);
  };

  if (modifiers & GrModifier::kNumLock && key.flags & GrKeyLayoutEntry::kKeypad) {
    // Shift cancels Num Lock.
    if (shift) return {key.key_code, key.character, modifiers & ~GrModifier::kShift};
    // For a keypad key the alternate shifted field is the key code, not a character.
    return {key.alternate_shifted_character, key.alternate_character, modifiers};
  }
  // A keypad key has no AltGr group: its alternate fields are taken.
  if (modifiers & GrModifier::kAltGr && !(key.flags & GrKeyLayoutEntry::kKeypad)) {
    const char16_t character =
        shifted(key.alternate_flags) ? key.alternate_shifted_character : key.alternate_character;
    // The modifiers are used up only if the key has an AltGr character; otherwise they stay in the
    // result with character 0.
    if (character != 0) modifiers &= ~(GrModifier::kAlt | GrModifier::kAltGr);
    return {key.key_code, character, modifiers};
  }
  return {key.key_code, shifted(key.flags) ? key.shifted_character : key.character, modifiers};
}

uint32_t GrKeyLayout::keyForChar(char32_t character) const {
  if (character == 0) return 0;
  const auto key = std::ranges::find_if(keys_, [character](const GrKeyLayoutEntry& entry) {
    return entry.character == character || entry.shifted_character == character ||
           entry.alternate_character == character || entry.alternate_shifted_character == character;
  });
  return key == keys_.end() ? 0 : key->key_code.value();
}

std::optional<char16_t> GrKeyLayout::composeDeadKey(char16_t dead, char16_t base) const {
  const auto table = dead_keys_.find(dead);
  if (table == dead_keys_.end() || !table->second.contains(base)) return std::nullopt;
  return table->second.at(base);
}

std::optional<std::vector<GrKeyLayout>> grParseKeyLayouts(ConstByteSpan file) {
  if (file.size() < sizeof(GrKeyFileHeader) + sizeof(GrKeyLayoutBlock)) return std::nullopt;
  try {
    ByteReader reader(file);
    std::vector<GrKeyLayout> layouts;
    // The fresh reader for each layout lets it seek to its tables without moving this one off the
    // next block.
    for (size_t count = reader.Read<GrKeyFileHeader>().layout_count; layouts.size() < count;) {
      layouts.emplace_back(reader.Read<GrKeyLayoutBlock>(), ByteReader(file));
    }
    return layouts;
  } catch (const Common::Error&) {
    // One damaged layout discards the whole file, including the layouts already read.
    return std::nullopt;
  }
}
