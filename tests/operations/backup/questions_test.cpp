// The table of questions: what a caller without a user answers to each kind, and what the run's
// record keeps of the entries that those answers left out.
#include "operations/backup/questions.h"

#include "framework/batch/commit_impl.h"
#include "imaging/archive/errors.h"
#include "operations/backup/arch_progress.h"
#include "script_fixture.h"

namespace {

using ::Archive::Decision;
using DaProcessor::Question;
using DaProcessor::Unattended;

constexpr MessageFlags kEveryAnswer = MessageFlags::kOk | MessageFlags::kRetry |
                                      MessageFlags::kSkip | MessageFlags::kSkipAll |
                                      MessageFlags::kCancel;

// Answers as the script does, by the table alone.
class UnattendedUser : public Processor::Implements<Processor::Messenger> {
 public:
  MessageFlags Ask(const Processor::MessageRequest& request) override {
    requests.push_back(request);
    return DaProcessor::AnswerUnattended(request);
  }
  void Close(uint32_t) override {}
  void CloseAll() override {}

  std::vector<Processor::MessageRequest> requests;
};

// Each kind is answered as it says, given the button; a kind that is skipped leaves out an entry
// that the record names, and one that is asked under an error's own code is not found by it.
TEST(Questions, AreAnsweredUnattendedAsTheirKindSays) {
  for (const DaProcessor::QuestionKind& kind : DaProcessor::QuestionKinds()) {
    SCOPED_TRACE(static_cast<int>(kind.question));
    EXPECT_EQ(&DaProcessor::KindOf(kind.question), &kind);
    if (kind.code == 0) {
      EXPECT_EQ(DaProcessor::FindQuestion(kind.code), nullptr);
      EXPECT_EQ(kind.unattended, Unattended::kDecline);
      continue;
    }
    Processor::MessageRequest request;
    request.code = kind.code;
    request.flags = kEveryAnswer;
    const MessageFlags answer = DaProcessor::AnswerUnattended(request);
    switch (kind.unattended) {
      case Unattended::kSkip:
        EXPECT_EQ(answer, MessageFlags::kSkip);
        EXPECT_TRUE(kind.skip_leaves_out);
        break;
      case Unattended::kSkipAll:
        EXPECT_EQ(answer, MessageFlags::kSkipAll);
        break;
      case Unattended::kAgree:
        EXPECT_EQ(answer, MessageFlags::kOk);
        break;
      case Unattended::kDecline:
        EXPECT_EQ(answer, MessageFlags::kCancel);
        break;
    }
    // Without the button that the kind is answered with, the request is declined.
    if (kind.unattended == Unattended::kSkip || kind.unattended == Unattended::kSkipAll) {
      request.flags = MessageFlags::kRetry | MessageFlags::kCancel;
      EXPECT_EQ(DaProcessor::AnswerUnattended(request), MessageFlags::kCancel);
    }
  }
  Processor::MessageRequest unknown;
  unknown.code = make_error_code(11, 1);
  unknown.flags = kEveryAnswer;
  EXPECT_EQ(DaProcessor::AnswerUnattended(unknown), MessageFlags::kCancel);
  unknown.flags = MessageFlags::kOk;
  EXPECT_EQ(DaProcessor::AnswerUnattended(unknown), MessageFlags::kNone);
}

// A run answered by the table alone: the entries that it skipped are in the operation's record as
// asked, under their kinds, beside a path left out unasked; a failure that the table does not
// list is declined and leaves nothing in the record.
TEST(Questions, LeaveInTheRecordWhatTheUnattendedAnswersSkipped) {
  const auto user = MakeRef<UnattendedUser>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  progress.AddLeftOut(u"'D:\\nothere'", u"not in the archive");
  const struct {
    ErrorRef error;
    Decision decision;
  } cases[] = {
      {make_error(FileError::kAlreadyExists), Decision::kSkip},
      {make_error_wtext(EntryError::kNotHeld, u"a '?'"), Decision::kSkip},
      {::Archive::MakeFolderLinkError(), Decision::kSkip},
      {::Archive::MakeSourceEntryError(make_error(FileError::kDamaged)), Decision::kSkip},
      // The error's own code, which only a user may skip.
      {make_error(FileError::kNotFound), Decision::kAbort},
  };
  for (size_t index = 0; const auto& [error, decision] : cases) {
    const std::u16string name = std::u16string(1, static_cast<char16_t>(u'a' + index++));
    EXPECT_EQ(progress.OnError(u"E:\\", name, error), decision) << error.Code();
  }
  ASSERT_EQ(user->requests.size(), std::size(cases));
  const DaProcessor::LeftOut left_out = progress.TakeLeftOut();
  EXPECT_EQ(left_out.EntryCount(), 5u);
  EXPECT_EQ(left_out.AskedCount(), 4u);
  std::vector<std::string> asked;
  for (const String& line : left_out.AskedLines(SIZE_MAX)) asked.push_back(line.ToUtf8());
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "Не удалось восстановить файл или папку: 'E:\\a'.",
                       "Не удалось восстановить файл или папку: 'E:\\b'.",
                       "Не удалось восстановить файл или папку: 'E:\\c'.",
                       "Не удалось восстановить файл или папку: 'E:\\d'.",
                   }));
  // The paragraph of the entries left out unasked names the missing path alone.
  using enum DaProcessor::LeftOut::Asked;
  const auto paragraphs = left_out.Paragraphs(SIZE_MAX, kWithout);
  ASSERT_EQ(paragraphs.size(), 1u);
  EXPECT_EQ(paragraphs[0].heading.ToUtf8(), "Пропущено файлов и папок: 1.");
  EXPECT_EQ(paragraphs[0].lines.size(), 1u);
  EXPECT_EQ(paragraphs[0].lines[0].ToUtf8(), "'D:\\nothere' not in the archive");
  EXPECT_EQ(left_out.Paragraphs(SIZE_MAX, kWith)[0].lines.size(), 5u);
}

}  // namespace
