/*
 * Finds the letters of a text beyond ASCII and gives those that the keyboard map lacks to keycodes
 * without symbols. The map is read once, before anything is bound, and all new bindings go to the
 * server in one xmodmap run, so running out of keys throws with the keyboard unchanged.
 */
#include "support/spare_keys.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/command.h"

namespace support {

std::set<char32_t> LettersBeyondAscii(const std::string& text) {
  std::set<char32_t> letters;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length, and the mask keeps its payload bits: D0 90 has length 2, so
    // 0xD0 & 0x1F = 0x10, then 0x10 << 6 | 0x10 = U+0410.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length > 1) {
      char32_t letter = lead & (0x7F >> length);
      for (int next = 1; next < length && at + next < text.size(); ++next) {
        letter = letter << 6 | (static_cast<unsigned char>(text[at + next]) & 0x3F);
      }
      letters.insert(letter);
    }
    at += length;
  }
  return letters;
}

void BindSpareKeys(const std::string& text) {
  std::vector<int> spare;
  std::set<std::string> bound;
  std::istringstream keys(OutputOf({"xmodmap", "-pke"}));
  for (std::string line; std::getline(keys, line);) {
    int code = 0;
    if (std::sscanf(line.c_str(), "keycode %d =", &code) != 1) continue;
    std::istringstream symbols(line.substr(line.find('=') + 1));
    std::string symbol;
    if (!(symbols >> symbol)) spare.push_back(code);
    // Starts with the symbol read above; on a line without symbols the stream has failed already
    // and nothing is inserted.
    for (; symbols; symbols >> symbol) bound.insert(symbol);
  }
  std::vector<std::string> command = {"xmodmap"};
  for (const char32_t letter : LettersBeyondAscii(text)) {
    char name[16];
    std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(letter));
    if (!bound.insert(name).second) continue;
    // The last spare key stays for what xdotool binds for a moment itself.
    if (spare.size() < 2) throw std::runtime_error("no spare key for " + std::string(name));
    command.insert(command.end(), {"-e", "keycode " + std::to_string(spare.back()) + " = " + name});
    spare.pop_back();
  }
  if (command.size() > 1) OutputOf(command);
}

}  // namespace support
