#include "framework/text/file_identifier.h"

#include <gtest/gtest.h>

#include "files/layer/process_root.h"
#include "files/layer/zip_file.h"
#include "framework/text/trace_dispatcher.h"
#include "support/command.h"
#include "support/scratch.h"

namespace Processor {
namespace {

class FileIdentifierTest : public testing::Test {
 protected:
  support::ScratchDir scratch_;
  std::unique_ptr<rio_dir> folder_ = process_root_dir()->OpenDir(scratch_.path().u16string());
};

TEST_F(FileIdentifierTest, FindsAnEntryAgainByItsIdentifier) {
  support::WriteFile(scratch_ / "a.txt", TextBytes("first"));
  support::WriteFile(scratch_ / "b.txt", TextBytes("second"));
  support::OutputOf({"zip", "-j", scratch_ / "all.zip", scratch_ / "a.txt", scratch_ / "b.txt"});
  const auto archive = folder_->OpenFile(u"all.zip", false);
  zip_file zip(*archive);

  const FileIdentifier original(&zip, *zip.Find(u"b.txt"));
  const FileIdentifier copy = original;
  EXPECT_EQ(copy.GetName(), u"b.txt");
  EXPECT_EQ(BytesAsText(stream_read_rest(*copy.OpenRead())), "second");
}

TEST_F(FileIdentifierTest, OutlivesItsFolderAndWritesOnlyIfThatCould) {
  const FileIdentifier read_only(static_cast<i_dir*>(folder_.get()), u"new");
  FileIdentifier writable = read_only;
  {
    const FileIdentifier original(folder_.get(), u"new");
    writable = original;
    folder_.reset();
  }
  EXPECT_FALSE(read_only.Create());
  EXPECT_FALSE(read_only.OpenRead());
  EXPECT_TRUE(writable.Create());
  EXPECT_TRUE(stream_write_exact(*writable.OpenWrite(), TextBytes("data")));
  EXPECT_EQ(BytesAsText(stream_read_rest(*read_only.OpenRead())), "data");
  EXPECT_FALSE(read_only.OpenWrite());
}

TEST_F(FileIdentifierTest, MakeDirectoryTracesRealFailuresOnly) {
  static std::vector<String> traced;
  traced.clear();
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
