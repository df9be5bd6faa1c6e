/*
 * Sets up the engine over simulated disks for one test and runs backup and check operations on
 * them with no user present. A script is put together from small XML helpers, parsed into a tag
 * tree, handed to a Backup object and executed, and a single bool tells whether it succeeded. The
 * constructor and destructor mirror each other, so the storage model and the engine session
 * surround all the work.
 */
#include "archive_machine.h"

#include <gmock/gmock.h>

#include "disks/bridge/storage_model.h"
#include "engine/core/da_api.h"
#include "gui/base/string.h"
#include "operations/backup/backup_script.h"
#include "operations/backup/product.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "support/command.h"

namespace wizards_test {
namespace {

// Answers every question with Cancel.
class Refusing : public Processor::Implements<Processor::Messenger> {
 public:
  Processor::MessageFlags Ask(const Processor::MessageRequest&) override {
    return Processor::MessageFlags::kCancel;
  }
  void Close(uint32_t) override {}
  void CloseAll() override {}
};

// Inserts `content` unescaped, so one call's result can be the content of another, as in
// FilesSource. Plain text with an ampersand or a less-than sign has to be escaped by the caller.
std::string Element(const std::string& name, const std::string& content) {
  return '<' + name + '>' + content + "</" + name + '>';
}

}  // namespace

ArchiveMachine::ArchiveMachine(const support::FileTree& tree,
                               const std::vector<support::PartitionContent>& second_disk,
                               uint64_t second_size) {
  disks::InstallStorageModel({});
  da_api_init();
  machine.AddDisk(64 * kMiB,
                  {{kDataVolume, support::VolumeType::kFat16, tree},
                   {kKeepvault, support::VolumeType::kFat16, {}, {"-s", "1", "-n", "CORVANE KV"}}});
  // Without partitions `second` stays null and `second_size` has no effect.
  if (!second_disk.empty()) second = &machine.AddDisk(second_size, second_disk);
  da_api_open(DaOpen::kNoLocalComputer | DaOpen::kEasyVolumes | DaOpen::kShowEasyVolumes);
  da_api_set(DaId::open_local);
  EXPECT_EQ(da_api_error(), DaError::kNone);
}

ArchiveMachine::~ArchiveMachine() {
  // The session closes while the disks still exist: `machine` is a member and is destroyed only
  // after this body.
  da_api_close();
  disks::RemoveStorageModel();
}

bool ArchiveMachine::BackUp(const std::string& xml) {
  const std::string document = "<script>" + xml + "</script>";
  std::unique_ptr<CvXMLParser::tag> root;
  if (!load_xml_document(root, *NewMemoryFile(Bytes(document.begin(), document.end())))) {
    return false;
  }
  const auto backup = Processor::MakeRef<Stelvarin::Backup>(Processor::MakeRef<Refusing>());
  if (Stelvarin::BackupScript(*backup).Process(*root) == Processor::ScriptResult::kFailed) {
    return false;
  }
  if (!backup->Execute(nullptr)) return false;
  const Processor::BatchResult result = backup->GetResult(nullptr);
  backup->Finish();
  return result == Processor::BatchResult::kSucceeded;
}

bool ChecksArchive(std::u16string_view path, const std::string& password) {
  const auto check = Processor::MakeRef<Stelvarin::CheckArchive>(Processor::MakeRef<Refusing>());
  if (!check->SetFileLocation(Processor::String(path))) return false;
  check->SetPassword(Processor::String(UiString::fromUtf8(password).view()));
  if (!check->Execute(nullptr)) return false;
  const Processor::BatchResult result = check->GetResult(nullptr);
  check->Finish();
  return result == Processor::BatchResult::kSucceeded;
}

std::string ArchiveMachine::DiskHash(size_t drive) const {
  // sha256sum prints 64 hex digits and then the file name; the cut keeps the digest alone. Empty
  // output gives an empty string.
  return support::OutputOf({"sha256sum", machine.Image(drive)}).substr(0, 64);
}

std::string Vault(const std::string& more) { return Element("archive", "<place>0</place>" + more); }

std::string FileArchive(const std::string& path, const std::string& more) {
  return Element("archive", Element("file", path) + more);
}

std::string FilesSource(const std::string& folder) {
  return Element("files", Element("include", folder));
}

}  // namespace wizards_test
