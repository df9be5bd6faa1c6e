/*
 * Checks a brisk restore from two sides: its XML form and its run. The first test fills an
 * operation through a script from a parsed tag, then writes the same script into an empty tag, so
 * values must survive both directions. The second runs an operation directly and compares its
 * result with the trace codes that a registered sink gathers in a shared vector.
 */
#include "operations/backup/brisk_restore.h"

#include <gmock/gmock.h>

#include <vector>

#include "framework/script/xml_script.h"
#include "framework/text/trace_dispatcher.h"
#include "runtime/base/memory_file.h"
#include "runtime/xml/document.h"
#include "texts/backup.h"

namespace {

using Processor::BatchResult;
using Processor::ScriptResult;
using Processor::String;
using testing::ElementsAre;

std::vector<int> codes;
void Record(int, int category, int code, const String&) {
  // Codes of other categories are dropped, so the exact match on the list sees category 100 alone.
  if (category == 100) codes.push_back(code);
}

std::unique_ptr<CvXMLParser::tag> Parse(const std::string& text) {
  std::unique_ptr<CvXMLParser::tag> root;
  // An ASSERT cannot stand in a function that returns a value, so a failed load is recorded and
  // the caller still gets the pointer, perhaps null.
  EXPECT_TRUE(load_xml_document(root, *NewMemoryFile(Bytes(text.begin(), text.end()))));
  return root;
}

TEST(BriskRestore, ItsScriptReadsAndWritesTheArchiveThePointAndTheVolumes) {
  const auto operation = Stelvarin::CreateBriskRestoreOperation(nullptr);
  Stelvarin::BriskRestoreScript script(*operation);
  const auto element = Parse(
      "<brisk file=\"\\archive.svb\" index=\"2\"><volume>3</volume> <volume> 5 </volume></brisk>");
  ASSERT_TRUE(element);
  EXPECT_EQ(script.Process(*element), ScriptResult::kPassed);
  EXPECT_EQ(operation->GetArchivePath().ToUtf8(), "\\archive.svb");
  EXPECT_EQ(operation->GetPitNumber(), 2);
  std::vector<uint32_t> indexes;
  operation->GetArchiveIndexes(indexes);
  // The spaces around 5 and between the tags must not matter, and the order of the elements is
  // kept.
  EXPECT_THAT(indexes, ElementsAre(3u, 5u));

  CvXMLParser::tag written("brisk");
  EXPECT_TRUE(Processor::XMLScript(&script).UnparseInto(written));
  EXPECT_EQ(written.GetNarrowAttribute("file"), "\\archive.svb");
  EXPECT_EQ(written.GetNarrowAttribute("index"), "2");
  std::vector<std::string> volumes;
  for (const auto& child : written.children()) {
    EXPECT_EQ(child.name(), "volume");
    volumes.push_back(String(child.text(0)).ToUtf8());
  }
  EXPECT_THAT(volumes, ElementsAre("3", "5"));

  // What is no number stops the reading.
  EXPECT_EQ(script.Process(*Parse("<brisk index=\"два\"/>")), ScriptResult::kFailed);
  EXPECT_EQ(script.Process(*Parse("<brisk><volume>x</volume></brisk>")), ScriptResult::kFailed);
}

TEST(BriskRestore, AlwaysReportsThatTheActivationFailedAndIgnoresACancel) {
  codes.clear();
  Processor::trace_register_sink(Record);
  const auto operation = Processor::MakeRef<DaProcessor::BriskRestoreOperationImpl>();
  operation->Cancel();
  // The qualified name bypasses virtual dispatch, so this asks the base class's own version.
  EXPECT_FALSE(operation->Stelvarin::BriskRestoreOperation::IsCancelled());
  EXPECT_EQ(operation->GetResult(nullptr), BatchResult::kFailed);
  Processor::trace_unregister_sink(Record);
  EXPECT_THAT(codes, ElementsAre(0x89, 0x8B));
  EXPECT_EQ(operation->GetDescription().ToUtf8(), String(texts::kBriskRestoreTitle).ToUtf8());
  EXPECT_EQ(operation->GetWeight(), 50u);
}

}  // namespace
