#include <gtest/gtest.h>

#include "installed/drivers/inf.h"
#include "installed/drivers/inf_cache.h"
#include "runtime/base/memory_file.h"
#include "support/fat_volume.h"
#include "support/memory_directory.h"

namespace ZazedadOzudedur {
namespace {

std::unique_ptr<Inf> Parse(std::string_view text, uint32_t flags = 0,
                           InfParseStatus* status = nullptr) {
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return ParseInf(*file, status, flags);
}

std::string Utf16(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char unit : text) {
    bytes.push_back(unit);
    bytes.push_back('\0');
  }
  return bytes;
}

// Every section as "[name]" and every line as "key=v1|v2".
std::string Dump(const Inf& inf) {
  std::string dump;
  for (size_t s = 0; s < inf.GetSectionCount(); ++s) {
    const Section& section = *inf.GetSection(s);
    dump += "[" + std::string(section.GetName().begin(), section.GetName().end()) + "]";
    for (size_t e = 0; e < section.GetEntryCount(); ++e) {
      const SectionEntry& entry = *section.GetEntry(e);
      dump += " " + std::string(entry.GetKey().begin(), entry.GetKey().end()) + "=";
      for (size_t v = 0; v < entry.GetValueCount(); ++v)
        dump += (v ? "|" : "") + std::string(entry.GetValue(v)->begin(), entry.GetValue(v)->end());
    }
  }
  return dump;
}

struct ParseCase {
  std::string text;
  std::string model;
};

class InfParse : public testing::TestWithParam<ParseCase> {};

TEST_P(InfParse, GivesTheModel) {
  const auto inf = Parse(GetParam().text);
  ASSERT_TRUE(inf);
  EXPECT_EQ(Dump(*inf), GetParam().model);
  const auto wide = Parse(Utf16(GetParam().text));
  ASSERT_TRUE(wide);
  EXPECT_EQ(Dump(*wide), GetParam().model);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InfParse,
    testing::Values(
        ParseCase{"[S]\r\nkey = a, , \"b\" ;comment\r\n", "[S] key=a||b"},
        ParseCase{"[S]\na\\\nb\n", "[S] =ab"}, ParseCase{"[S]\na\\\n\nb\n", "[S] =a =b"},
        ParseCase{"x=1\n[Version]\ny=2\n", "[Version] x=1 y=2"}, ParseCase{"value\n", ""},
        ParseCase{"[S]\nvalue\nk=\"\"\nk2=a,\n", "[S] =value k=\" k2=a|"},
        ParseCase{"[A]\n[A]\nk=1\n[ B ]\r\n", "[A][A] k=1[ B ]"},
        ParseCase{"[S]\n\"q;uoted\" = 1\n", "[S] =q"}, ParseCase{"[S]\nk=a\rb\n", "[S] k=a\rb"},
        // An open continuation at the end is dropped.
        ParseCase{"[S]\nk=1\nk=2\\", "[S] k=1"}));

TEST(InfParse, RefusesBadHeadersAndEmptyKeys) {
  struct Case {
    std::string text;
    uint32_t code;
    uint32_t column;
  };
  for (const Case& bad : {Case{"[]\n", InfParseStatus::kSyntax, 0},
                          Case{"[S]\n  [Name\n", InfParseStatus::kSyntax, 2},
                          Case{"[S]\na\\\n[T]\n", InfParseStatus::kSyntax, 0},
                          Case{"[" + std::string(256, 'n') + "]\n", InfParseStatus::kSyntax, 0},
                          Case{"[S]\n = value\n", InfParseStatus::kSuccess, 0},
                          Case{"x", InfParseStatus::kUnreadable, 0}}) {
    InfParseStatus status;
    EXPECT_FALSE(Parse(bad.text, 0, &status)) << bad.text;
    EXPECT_EQ(status.code, bad.code) << bad.text;
    EXPECT_EQ(status.column, bad.column) << bad.text;
  }
  EXPECT_TRUE(Parse("[" + std::string(255, 'n') + "]\n"));
}

TEST(InfParse, OemDialectKeepsBackslashesAndHashComments) {
  const auto oem =
      Parse("[Disks]\n# note\nd1 = \"Disk 1\", \\disk1, \\\n k = a#b\n", kInfOemDialect);
  ASSERT_TRUE(oem);
  EXPECT_EQ(Dump(*oem), "[Disks] d1=Disk 1|\\disk1|\\ k=a#b");
}

TEST(InfParse, ChecksumAddsLittleEndianWords) {
  const std::string text = "[S]\nk=1\n";  // 8 bytes and a short piece of 0
  const auto inf = Parse(text + "z", kInfChecksum);
  ASSERT_TRUE(inf);
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    for (size_t b = 0; b < 4 && at + b < text.size() + 1; ++b)
      value |= uint32_t{static_cast<uint8_t>((text + "z")[at + b])} << (8 * b);
    return value;
  };
  EXPECT_EQ(inf->GetChecksum(), word(0) + word(4) + word(8));
  EXPECT_EQ(Parse(text)->GetChecksum(), 0u);
}

TEST(InfSections, DecoratedNamesPickTheLongestVariant) {
  const auto ntx86 = Parse("[models]\n[MODELS.NTX86]\n");
  EXPECT_EQ(ntx86->FindSection(u"Models[.NT[x86]]")->GetName(), u"MODELS.NTX86");
  const auto nt = Parse("[models]\n[Models.NT]\n");
  EXPECT_EQ(nt->FindSection(u"Models[.NT[x86]]")->GetName(), u"Models.NT");
  const auto pairs = Parse("[A]\n[Ay]\n[Ax]\n");
  EXPECT_EQ(pairs->FindSection(u"A[x][y]")->GetName(), u"Ay");  // tried: Axy, Ay, Ax, A
  EXPECT_EQ(pairs->FindSection(u"A[z]]x")->GetName(), u"A");    // "]" ends the pattern
  EXPECT_EQ(pairs->FindSection(u"A[[q]y")->GetName(), u"Ay");   // the group ends at the end
  EXPECT_EQ(pairs->FindSection(u"Ax", true)->GetName(), u"Ax");
  EXPECT_EQ(pairs->FindSection(u"a", true)->GetName(), u"A");
  EXPECT_FALSE(pairs->FindSection(u"B"));
  EXPECT_FALSE(pairs->FindSection(u""));
}

TEST(InfSections, EntriesAndIndexes) {
  const auto inf = Parse("[Version]\nClassGuid = {X}\nLayoutFile=\n[Strings]\nName=One\n");
  EXPECT_EQ(*inf->GetClassGuid(), u"{X}");
  EXPECT_FALSE(inf->GetLayoutFile());
  const Section& strings = *inf->GetSection(1);
  EXPECT_EQ(&strings.GetInf(), inf.get());
  EXPECT_EQ(strings.FindEntry(u"%NAME%"), strings.GetEntry(0));
  EXPECT_EQ(strings.FindEntry(u"name"), strings.GetEntry(0));
  EXPECT_FALSE(strings.FindEntry(u"%%"));
  EXPECT_FALSE(strings.GetEntry(1));
  EXPECT_FALSE(inf->GetSection(2));
  EXPECT_FALSE(strings.GetEntry(0)->GetValue(1));
  EXPECT_FALSE(Parse("[S]\n")->GetClassGuid());
}

class Variables final : public ExternalVariables {
 public:
  std::u16string Resolve(std::u16string_view token) override {
    return token == u"%12%" ? u"C:\\W\\system32\\drivers" : std::u16string(token);
  }
};

TEST(InfStrings, ExpandsTokens) {
  const auto inf = Parse("[Strings]\na=1\nb=%a%\n");
  Variables variables;
  EXPECT_EQ(*inf->ExpandString(u"%a%%%b", nullptr), u"1%b");
  EXPECT_EQ(*inf->ExpandString(u"%missing%", nullptr), u"%missing%");
  EXPECT_EQ(*inf->ExpandString(u"%b%", nullptr), u"%a%");  // values are not expanded again
  EXPECT_EQ(*inf->ExpandString(u"%12%\\x.sys %", &variables), u"C:\\W\\system32\\drivers\\x.sys %");
  EXPECT_EQ(*inf->ExpandString(u"no token %", nullptr), u"no token %");
  EXPECT_FALSE(inf->ExpandString(u"", nullptr));
  // Without a Strings section directory ids are still answered.
  EXPECT_EQ(*Parse("[S]\n")->ExpandString(u"%12%\\x.sys", &variables),
            u"C:\\W\\system32\\drivers\\x.sys");
}

TEST(InfStrings, CommasAndSecondSectionsAreNotSpecial) {
  // As real INFs meet them: a comma in a string cuts it, and a second [Strings] is never read.
  const auto inf = Parse("[Strings]\ndesc=\"Fast, Ethernet\"\n[Strings]\nmore=2\n");
  EXPECT_EQ(*inf->ExpandString(u"%desc%", nullptr), u"Fast");
  EXPECT_EQ(*inf->ExpandString(u"%more%", nullptr), u"%more%");
}

TEST(InfCacheTest, ParsesEachFileOnce) {
  support::Medium medium;
  const std::string text = "[Version]\nClassGuid={L}\n";
  medium.files[u"layout.inf"] = Bytes(text.begin(), text.end());
  medium.files[u"bad.inf"] = Bytes{'[', '\n'};
  const auto cache = CreateInfCache(std::shared_ptr<i_dir>(support::OpenDirectory(medium)), true);
  const Inf* first = cache->OpenInf(u"layout.inf");
  ASSERT_TRUE(first);
  EXPECT_EQ(cache->OpenInf(u"Layout.INF"), first);
  EXPECT_NE(first->GetChecksum(), 0u);
  EXPECT_EQ(*cache->GetInfName(first), u"layout.inf");
  EXPECT_FALSE(cache->OpenInf(u"missing.inf"));
  EXPECT_FALSE(cache->OpenInf(u"bad.inf"));
  EXPECT_FALSE(cache->OpenInf(u""));
  const auto other = Parse(text);
  EXPECT_FALSE(cache->GetInfName(other.get()));
  EXPECT_FALSE(CreateInfCache(nullptr, false));
}

TEST(InfCacheTest, ServesOnlyTheFilesOfItsOwnFolder) {
  // A driver INF names its layout file, and the name may try to climb out of the driver's folder.
  const std::string text = "[Version]\nClassGuid={L}\n";
  FatVolume volume(support::VolumeType::kFat16, {{"LAYOUT.INF", Bytes(text.begin(), text.end())},
                                                 {"DRV/OWN.INF", Bytes(text.begin(), text.end())}});
  // Each name refused is told.
  std::vector<std::u16string> told;
  const auto cache =
      CreateInfCache(std::shared_ptr<i_dir>(volume.root->OpenDir(u"DRV")), false,
                     [&](i_dir&, std::u16string_view name) { told.emplace_back(name); });
  EXPECT_TRUE(cache->OpenInf(u"own.inf"));
  const std::vector<std::u16string> leaving = {u"..\\layout.inf", u"\\layout.inf", u"../layout.inf",
                                               u"C:layout.inf",   u"..",           u"."};
  for (const std::u16string& name : leaving)
    EXPECT_FALSE(cache->OpenInf(name)) << Processor::String(name);
  EXPECT_EQ(told, leaving);
}

}  // namespace
}  // namespace ZazedadOzudedur
