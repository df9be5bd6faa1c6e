#include "app/shell/archive_opener.h"

#include <gmock/gmock.h>

#include "app/shell/quillon_app.h"
#include "gui/desktop/top_window.h"
#include "gui/dialogs/message_box.h"
#include "imaging/media/multi_file_reader.h"
#include "imaging/media/multi_file_writer.h"
#include "runtime/base/file_error.h"
#include "runtime/scheduler/awaited_work.h"
#include "support/file_tree.h"
#include "support/memory_directory.h"
#include "support/ui/test_ui.h"

namespace {

using platform::Key;
using testing::HasSubstr;
using testing::Not;

constexpr std::u16string_view kName = u"archive.svb";

support::TestUiOptions Options() {
  return {.make_app = [](support::TestUi& ui, const support::TestUiOptions& options) {
    return std::unique_ptr<UiApp>(new support::TestApp<QuillonApp>(ui, options));
  }};
}

class VolumeRequests : public testing::Test {
 protected:
  VolumeRequests() {
    ui_.Show();
    ErrorRef error;
    const auto writer = backupmedia::CreateMultiFileArchiveWriter(
        *root_, kName, nullptr, {.no_prompt = false, .size_limit = 2000}, error);
    EXPECT_TRUE(writer && stream_write_exact(*writer, data_));
    if (writer) writer->Flush();
    EXPECT_GE(medium_.files.size(), 3u);
  }

  QuillonApp& app() { return *QuillonApp::of(ui_.app()); }

  // Everything the reader gives, as a check reads it, and its error. The volume is taken away
  // once the set is open, as a medium is changed while an archive is checked.
  Bytes Read(ErrorRef& error, const std::u16string& taken = {}) {
    ErrorRef opened;
    const auto reader = backupmedia::MultiFileArchiveReader::Open(
        *root_, kName, std::make_unique<QuillonArchiveCallBack>(&app()), opened);
    if (!reader) {
      error = opened;
      return {};
    }
    reader->CloseVolumes();
    if (!taken.empty()) medium_.files.erase(taken);
    Bytes read(reader->GetSize());
    read.resize(reader->Read(read));
    error = reader->last_error();
    return read;
  }

  // The name of a middle volume, which is taken away and comes back on request.
  std::u16string Middle() {
    std::vector<std::u16string> names = medium_.Names();
    return names.at(1);
  }

  support::Medium medium_;
  std::unique_ptr<rio_dir> root_ = support::OpenDirectory(medium_);
  const Bytes data_ = support::RandomContent(5000, 7);
  support::TestUi ui_{Options()};
};

TEST_F(VolumeRequests, RetryReadsTheVolumeAgainAndCancelHoldsUntilTheNextRun) {
  const std::u16string volume = Middle();
  const Bytes moved = medium_.files.at(volume);

  // On a worker, as a check runs: the box waits there until the volume is back and Retry pressed.
  UiString asked;
  ui_.WhenIdle([&] {
    ASSERT_TRUE(dynamic_cast<CvMessageBox*>(ui_.app()->getModalWindow()));
    asked = dynamic_cast<UiTopWindow*>(ui_.app()->getModalWindow())->getTitle();
    ui_.Screenshot("volume-request");
    medium_.files[volume] = moved;
    ui_.Press(Key::kEnter);
  });
  ErrorRef error;
  Bytes read;
  app().runOnWorker([&] {
    read = Read(error, volume);
    return intptr_t(0);
  });
  EXPECT_FALSE(error) << std::hex << error.Code();
  EXPECT_EQ(read, data_);
  EXPECT_FALSE(asked.empty());
  EXPECT_FALSE(app().isCancelled());

  // Cancel ends the reading with 0x4000F, and the work of this run stops.
  ui_.WhenIdle([&] { ui_.Press(Key::kEscape); });
  read = Read(error, volume);
  EXPECT_EQ(error.Code(), 0x4000Fu);
  EXPECT_LT(read.size(), data_.size());
  EXPECT_TRUE(app().isCancelled());

  // The next run forgets it, and reads the archive whole once the volume is there.
  app().beginRun();
  EXPECT_FALSE(app().isCancelled());
  medium_.files[volume] = moved;
  read = Read(error);
  EXPECT_FALSE(error);
  EXPECT_EQ(read, data_);
  EXPECT_FALSE(app().isCancelled());
}

// Work that another thread waits for, as a worker on an image's drives that the window ends, asks
// nothing: the volume's question fails as cancelled without a box, and cancels no run.
TEST_F(VolumeRequests, AwaitedWorkFailsAsCancelledWithoutABox) {
  const std::u16string volume = Middle();
  bool boxed = false;
  ui_.WhenIdle([&] {
    boxed = ui_.app()->getModalWindow() != nullptr;
    if (boxed) ui_.Press(Key::kEscape);
  });
  AwaitedWork work;
  work.Await();
  ErrorRef error;
  Bytes read;
  app().runOnWorker([&] {
    const AwaitedWork::Span span(work);
    read = Read(error, volume);
    return intptr_t(0);
  });
  EXPECT_EQ(error.Code(), 0x4000Fu);
  EXPECT_LT(read.size(), data_.size());
  EXPECT_FALSE(boxed);
  EXPECT_FALSE(app().isCancelled());
}

TEST(VolumeQuestion, SaysWhatTheErrorAsks) {
  uint32_t style = 0;
  const UiString missing =
      QuillonArchiveCallBack::questionText(3, make_error(FileError::kNotFound), style);
  EXPECT_EQ(style, MessageBoxRequest::kInformation);
  EXPECT_THAT(missing.toUtf8(), HasSubstr("Повторить"));

  const UiString busy =
      QuillonArchiveCallBack::questionText(3, make_error(FileError::kBusy), style);
  EXPECT_EQ(style, MessageBoxRequest::kError);
  EXPECT_THAT(busy.toUtf8(), HasSubstr(UiString(FileErrorText(0x40010)).toUtf8()));
  EXPECT_THAT(busy.toUtf8(), Not(HasSubstr("носителя")));

  const UiString bad =
      QuillonArchiveCallBack::questionText(12, make_error(FileError::kRead), style);
  EXPECT_EQ(style, MessageBoxRequest::kError);
  EXPECT_THAT(bad.toUtf8(), HasSubstr(UiString(FileErrorText(0x40001)).toUtf8()));
  EXPECT_THAT(bad.toUtf8(), HasSubstr("12"));
  EXPECT_THAT(bad.toUtf8(), HasSubstr("носителя"));
}

}  // namespace
