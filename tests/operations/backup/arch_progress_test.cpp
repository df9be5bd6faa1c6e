// Which questions about one entry a caller without a user may answer with Skip.
#include "operations/backup/arch_progress.h"

#include "framework/batch/commit_impl.h"
#include "imaging/archive/errors.h"
#include "script_fixture.h"

namespace {

using ::Archive::Decision;

TEST(ArchProgress, MarksOnlyWhatTheTargetRefusedAsSkippable) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  const auto caused = [](FileError code, FileError cause) {
    return make_error(code).CausedBy(make_error(cause));
  };
  const struct {
    ErrorRef error;
    bool skippable;
  } cases[] = {
      {make_error(FileError::kAlreadyExists), true},
      {make_error(FileError::kOpen), true},
      {make_error(FileError::kAccessDenied), true},
      {make_error(::Archive::ErrorCode::kPermissionsNotSet), true},
      {caused(FileError::kCreate, FileError::kAlreadyExists), true},
      // A failing medium or damaged data, whatever the step that met it.
      {make_error(FileError::kWrite), false},
      {make_error(FileError::kDiskFull), false},
      {caused(FileError::kOpen, FileError::kRead), false},
      {caused(FileError::kCreate, FileError::kDamaged), false},
      {make_error(FileError::kNotFound), false},
  };
  for (const auto& [error, skippable] : cases) {
    user->answers = {MessageFlags::kSkip};
    EXPECT_EQ(progress.OnError(nullptr, u"a", error), Decision::kSkip);
    ASSERT_FALSE(user->requests.empty());
    const Processor::MessageRequest& asked = user->requests.back();
    EXPECT_EQ(asked.code == DaProcessor::kEntryRefusedQuestion, skippable) << error.Code();
    EXPECT_TRUE(HasFlag(asked.flags, MessageFlags::kSkip));
  }
}

TEST(ArchProgress, MarksWhatOnlyOneSourceEntryMetAsSkippable) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  const struct {
    ErrorRef error;
    bool skippable;
  } cases[] = {
      {make_error(FileError::kRead), true},
      {make_error(FileError::kDamaged), true},
      {make_error(FileError::kAccessDenied), true},
      {make_error(FileError::kLock), true},
      {make_error(FileError::kNotFound), true},
      {make_error(FileError::kOpen).CausedBy(make_error(FileError::kRead)), true},
      // The archive's medium, or one that is gone as a whole.
      {make_error(FileError::kWrite), false},
      {make_error(FileError::kDiskFull), false},
      {make_error(FileError::kRead).CausedBy(make_error(FileError::kNotReady)), false},
      {make_error(FileError::kTimedOut), false},
      {make_error(FileError::kOutOfMemory), false},
      {make_error(::Archive::ErrorCode::kCloneStepFailed).CausedBy(make_error(FileError::kRead)),
       false},
  };
  for (const auto& [error, skippable] : cases) {
    user->answers = {MessageFlags::kSkip};
    EXPECT_EQ(progress.OnError(u"D:\\a", error), Decision::kSkip);
    ASSERT_FALSE(user->requests.empty());
    const Processor::MessageRequest& asked = user->requests.back();
    EXPECT_EQ(asked.code == DaProcessor::kEntryUnreadableQuestion, skippable) << error.Code();
    EXPECT_TRUE(HasFlag(asked.flags, MessageFlags::kSkip));
  }
}

}  // namespace
