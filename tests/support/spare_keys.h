// Keys of an X server's keyboard for letters that it has none for, so that xdotool types them
// without binding keys of its own for a moment.
#pragma once

#include <set>
#include <string>

namespace support {

// The code points of a UTF-8 text beyond ASCII.
std::set<char32_t> LettersBeyondAscii(const std::string& text);

// Gives each letter of the text that the keyboard of the server that DISPLAY names has no key for
// a spare key of its own, for as long as the server runs. Left to itself, xdotool binds such a
// letter to a spare key only while it sends it and unbinds it a few milliseconds later; a program
// that looks the key up after that finds nothing on it, and the letter is lost.
void BindSpareKeys(const std::string& text);

}  // namespace support
