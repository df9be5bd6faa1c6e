// What scripts read and write, and how the operations describe themselves.
#include "disks/holders/refresh.h"
#include "framework/text/markup_literal.h"
#include "imaging/image/image_list.h"
#include "operations/backup/image_texts.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "script_fixture.h"
#include "support/memory_directory.h"

namespace DaProcessor {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// A name or description as a summary quotes it: as it stands, never read as markup.
std::string Quoted(std::u16string_view text) {
  return "\"" + Processor::MarkupLiteral(String(text)).ToUtf8() + "\"";
}

class Scripts : public ScriptTest {
 protected:
  Scripts() {
    machine_.AddDisk(16 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {{"dir/f.txt", {1}}}}});
    Open();
  }

  // Reads the script, writes it, and gives the operation that reading that makes.
  template <class Operation, class Script>
  AutoRef<Operation> Reread(const std::string& xml) {
    const auto first = MakeRef<Operation>();
    EXPECT_NE(Read(Script(*first), xml), ScriptResult::kFailed);
    written_ = Write(Script(*first), "again");
    const auto second = MakeRef<Operation>();
    EXPECT_NE(Read(Script(*second), written_), ScriptResult::kFailed);
    return second;
  }

  std::string written_;
};

TEST_F(Scripts, ABackupKeepsItsSettings) {
  const auto backup = Reread<Backup, BackupScript>(R"(
      <archive><file username="ann" password="sesame">C:\dir\a.svb</file></archive>
      <source disk="1"/><source disk="1"/><source letter="C"/><quiet message="all"/>
      <options compression="Maximum" differential="ON" incremental="false" split="2 Мб" rotation="3"
               password="hunter2" description="a|b, {0}" fast_incremental="0" dont_close="TRUE">
        <filtering exclude_system="1" exclude_by_mask="1">
          <mask>*.bak</mask><mask/><mask>*.temporary</mask><mask>*.o</mask></filtering>
        <file_backuping skip_security="true"/>
        <speed_limit><disk mode="number" value="5"/><net value="50"/></speed_limit>
      </options>)");
  EXPECT_THAT(written_, AllOf(Not(HasSubstr("hunter2")), Not(HasSubstr("sesame"))));
  EXPECT_EQ(backup->GetPassword(), u"hunter2");
  EXPECT_EQ(backup->GetUserName(), u"ann");
  EXPECT_EQ(backup->GetLocationPassword(), u"sesame");
  EXPECT_EQ(backup->GetSources().size(), 2u);
  EXPECT_EQ(backup->GetMessageMode(), MessageMode::kQuiet);
  EXPECT_EQ(backup->options().rotation, 3u);
  EXPECT_FALSE(backup->options().fast_incremental);
  EXPECT_TRUE(backup->KeepsOpen() && !backup->KeepsSecurity());
  EXPECT_EQ(backup->GetStream()->GetSpeedLimit(), 5120);
  EXPECT_EQ(backup->GetNetworkSpeedValue(), 50u);
  EXPECT_EQ(backup->GetVolumeSize(), 2 * kMiB);
  EXPECT_THAT(
      backup->GetSummary().ToUtf8(),
      AllOf(HasSubstr("Создание Дифференциального Архива"), HasSubstr("(C:)"),
            HasSubstr(Quoted(u"C:\\dir\\a.svb")), HasSubstr(">Пароль<"), HasSubstr("Максимальное"),
            HasSubstr("Системные файлы, Файлы, соответствующие маске"),
            HasSubstr(Processor::MarkupLiteral(u"*.bak, *.temporary; ...").ToUtf8()),
            HasSubstr(Quoted(u"a|b, {0}")), Not(HasSubstr("Запрашивать")),
            Not(HasSubstr("choice"))));
}

TEST_F(Scripts, ASelectionOfFilesReplacesTheDisks) {
  const auto backup = Reread<Backup, BackupScript>(R"(
      <source disk="1"/>
      <files><include>C:\dir\</include><include>C:\absent</include>
             <exclude>C:\dir\f.txt</exclude></files>)");
  EXPECT_THAT(written_, AllOf(HasSubstr(R"(<include>C:\dir)"), Not(HasSubstr("absent")),
                              HasSubstr(R"(<exclude>C:\dir\f.txt<)"), Not(HasSubstr("<source"))));
  EXPECT_TRUE(backup->IsFileArchive());
  // The folder's name is shown as it stands, not read as markup.
  EXPECT_THAT(backup->GetDescription().ToUtf8(), HasSubstr(Quoted(u"C:\\dir\\")));
  EXPECT_FALSE(Query<Processor::BatchDummyInterface>(backup));
}

TEST_F(Scripts, AFileRestoreKeepsItsSettings) {
  const auto restore = Reread<DaProcessor::Restore, RestoreScript>(R"(
      <archive><file>C:\a.svb</file><pit>01234567-89AB-CDEF-0123-456789ABCDEF</pit></archive>
      <files><mask-mode>exclude</mask-mode><include>C:\a</include><include/><mask>*.o</mask></files>
      <destination username="ann" password="sesame">E:\out</destination>
      <file_restoring renew_time="on" overwrite_new="older"/>)");
  const FileRestoreOptions& options = restore->file_options();
  EXPECT_THAT(written_, AllOf(Not(HasSubstr("da_batch")), Not(HasSubstr("sesame"))));
  EXPECT_EQ(uuid_text(restore->GetSelectedPitId()), "01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ(options.include, (std::vector<String>{u"C:\\a", u""}));
  EXPECT_EQ(options.masks, std::vector<String>{u"*.o"});
  EXPECT_EQ(options.mask_mode, MaskMode::kExclude);
  EXPECT_EQ(options.destination_password, u"sesame");
  EXPECT_EQ(options.overwrite, OverwriteMode::kOlder);
  EXPECT_TRUE(options.renew_time);
  EXPECT_THAT(restore->GetDescription().ToUtf8(),
              AllOf(HasSubstr("Восстановление файлов"), HasSubstr(Quoted(u"E:\\out"))));
}

TEST_F(Scripts, LocationsThatCannotBeReachedFail) {
  for (const std::string location :
       {"<file>/tmp/a.svb</file>", "<place>0</place>", R"(<file mode="x">C:\a.svb</file>)",
        "<device>CD</device>", "<storserv>s</storserv>", R"(<ftp file="a.svb"/>)",
        "<pit>today</pit>"}) {
    const auto check = MakeRef<CheckArchive>();
    EXPECT_EQ(Read(ArchiveOperaionScript(*check), "<archive>" + location + "</archive>"),
              ScriptResult::kFailed)
        << location;
  }
}

TEST_F(Scripts, AResolverServesNetworkLocations) {
  static support::Medium server;
  static std::string account;
  server.answers = [](FileRequest& request) {
    auto* location = request.As<NetworkLocation>();
    if (location) std::tie(location->scheme, location->password) = std::pair("sftp", account);
    return location != nullptr;
  };
  set_network_location_resolver([](const NetworkLocation& location) -> std::unique_ptr<i_dir> {
    account = location.password;
    return support::OpenDirectory(server);
  });
  const auto check = Reread<CheckArchive, ArchiveOperaionScript>(
      R"(<archive><sftp hostname="h" password="sesame" file="a.svb"/></archive>)");
  set_network_location_resolver(nullptr);
  EXPECT_THAT(written_, AllOf(HasSubstr("<sftp"), Not(HasSubstr("sesame"))));
  EXPECT_EQ(account, "sesame");
  EXPECT_EQ(check->GetStream()->GetName(), u"a.svb");
}

// A disk whose table could not be read is named where no volume has a source's letter, as the one
// that may have held it; once mended and read again in the same session, it is named no more.
using MendedDisk = ScriptTest;

TEST_F(MendedDisk, IsNoLongerBlamedForALetterThatNoVolumeHas) {
  machine_.AddDisk(16 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {}}});
  support::TestMachine::Device& second =
      machine_.AddDisk(16 * kMiB, {{{2048, 16384, 0x01}, VolumeType::kFat12, {}}});
  second.FailSectors(platform::memory::Transfers::kReads, 0);
  Open();
  const std::string script = R"(<archive><file>C:\a.svb</file></archive><source letter="E"/>)";
  EXPECT_EQ(BackUp(script), BatchResult::kFailed);
  EXPECT_THAT(log(), HasSubstr("диск 2 прочитать не удалось (сектор 0)"));

  second.Repair();
  machine_.Disk(1).RegisterBriskRange(0, 1);
  disks::RefreshAllComputers();
  log().clear();
  EXPECT_EQ(BackUp(script), BatchResult::kFailed);
  EXPECT_THAT(log(), AllOf(HasSubstr("Невозможно найти раздел с буквой E."),
                           Not(HasSubstr("прочитать не удалось"))));
}

TEST_F(Scripts, ACheckDescribesItsArchive) {
  const std::string archive = R"(<archive><file>C:\a.svb</file></archive>)";
  ASSERT_EQ(BackUp(archive + R"(<source letter="C"/><options description="&lt;Копия&gt;"/>)"),
            BatchResult::kSucceeded);
  const auto check = Reread<CheckArchive, ArchiveOperaionScript>(archive);
  EXPECT_THAT(
      check->GetDescription().ToUtf8(),
      AllOf(HasSubstr(Quoted(u"C:\\a.svb")), HasSubstr("Образ диска"), HasSubstr("Архив создан"),
            HasSubstr(Quoted(u"<Копия>")), Not(HasSubstr("Число"))));
}

TEST(ImageDescription, IsReadInBothForms) {
  using namespace std::string_literals;
  EXPECT_EQ(DecodeImageDescription("\xFF\xFE\x14\x04\x30\x04\0\0x"s), u"Да");
  EXPECT_EQ(DecodeImageDescription("\xB1\xB2\0x"s), u"ab");
}

// A description fits while its encoding fills the comment's record at most, as the image's
// builder then takes it; a repeated letter takes one byte each.
TEST(ImageDescription, FitsAsLongAsTheImageTakesIt) {
  for (const size_t letters : {size_t{0x7FFF}, size_t{0x8000}}) {
    const String description(std::u16string(letters, u'a'));
    const std::optional<std::string> encoded = EncodeImageDescription(description);
    ASSERT_TRUE(encoded);
    const bool taken = [&] {
      try {
        resizer::NormalizeComment(*encoded);
        return true;
      } catch (...) {
        return false;
      }
    }();
    EXPECT_EQ(taken, letters <= 0x7FFF) << letters;
    EXPECT_EQ(ImageDescriptionFits(description), taken) << letters;
  }
}

// Every name that the scripts read, or take and leave, in each place where it may stand, keeps to
// the vocabulary of its root; the refusals are the launcher's tests.
TEST(ScriptVocabularies, TakeEveryNameThatTheScriptsKnow) {
  const std::pair<Processor::Vocabulary, const char*> kScripts[] = {
      {BackupScript::Vocabulary(), R"(<backup>
          <archive><password>p</password><pit>id</pit>
            <file username="u" password="p">C:\a.svb</file></archive>
          <source letter="C" disk="1" strid="s" place="0"/><source disk="2"/>
          <files><include username="u" password="p">C:\a</include><exclude username="u"
            password="p">C:\a\b</exclude><include>C:\c</include></files><files/>
          <options incremental="1" differential="0" fast_incremental="1" rotation="1"
              backup_corvane_svc="1" incremental_allow="1" compression="high" split="1 Мб"
              password="p" description="d" overwrite_tape_allow="1" silent_media_allow="1"
              dont_close="1">
            <filtering exclude_hidden="1" exclude_system="1" exclude_by_mask="1">
              <mask>a</mask><mask>b</mask></filtering>
            <file_backuping skip_security="1" ignore_encryption="1"/>
            <speed_limit><net mode="percent" value="1"/><disk mode="number" value="2"/></speed_limit>
          </options>
          <batch before_snapshot="a" after_snapshot="b"/><quiet message="all"/></backup>)"},
      {BackupScript::Vocabulary(), R"(<backup>
          <target file="C:\a.svb" cdrw="d" place="0" username="u" password="p"/>
          <filtering><mask>a</mask></filtering><file_backuping/><speed_limit/></backup>)"},
      {BackupScript::Vocabulary(),
       R"(<backup><archive><place username="u" password="p">0</place></archive></backup>)"},
      {ArchiveOperaionScript::Vocabulary(),
       R"(<check><archive><device>cd</device></archive><quiet message="all"/></check>)"},
      {ArchiveOperaionScript::Vocabulary(),
       R"(<check><archive><storserv username="u" password="p">s</storserv></archive></check>)"},
      {ArchiveOperaionScript::Vocabulary(),
       R"(<check><archive><ftp hostname="h" hostkey="k" username="u" password="p" file="f"/>
          </archive></check>)"},
      {ArchiveOperaionScript::Vocabulary(),
       R"(<check><archive><sftp hostname="h" file="f"/></archive></check>)"},
      {RestoreScript::Vocabulary(), R"(<restore>
          <archive><file>C:\a.svb</file></archive><da_batch><raw_batch>j</raw_batch></da_batch>
          <files><include>a</include><include>b</include><exclude>c</exclude><exclude>d</exclude>
            <mask>*.a</mask><mask>*.b</mask><mask-mode>ignore</mask-mode></files>
          <destination username="u" password="p">E:\</destination>
          <file_restoring skip_security="1" renew_time="1" overwrite_new="never"/>
          <options dont_close="1"/><quiet message="all"/></restore>)"},
  };
  for (const auto& [vocabulary, script] : kScripts) {
    std::unique_ptr<CvXMLParser::tag> root;
    ASSERT_TRUE(load_xml_document(root, *NewMemoryFile(TextBytes(script)))) << script;
    EXPECT_EQ(Processor::CheckVocabulary(*root, vocabulary), ScriptResult::kPassed) << script;
  }
}

}  // namespace
}  // namespace DaProcessor
