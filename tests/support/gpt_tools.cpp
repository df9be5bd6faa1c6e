/*
 * Runs sgdisk on image files and turns its printed text into values that tests can compare.
 * MakeGptImage creates a sparse file and lets sgdisk partition it in place. SgdiskPartitions takes
 * the numbers from the -p table and asks for each one again with -i, which gives the GUID, the
 * flags and the full name.
 */
#include "support/gpt_tools.h"

#include <regex>

#include "support/command.h"

namespace support {

void MakeGptImage(const Path& image, uint64_t size, const Command& options) {
  MakeSparseFile(image, size);
  if (options.empty()) return;
  Command command = {"sgdisk"};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(image.string());
  OutputOf(command);
}

std::vector<SgdiskEntry> SgdiskPartitions(const Path& image) {
  std::vector<SgdiskEntry> result;
  const std::string list = OutputOf({"sgdisk", "-p", image.string()});
  // Only rows that begin with three numbers match, so the title line of the table is passed over.
  const std::regex row(R"(\n\s+(\d+)\s+\d+\s+\d+)");
  for (std::sregex_iterator it(list.begin(), list.end(), row); it != std::sregex_iterator(); ++it) {
    const std::string info = OutputOf({"sgdisk", "-i", (*it)[1], image.string()});
    std::smatch m;
    SgdiskEntry entry;
    if (std::regex_search(info, m, std::regex("unique GUID: (\\S+)"))) entry.unique = m[1];
    if (std::regex_search(info, m, std::regex("First sector: (\\d+)"))) {
      entry.first = std::stoull(m[1]);
    }
    if (std::regex_search(info, m, std::regex("Last sector: (\\d+)"))) {
      entry.last = std::stoull(m[1]);
    }
    // Printed in hexadecimal without a prefix, hence the explicit base 16. A field that is not
    // found keeps its default.
    if (std::regex_search(info, m, std::regex("Attribute flags: ([0-9A-Fa-f]+)"))) {
      entry.attributes = std::stoull(m[1], nullptr, 16);
    }
    if (std::regex_search(info, m, std::regex("Partition name: '([^']*)'"))) {
      for (const char c : std::string(m[1])) entry.name.push_back(static_cast<char16_t>(c));
    }
    result.push_back(entry);
  }
  return result;
}

testing::AssertionResult SgdiskIsClean(const Path& image) {
  const CommandResult result = RunCommand({"sgdisk", "-v", image.string()});
  // Exit status 0 is not enough: the sentence must be there too.
  if (result.status == 0 && result.out.find("No problems found") != std::string::npos) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << result.out << result.err;
}

}  // namespace support
