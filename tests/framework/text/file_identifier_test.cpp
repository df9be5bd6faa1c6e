#include "framework/text/file_identifier.h"

#include <gtest/gtest.h>

#include "files/layer/process_root.h"
#include "framework/text/trace_dispatcher.h"
#include "support/scratch.h"

namespace Processor {
namespace {

class FileIdentifierTest : public testing::Test {
 protected:
  support::ScratchDir scratch_;
  std::unique_ptr<rio_dir> folder_ = process_root_dir()->OpenDir(scratch_.path().u16string());
};

TEST_F(FileIdentifierTest, ACopyOutlivesItsFolderAndItsOriginal) {
  support::WriteFile(scratch_ / "a.txt", TextBytes("data"));
  auto original = std::make_unique<FileIdentifier>(folder_.get(), *folder_->Find(u"a.txt"));
  const FileIdentifier copy = *original;
  original.reset();
  folder_.reset();
  EXPECT_EQ(copy.GetName(), u"a.txt");
  EXPECT_TRUE(stream_write_exact(*copy.OpenWrite(), TextBytes("D")));
  EXPECT_EQ(BytesAsText(stream_read_rest(*copy.OpenRead())), "Data");
}

TEST_F(FileIdentifierTest, OnlyAWritableOneCreates) {
  const FileIdentifier read_only(static_cast<i_dir*>(folder_.get()), u"new");
  EXPECT_FALSE(read_only.Create());
  EXPECT_FALSE(read_only.Locate());
  EXPECT_TRUE(FileIdentifier(folder_.get(), u"new").Create());
  EXPECT_TRUE(read_only.Locate());
  EXPECT_FALSE(read_only.OpenWrite());
}

TEST_F(FileIdentifierTest, MakeDirectoryTracesRealFailuresOnly) {
  static std::vector<String> traced;
  const TraceTextHandler sink = [](int, int, int, const String& text) { traced.push_back(text); };
  trace_register_sink(sink);
  EXPECT_TRUE(MakeDirectory(*folder_, u"sub"));
  EXPECT_TRUE(MakeDirectory(*folder_, u"sub"));
  EXPECT_FALSE(MakeDirectory(*folder_, u"missing/sub"));
  trace_unregister_sink(sink);
  ASSERT_EQ(traced.size(), 1);
  EXPECT_TRUE(traced[0].startsWith(u"Не удалось создать директорию \"missing/sub\" в"));
}

}  // namespace
}  // namespace Processor
