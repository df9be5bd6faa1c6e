#include <gmock/gmock.h>

#include <numeric>
#include <random>

#include "files/layer/process_root.h"
#include "installed/registry/hive_names.h"
#include "installed/registry/raw_reg_key.h"
#include "installed/registry/windows_registry.h"
#include "support/errors.h"
#include "support/hives/hives.h"

namespace {

using namespace support;
using hive::HiveFile;
using hive::KeyRecord;
using hive::ListKind;
using Processor::String;
using testing::ElementsAre;
using testing::HasSubstr;

class Hive : public testing::Test {
 protected:
  std::unique_ptr<rio_dir> Folder() {
    return process_root_dir()->OpenDir(scratch_.path().u16string());
  }
  std::optional<file_reg> Open(bool read_only = false) {
    return file_reg::Create(*Folder(), u"hive", read_only);
  }
  std::unique_ptr<HiveFile> OpenCells() {
    return HiveFile::Open(Folder()->OpenFileReadWrite(u"hive", false));
  }

  // Rebuilds the root's subkey list as an index over two lists without hashes, as large keys have.
  void SplitRootList() {
    const auto cells = OpenCells();
    auto root = cells->Read<KeyRecord>(cells->root_key());
    const uint16_t half = root.subkey_count / 2;
    ByteWriter index;
    index.Write(hive::ListHeader{uint16_t(ListKind::kIndex), 2});
    for (const int first : {0, int{half}}) {
      ByteWriter list;
      list.Write(hive::ListHeader{uint16_t(ListKind::kPlain), half});
      for (int i = first; i < first + half; ++i) {
        list.Write(cells->Read<le32>(root.subkey_list, 4 + 8 * i));
      }
      index.Write<le32>(cells->AllocateCell(list.bytes()));
    }
    root.subkey_list = cells->AllocateCell(index.bytes());
    cells->Write(cells->root_key(), 0, BytesOf(root));
    cells->Commit();
  }

  ScratchDir scratch_;
  Path file_ = scratch_ / "hive";
};

std::vector<std::string> SubkeyNames(const file_reg& key) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < key.GetSubkeyCount(); ++i) {
    names.push_back(String(key.GetSubkeyName(i)).ToUtf8());
  }
  return names;
}

TEST_F(Hive, ReadsWhatAnotherWriterMadeAndChangesNothing) {
  MakeHive(file_,
           "add Служба\nadd Zone\ncd Служба\nsetval 3\nText\nstring:hello\nЧисло\ndword:7\n"
           "@\nhex:3:01,02,03,04,05");
  // Space that the file has beyond its bins is no reason to write.
  Bytes before = ReadFile(file_);
  before.resize(before.size() + hive::kPageSize, 0xEE);
  WriteFile(file_, before);
  auto root = Open();
  EXPECT_THAT(SubkeyNames(*root), ElementsAre("Zone", "Служба"));
  EXPECT_FALSE(root->OpenKey(u""));
  EXPECT_FALSE(root->OpenKey(u"Missing\\Zone"));
  const auto key = root->CreateKey(u"СЛУЖБА\\");
  EXPECT_EQ(key->GetString(u"TEXT", u""), u"hello");
  EXPECT_EQ(key->GetDword(u"число", 0), 7u);
  EXPECT_EQ(key->GetDword(u"Text", 9), 9u);
  EXPECT_EQ(key->QueryValue(u""), (RegData{RegType::kBinary, {1, 2, 3, 4, 5}}));
  EXPECT_TRUE(Succeeded(root->Close()));
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(Hive, EditsOfSeveralRunsSatisfyAnotherReader) {
  for (const uint32_t version : {3, 5}) {
    MakeHive(file_, "add Old\ncd Old\nsetval 2\nPath\nstring:short\nGone\ndword:1", version);
    std::vector<int> numbers(300);
    std::iota(numbers.begin(), numbers.end(), 100);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(version));
    for (size_t first = 0; first < numbers.size(); first += 100) {
      auto root = Open();
      for (const int number : std::span(numbers).subspan(first, 100)) {
        auto key = root->CreateKey(String::FromUtf8("Many\\kя" + std::to_string(number)).View());
        ASSERT_TRUE(key && key->SetDword(u"n", number));
      }
    }

    auto root = Open();
    auto old = root->OpenKey(u"Old");
    EXPECT_TRUE(old->SetValue(u"path", RegData::Text(RegType::kExpandString, u"%a longer text%")));
    EXPECT_TRUE(old->SetString(u"Big", std::u16string(5000, u'x')));
    EXPECT_TRUE(old->DeleteValue(u"Gone"));
    EXPECT_FALSE(root->DeleteKey(u"Many"));
    EXPECT_TRUE(root->OpenKey(u"Many")->DeleteKey(u"KЯ100"));
    const auto names = SubkeyNames(*root->OpenKey(u"Many"));
    EXPECT_TRUE(std::ranges::is_sorted(names));
    EXPECT_TRUE(Succeeded(root->Close()));

    EXPECT_EQ(std::ranges::count(QueryHive(file_, "cd Many\nls"), '\n'), 299);
    EXPECT_EQ(QueryHive(file_, "cd Many\\kя250\nlsval n"), "250\n");
    EXPECT_EQ(QueryHive(file_, "cd Old\nlsval"),
              "\"Path\"=str(2):\"%a longer text%\"\n\"Big\"=\"" + std::string(5000, 'x') + "\"\n");
  }
}

TEST_F(Hive, SmallEditsShareOneBin) {
  MakeHive(file_);
  Bytes bytes = ReadFile(file_);
  bytes.resize(bytes.size() + 2 * hive::kPageSize, 0xEE);
  WriteFile(file_, bytes);
  for (const char16_t* name : {u"A", u"B", u"C"}) Open()->CreateKey(name);
  EXPECT_EQ(QueryHive(file_, "ls"), "A\nB\nC\n");
  EXPECT_EQ(file_size(file_), 3 * hive::kPageSize);
}

TEST_F(Hive, KeepsAnIndexOfListsInOrder) {
  MakeHive(file_, "add b\nadd d\nadd f\nadd h");
  SplitRootList();
  auto root = Open();
  for (const char16_t* name : {u"E", u"z", u"A", u"g"}) EXPECT_TRUE(root->CreateKey(name));
  EXPECT_THAT(SubkeyNames(*root), ElementsAre("A", "b", "d", "E", "f", "g", "h", "z"));
  for (const char16_t* name : {u"a", u"b", u"d", u"g"}) EXPECT_TRUE(root->DeleteKey(name));
  EXPECT_TRUE(Succeeded(root->Close()));
  EXPECT_EQ(QueryHive(file_, "ls"), "E\nf\nh\nz\n");
}

TEST_F(Hive, FindsKeysWhoseHashesAnotherWriterGotWrong) {
  MakeHive(file_, "add Alpha\nadd Zone");
  {
    const auto cells = OpenCells();
    const auto root = cells->Read<KeyRecord>(cells->root_key());
    ASSERT_EQ(cells->Read<hive::ListHeader>(root.subkey_list).kind, uint16_t(ListKind::kHashed));
    // Each entry gets the other's hash.
    const auto first = cells->Read<le32>(root.subkey_list, 8);
    const auto second = cells->Read<le32>(root.subkey_list, 16);
    cells->Write(root.subkey_list, 8, BytesOf(second));
    cells->Write(root.subkey_list, 16, BytesOf(first));
    cells->Commit();
  }
  auto root = Open();
  for (const auto& [asked, name] : {std::pair(u"ZONE", u"Zone"), std::pair(u"alpha", u"Alpha")}) {
    const auto key = root->OpenKey(asked);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->GetName(), name);
  }
  EXPECT_FALSE(root->OpenKey(u"Beta"));
  EXPECT_THAT(SubkeyNames(*root), ElementsAre("Alpha", "Zone"));
}

TEST_F(Hive, RefusesAFileThatIsNotAWholeCleanHive) {
  const std::function<void(hive::HiveBaseBlock&)> faults[] = {
      [](auto& base) { base.minor_version = 6; },
      [](auto& base) { base.file_format = 2; },
      [](auto& base) { ++base.primary_sequence; },
      [](auto& base) { base.bins_size += hive::kPageSize; },
  };
  for (const auto& fault : faults) {
    MakeHive(file_);
    Bytes bytes = ReadFile(file_);
    auto& base = RecordAt<hive::HiveBaseBlock>(bytes);
    fault(base);
    base.checksum = HiveFile::Checksum(base);
    WriteFile(file_, bytes);
    EXPECT_FALSE(Open());
    EXPECT_EQ(ReadFile(file_), bytes);
  }
}

TEST_F(Hive, DamageFailsTheCloseAndLeavesTheFile) {
  MakeHive(file_, "add Sound\nadd Broken\ncd Broken\nadd Child");
  Bytes bytes = ReadFile(file_);
  const size_t record = BytesAsText(bytes).find("Broken") - sizeof(KeyRecord);
  RecordAt<KeyRecord>(bytes, record).subkey_list = 0x7FFFFFF0;
  WriteFile(file_, bytes);

  auto root = Open();
  EXPECT_TRUE(root->OpenKey(u"Sound")->SetDword(u"n", 1));
  EXPECT_FALSE(root->CreateKey(u"Broken\\Another"));
  EXPECT_TRUE(FailedWith(root->Close(), FileError::kDamaged));
  EXPECT_EQ(ReadFile(file_), bytes);
}

TEST_F(Hive, AReadOnlyHiveIsNeverWritten) {
  MakeHive(file_, "setval 1\nn\ndword:1");
  const Bytes before = ReadFile(file_);
  EXPECT_TRUE(Open(true)->SetDword(u"n", 2));
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(Hive, RawKeysCarryTaggedValues) {
  using Fdisk::NamedVars::Var;
  MakeHive(file_, "add A\ncd A\nsetval 2\ns\nstring:text\ne\nexpandstring:x");
  const auto root = RawRegKey::Open(*Folder(), u"hive", false);
  const auto subkeys = root->GetSubkeys();
  const auto key = subkeys->GetKey();
  EXPECT_TRUE(root->CreateSubkey(u"B\\C"));
  subkeys->Prev();
  EXPECT_FALSE(subkeys->IsValid());

  EXPECT_EQ(key->GetValues()->GetValue()->Get().Get<std::u16string>(), u"text");
  EXPECT_EQ(key->GetValue(u"e")->Get().GetName(), "BNR");
  EXPECT_EQ(key->GetValue(u"missing")->Get().GetName(), "");
  EXPECT_FALSE(key->GetValue(u"q")->Set(Var("ESZ", 1)));
  EXPECT_TRUE(key->GetValue(u"q")->Set(Var("QW", uint64_t{1} << 40)));
  EXPECT_TRUE(Succeeded(root->Close()));
  EXPECT_EQ(QueryHive(file_, "cd A\nlsval q"), "1099511627776\n");
}

TEST_F(Hive, AnOfflineWindowsIsEditedInItsCurrentControlSet) {
  create_directories(scratch_ / "WINNT/System32/config");
  const Path system = scratch_ / "WINNT/System32/config/system";
  MakeHive(system,
           "add Select\nadd ControlSet012\ncd Select\nsetval 1\nCurrent\ndword:12\n"
           "cd \\ControlSet012\nadd Services\ncd Services\nadd Old\ncd Old\nadd A\ncd A\nadd B");
  const auto registry = WindowsRegistry::Create(Folder()->OpenDir(u"WINNT"));
  EXPECT_FALSE(registry->OpenEnum());
  EXPECT_FALSE(registry->GetSystemRoot());
  EXPECT_TRUE(registry->OpenCurrentControlSet()
                  ->CreateKey(u"Control\\Session Manager\\SFC")
                  ->SetString(u"ProgramFilesDir", u"D:\\Programs", false));
  EXPECT_EQ(registry->GetSystemRoot(), u"D:\\WINNT");

  const auto driver = registry->OpenServices()->CreateKey(u"disk");
  const String groups[] = {u"a", u"", u"b"};
  EXPECT_TRUE(driver->SetMultiString(u"Groups", groups));
  EXPECT_TRUE(driver->SetString(u"Image", u"%root%", true));
  EXPECT_EQ(driver->FindValue(u"IMAGE")->type, RegistryKey::ValueType::kExpandString);
  EXPECT_TRUE(registry->OpenSystem()->DeleteTree(u"ControlSet012\\Services\\Old"));
  EXPECT_FALSE(registry->OpenServices()->DeleteTree(u"Old"));
  EXPECT_TRUE(Succeeded(registry->Close()));

  EXPECT_EQ(QueryHive(system, "cd ControlSet012\\Services\nls"), "disk\n");
  EXPECT_THAT(QueryHive(system, "cd ControlSet012\\Services\\disk\nlsval"),
              HasSubstr("\"Groups\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"));
}

}  // namespace
