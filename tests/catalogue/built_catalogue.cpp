// Gives a test program the catalogue of this build before its other static initialisers run, so
// tables of cases may hold texts and no test needs the resource archive for them.

#include <fstream>
#include <iterator>

#include "runtime/catalogue/message_catalogue.h"

namespace {

struct BuiltCatalogue {
  BuiltCatalogue() {
    std::ifstream file(CATALOGUE_PATH, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    MessageCatalogue::Install(MessageCatalogue::Parse(bytes).value());
  }
};

[[gnu::init_priority(101)]] const BuiltCatalogue built_catalogue;

}  // namespace
