#include "script_fixture.h"

#include "disks/bridge/storage_model.h"
#include "disks/holders/holder.h"
#include "disks/holders/stddisk.h"
#include "framework/text/trace_dispatcher.h"
#include "operations/model/factories.h"
#include "operations/model/selection.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"

namespace {

std::string traced;

void Record(int, int, int, const String& text) { traced += text.ToUtf8() + '\n'; }

}  // namespace

MessageFlags FakeMessenger::Ask(const Processor::MessageRequest& request) {
  requests.push_back(request);
  askers.push_back(std::this_thread::get_id());
  if (answers.empty()) return MessageFlags::kCancel;
  const MessageFlags answer = answers.front();
  answers.pop_front();
  return answer;
}

ScriptTest::ScriptTest() {
  traced.clear();
  Processor::trace_register_sink(Record);
  // As the program starts.
  disks::InstallStorageModel({});
  da_api_init();
}

ScriptTest::~ScriptTest() {
  if (HasFailure()) std::cerr << traced;
  da_api_close();
  disks::RemoveStorageModel();
  Processor::trace_unregister_sink(Record);
}

std::string& ScriptTest::log() { return traced; }

void ScriptTest::Open() {
  da_api_open(DaOpen::kNoLocalComputer | DaOpen::kEasyVolumes | DaOpen::kShowEasyVolumes);
  da_api_set(DaId::open_local);
  ASSERT_EQ(da_api_error(), DaError::kNone);
}

void ScriptTest::Close() {
  da_api_close();
  ASSERT_FALSE(machine_.Close());
}

ScriptResult ScriptTest::Read(Processor::Script&& script, const std::string& xml) {
  const std::string document = "<script>" + xml + "</script>";
  std::unique_ptr<CvXMLParser::tag> root;
  if (!load_xml_document(root, *NewMemoryFile(Bytes(document.begin(), document.end())))) {
    throw std::invalid_argument(xml);
  }
  return script.Process(*root);
}

std::string ScriptTest::Write(Processor::Script&& script, const std::string& root_name) {
  CvXMLParser::tag root(root_name);
  if (!Processor::XMLScript(&script).UnparseInto(root)) return {};
  const auto file = NewMemoryFile();
  EXPECT_TRUE(save_xml_document(&root, *file, XmlSaveFlags::kNoDeclaration));
  file->Rewind();
  return std::string(BytesAsText(stream_read_rest(*file)));
}

BatchResult ScriptTest::Run(Processor::Operation& operation, Processor::Progress* progress) {
  if (!operation.Execute(progress)) {
    return operation.IsCancelled() ? BatchResult::kCancelled : BatchResult::kFailed;
  }
  const BatchResult result = operation.GetResult(progress);
  operation.Finish();
  return result;
}

template <class Operation, class Script>
BatchResult ScriptTest::RunScript(const std::string& xml) {
  const auto operation = MakeRef<Operation>(messenger_);
  if (Read(Script(*operation), xml) == ScriptResult::kFailed) return BatchResult::kFailed;
  return Run(*operation);
}

BatchResult ScriptTest::BackUp(const std::string& xml) {
  return RunScript<Stelvarin::Backup, Stelvarin::BackupScript>(xml);
}

BatchResult ScriptTest::Check(const std::string& xml) {
  const auto check = MakeRef<Stelvarin::CheckArchive>(messenger_);
  if (Read(Stelvarin::CheckScript(*check), xml) == ScriptResult::kFailed)
    return BatchResult::kFailed;
  // As the script's program runs it: an archive of the Keepvault left shut fails the check.
  check->RequireEveryArchive(true);
  return Run(*check);
}

BatchResult ScriptTest::Restore(const std::string& xml) {
  return RunScript<Stelvarin::Restore, Stelvarin::RestoreScript>(xml);
}

std::string ScriptTest::PlanRestore(const std::string& archive,
                                    const std::function<void(uint32_t)>& plan) {
  const auto restore = MakeRef<Stelvarin::Restore>();
  Read(Stelvarin::RestoreScript(*restore), archive);
  if (restore->OpenForRead() != DaProcessor::OpenResult::kDone) return archive;
  DaProcessor::CreateArchiveObject(restore->GetComputer(), restore->GetPitNumber())->Select();
  da_api_set(DaId::cur_disk, 0);
  da_api_set(DaId::disk_next);
  {
    const DaProcessor::Recording recording;
    plan(da_api_get(DaId::cur_disk));
  }
  EXPECT_TRUE(restore->SaveState());
  return Write(Stelvarin::RestoreScript(*restore), "restore");
}

std::string ScriptTest::PlanDiskRestore(const std::string& archive, size_t drive) {
  return PlanRestore(archive, [&](uint32_t source) {
    da_api_set(DaId::cur_disk, machine_.Disk(drive).GetOrdinal());
    da_api_set(DaId::copy_disk, source);
  });
}

std::string ScriptTest::PlanPartitionRestore(const std::string& archive, size_t drive,
                                             uint32_t number) {
  return PlanRestore(archive, [&](uint32_t) {
    da_api_set(DaId::holder, 0);
    while (DaProcessor::NextHolder(DaId::next_disk) && !da_api_get(DaId::is_partition)) continue;
    da_api_set(DaId::copy);
    da_api_set(DaId::target, machine_.Partition(drive, number).Id());
    da_api_set(DaId::flush);
  });
}

std::vector<ScriptTest::Point> ScriptTest::ListPoints(const std::string& archive) {
  const auto check = MakeRef<Stelvarin::CheckArchive>();
  Read(Stelvarin::CheckScript(*check), archive);
  std::vector<Point> points;
  for (const auto it = check->CreatePitsIterator(); it->IsValid(); it->Next()) {
    const AutoRef<DaProcessor::ArchivePit> pit = it->GetCurrentItem();
    points.push_back({uuid_text(pit->GetId()), pit->GetType(), pit->GetDescription()});
  }
  return points;
}
