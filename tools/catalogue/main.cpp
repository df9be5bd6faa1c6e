// catalogue_compiler CATALOGUE HEADER_FOLDER LIST...
//
// Makes the binary message catalogue of all lists, HEADER_FOLDER/texts/AREA.h of each, and
// HEADER_FOLDER/catalogue_index.h with the count and the keys.

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "../write_output.h"
#include "runtime/catalogue/catalogue_format.h"
#include "text_list.h"

namespace {

namespace fs = std::filesystem;
using catalogue_format::IsAsciiEntry;
using Entries = std::map<uint32_t, TextEntry>;

constexpr char kHeaderOpening[] =
    "// Made by the build from resources/texts. Do not edit.\n#pragma once\n\n";

Entries Merge(const std::vector<TextList>& lists) {
  Entries merged;
  for (const TextList& list : lists) {
    for (const TextEntry& entry : list.entries) {
      const TextEntry& first = merged.try_emplace(entry.number, entry).first->second;
      if (first.text != entry.text) {
        throw std::runtime_error(entry.place + ": " + std::to_string(entry.number) +
                                 " has another text at " + first.place);
      }
    }
  }
  return merged;
}

uint32_t EntryCount(const Entries& entries) {
  return std::max(catalogue_format::kLeastCount, entries.empty() ? 0 : entries.rbegin()->first + 1);
}

void AppendLittleEndian(std::string& out, uint32_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) out += static_cast<char>(value >> 8 * i);
}

std::string Catalogue(const Entries& entries) {
  // Every number without a text shares the terminator at offset 0.
  std::string block(sizeof(char16_t), '\0');
  std::vector<uint32_t> offsets(EntryCount(entries), 0);
  for (const bool ascii : {false, true}) {
    for (const auto& [number, entry] : entries) {
      if (IsAsciiEntry(number) != ascii) continue;
      offsets[number] = block.size();
      for (char16_t unit : entry.text + u'\0') AppendLittleEndian(block, unit, ascii ? 1 : 2);
    }
  }
  std::string file;
  AppendLittleEndian(file, offsets.size(), sizeof(uint32_t));
  AppendLittleEndian(file, block.size(), sizeof(uint32_t));
  for (uint32_t offset : offsets) AppendLittleEndian(file, offset, catalogue_format::kOffsetSize);
  return file + block;
}

// Each list has an inline namespace of its own, so two lists may use one name.
std::string NamesHeader(const TextList& list) {
  std::ostringstream out;
  out << kHeaderOpening << "#include \"runtime/catalogue/text.h\"\n\n"
      << "namespace texts::inline " << list.area << " {\n";
  for (const TextEntry& entry : list.entries) {
    out << "inline constexpr " << (IsAsciiEntry(entry.number) ? "::AsciiTextId " : "::TextId ")
        << entry.name << '{' << entry.number << "};\n";
  }
  out << "}\n";
  return out.str();
}

std::string IndexHeader(const std::vector<TextList>& lists, uint32_t count) {
  std::map<std::string, uint32_t> keys;
  for (const TextList& list : lists) {
    for (const TextEntry& entry : list.entries) {
      if (entry.IsKey() && keys.emplace(entry.name, entry.number).first->second != entry.number) {
        throw std::runtime_error(entry.place + ": the key names another number elsewhere");
      }
    }
  }
  std::ostringstream out;
  out << kHeaderOpening << "#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
      << "namespace catalogue_index {\n"
      << "struct Key { std::string_view name; uint32_t number; };\n"
      << "inline constexpr uint32_t kCount = " << count << ";\n"
      << "inline constexpr std::array<Key, " << keys.size() << "> kKeys{{\n";
  for (const auto& [name, number] : keys) out << "    {\"" << name << "\", " << number << "},\n";
  out << "}};\n}\n";
  return out.str();
}

void Write(const fs::path& path, const std::string& content) {
  fs::create_directories(fs::absolute(path).parent_path());
  WriteOutput(path, TextBytes(content));
}

// An unchanged header keeps its time, so an edit of one list rebuilds only that list's users.
void WriteIfChanged(const fs::path& path, const std::string& content) {
  std::ostringstream old;
  old << std::ifstream(path, std::ios::binary).rdbuf();
  if (old.str() != content) Write(path, content);
}

void Compile(const fs::path& catalogue, const fs::path& headers,
             const std::vector<TextList>& lists) {
  const Entries entries = Merge(lists);
  WriteIfChanged(headers / "catalogue_index.h", IndexHeader(lists, EntryCount(entries)));
  for (const TextList& list : lists) {
    WriteIfChanged(headers / "texts" / (list.area + ".h"), NamesHeader(list));
  }
  Write(catalogue, Catalogue(entries));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: catalogue_compiler CATALOGUE HEADER_FOLDER LIST...\n";
    return 2;
  }
  try {
    std::vector<TextList> lists;
    for (int i = 3; i < argc; ++i) lists.push_back(ReadTextList(argv[i]));
    Compile(argv[1], argv[2], lists);
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}
