// A list of catalogue texts, resources/texts/AREA.txt. See the README there for the syntax.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TextEntry {
  uint32_t number;
  std::string name;
  std::u16string text;
  std::string place;  // "file:line", for messages.

  bool IsKey() const { return name.starts_with("TEXT_"); }
};

struct TextList {
  std::string area;
  std::vector<TextEntry> entries;
};

// Throws std::runtime_error, naming the file and the line, for anything malformed.
TextList ReadTextList(const std::filesystem::path& path);
