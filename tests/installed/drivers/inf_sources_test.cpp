#include <gmock/gmock.h>

#include "installed/drivers/driver_sources.h"
#include "installed/drivers/inf.h"
#include "runtime/base/memory_file.h"
#include "support/memory_directory.h"

namespace {

using namespace ZazedadOzudedur;
using Processor::String;

std::unique_ptr<Inf> Parse(std::string_view text) {
  const auto file =
      NewMemoryFile(ConstByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return ParseInf(*file, nullptr, 0);
}

struct Listed {
  std::string name, sub, path, platform, description;
  uint64_t size;
  bool operator==(const Listed&) const = default;
  friend void PrintTo(const Listed& l, std::ostream* os) {
    *os << "{" << l.name << "|" << l.sub << "|" << l.path << "|" << l.platform << "|"
        << l.description << "|" << l.size << "}";
  }
};

std::vector<Listed> List(const DriverSources& sources) {
  std::vector<Listed> out;
  for (size_t i = 0; i < sources.GetCount(); ++i) {
    const SourceFileRecord& r = *sources.GetSource(i);
    out.push_back({r.file_name.ToUtf8(), r.sub_folder.ToUtf8(), r.disk_path.ToUtf8(),
                   r.platform.ToUtf8(), r.disk_description.ToUtf8(), SourceFileSize(r)});
  }
  return out;
}

class InfSources : public testing::Test {
 protected:
  std::unique_ptr<DriverSources> Make(std::string_view text, std::u16string_view inf_name,
                                      std::u16string_view section = u"Install") {
    inf_ = Parse(text);
    EXPECT_NE(inf_, nullptr);
    return CreateDriverSources(*folder_, nullptr, *inf_->FindSection(section), inf_name);
  }

  support::Medium medium_{{{u"driver.inf", Bytes(100)}, {u"driver.cat", Bytes(7)}}};
  std::unique_ptr<rio_dir> folder_ = support::OpenDirectory(medium_);
  std::unique_ptr<Inf> inf_;
};

TEST_F(InfSources, ListsTheInfItsCatalogAndEachCopiedFileOnItsDisks) {
  const auto sources = Make(R"([Version]
Signature="$Windows NT$"
[Strings]
disk="Disk One"
[Install]
CopyFiles = Files, @single.sys
[Files]
target.sys, source.sys
plain.dll
[SourceDisksNames]
1 = %disk%, tag.txt, , "\disk1\"
[SourceDisksNames.x86]
1 = "X86 Disk", , , .
[SourceDisksFiles]
source.sys = 1, \sub\, 12345
plain.dll = 1, ., size
[SourceDisksFiles.x86]
source.sys = 1, sub
)",
                            u"driver.inf");
  EXPECT_THAT(List(*sources),
              testing::ElementsAre(Listed{"driver.inf", "", "", "", "", 100},
                                   Listed{"driver.cat", "", "", "", "", 7},
                                   Listed{"source.sys", "sub", "disk1", "", "Disk One", 12345},
                                   // The decorated list repeats this record, and adds nothing.
                                   Listed{"source.sys", "sub", "", "x86", "X86 Disk", 12345},
                                   Listed{"plain.dll", "", "disk1", "", "Disk One", 0},
                                   Listed{"plain.dll", "", "", "x86", "X86 Disk", 0},
                                   Listed{"single.sys", "", "", "", "", 0}));
}

TEST_F(InfSources, CatalogNamesAndMissingCatalogs) {
  const struct {
    const char* version;
    std::u16string_view inf;
    bool catalog_listed;
  } cases[] = {
      {"", u"driver.inf", true},                        // driver.cat by the INF's name
      {"CatalogFile=other.cat", u"driver.inf", false},  // named, but not in the folder
      {"", u"nodot", false},
  };
  for (const auto& test : cases) {
    const auto sources =
        Make(std::string("[Version]\n") + test.version + "\n[Install]\n", test.inf);
    const bool listed =
        sources->GetCount() > 1 && sources->GetSource(1)->file_name == String(u"driver.cat");
    EXPECT_EQ(listed, test.catalog_listed) << test.version;
  }
}

TEST_F(InfSources, PathsThatLeaveTheDriverFolderAreRefused) {
  const auto sources = Make(R"([Install]
CopyFiles = @a.sys, @..\b.sys
[SourceDisksNames]
1 = "d", , , ..\..\windows
2 = "e"
[SourceDisksFiles]
a.sys = 2, ..\system32
)",
                            u"");
  // a.sys keeps only its name, and b.sys is not listed at all.
  EXPECT_THAT(List(*sources), testing::ElementsAre(Listed{"a.sys", "", "", "", "", 0}));
}

TEST_F(InfSources, AMissingFileListFailsUnlessTheSectionIncludesOthers) {
  try {
    Make("[Install]\nCopyFiles = Missing\n", u"");
    ADD_FAILURE() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x1D019Au);
  }
  EXPECT_EQ(Make("[Install]\nInclude = machine.inf\nCopyFiles = Missing\n", u"")->GetCount(), 0u);
  std::u16string reason;
  inf_ = Parse("[Install]\nCopyFiles = Missing\n");
  EXPECT_EQ(CreateDriverSources(*folder_, nullptr, *inf_->FindSection(u"Install"), &reason),
            nullptr);
  EXPECT_FALSE(reason.empty());
}

TEST_F(InfSources, MergeAndCloneKeepRecordsApartByPlatform) {
  const auto one = Make("[Install]\nCopyFiles=@a.sys\n", u"");
  const std::unique_ptr<Inf> first = std::move(inf_);  // its sections stay in use
  const auto two = Make("[Install]\nCopyFiles=@a.sys,@b.sys\n", u"");
  one->Merge(*two);
  EXPECT_EQ(one->GetCount(), 2u);
  EXPECT_EQ(one->Clone()->GetCount(), 2u);
}

}  // namespace
