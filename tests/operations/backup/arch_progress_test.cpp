// Which questions about one entry a caller without a user may answer with Skip.
#include "operations/backup/arch_progress.h"

#include "files/driver/windows_path.h"
#include "framework/batch/commit_impl.h"
#include "imaging/archive/errors.h"
#include "script_fixture.h"

namespace {

using ::Archive::Decision;

// The one box that `user` was shown: a notice of `code` that carries `flag` and says `text`.
void ExpectOneNotice(const FakeMessenger& user, uint32_t code, MessageFlags flag,
                     const std::string& text) {
  ASSERT_EQ(user.requests.size(), 1u);
  const Processor::MessageRequest& told = user.requests.front();
  EXPECT_EQ(told.code, code);
  EXPECT_TRUE(HasFlag(told.flags, flag));
  EXPECT_EQ(told.message.ToUtf8(), text);
}

// What the target refused, or cannot hold, may be skipped by anybody; a failed medium or damaged
// data by nobody, as its question offers only Retry and Cancel; anything else by the user alone.
TEST(ArchProgress, MarksOnlyWhatTheTargetRefusedAsSkippable) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  const auto caused = [](FileError code, FileError cause) {
    return make_error(code).CausedBy(make_error(cause));
  };
  enum class Skip { kByAnybody, kNotHeld, kByTheUser, kNever };
  const struct {
    ErrorRef error;
    Skip skip;
  } cases[] = {
      {make_error(FileError::kAlreadyExists), Skip::kByAnybody},
      {make_error(FileError::kOpen), Skip::kByAnybody},
      {make_error(FileError::kAccessDenied), Skip::kByAnybody},
      {caused(FileError::kCreate, FileError::kAlreadyExists), Skip::kByAnybody},
      {make_error(FileError::kNotFound), Skip::kByTheUser},
      // A failing medium or damaged data, whatever the step that met it.
      {make_error(FileError::kWrite), Skip::kNever},
      {make_error(FileError::kDiskFull), Skip::kNever},
      {caused(FileError::kOpen, FileError::kRead), Skip::kNever},
      {caused(FileError::kCreate, FileError::kDamaged), Skip::kNever},
      // What the target's file system cannot hold of the entry, which its details say.
      {make_error_wtext(EntryError::kNotHeld, u"too large"), Skip::kNotHeld},
  };
  for (const auto& [error, skip] : cases) {
    user->answers = {skip == Skip::kNever ? MessageFlags::kCancel : MessageFlags::kSkip};
    EXPECT_EQ(progress.OnError(u"", u"a", error),
              skip == Skip::kNever ? Decision::kAbort : Decision::kSkip);
    ASSERT_FALSE(user->requests.empty());
    const Processor::MessageRequest& asked = user->requests.back();
    EXPECT_EQ(asked.code == DaProcessor::kEntryRefusedQuestion, skip == Skip::kByAnybody)
        << error.Code();
    EXPECT_EQ(asked.code == DaProcessor::kEntryNotHeldQuestion, skip == Skip::kNotHeld)
        << error.Code();
    EXPECT_EQ(HasFlag(asked.flags, MessageFlags::kSkip), skip != Skip::kNever) << error.Code();
    // What the target refused, or cannot hold, is what it is on a retry; Skip all stands instead.
    const bool refused = skip == Skip::kByAnybody || skip == Skip::kNotHeld;
    EXPECT_EQ(HasFlag(asked.flags, MessageFlags::kRetry), !refused) << error.Code();
    EXPECT_EQ(HasFlag(asked.flags, MessageFlags::kSkipAll), refused) << error.Code();
    EXPECT_EQ(asked.caption.ToUtf8(), "Ошибка при восстановлении") << error.Code();
  }
}

// After Skip all about a name that the target cannot hold, the later such names are left out
// unasked and named at the end; an entry that the target refused for another cause is still asked.
TEST(ArchProgress, LeavesOutTheLaterNamesThatTheTargetCannotHoldUnaskedAfterSkipAll) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  const ErrorRef not_held = make_error_wtext(EntryError::kNotHeld, u"a '?'");
  user->answers = {MessageFlags::kSkipAll, MessageFlags::kSkip};
  EXPECT_EQ(progress.OnError(u"D:\\", u"a?", not_held), Decision::kSkip);
  EXPECT_EQ(progress.OnError(u"D:\\", u"b?", not_held), Decision::kSkip);
  EXPECT_EQ(user->requests.size(), 1u);
  EXPECT_EQ(progress.OnError(u"D:\\", u"c", make_error(FileError::kAccessDenied)), Decision::kSkip);
  EXPECT_EQ(user->requests.size(), 2u);
  EXPECT_EQ(progress.TakeLeftOut().EntryCount(), 3u);
}

// Once the disk's question about a failed read has been declined, the entry that met it is not
// asked about again: the run ends.
TEST(ArchProgress, AsksNothingMoreOfARestoreOnceAReadWasDeclined) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  progress.NoteDeclinedRead();
  EXPECT_EQ(progress.OnError(u"", u"a", make_error(FileError::kRead)), Decision::kAbort);
  EXPECT_TRUE(user->requests.empty());
  // A backup may still leave out the entry that it could not read.
  user->answers = {MessageFlags::kSkip};
  EXPECT_EQ(progress.OnError(u"D:\\a", make_error(FileError::kRead)), Decision::kSkip);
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

// A link to a folder is asked about with Skip and Skip all, on the way in as on the way out: after
// Skip all the run's later links are left out unasked.
TEST(ArchProgress, LeavesOutTheLaterLinksToFoldersUnaskedAfterSkipAll) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  const ErrorRef link = ::Archive::MakeFolderLinkError();
  user->answers = {MessageFlags::kSkip, MessageFlags::kSkipAll};
  EXPECT_EQ(progress.OnError(u"D:\\Documents and Settings", link), Decision::kSkip);
  EXPECT_EQ(progress.OnError(u"E:\\", u"Application Data", link), Decision::kSkip);
  ASSERT_EQ(user->requests.size(), 2u);
  for (const Processor::MessageRequest& asked : user->requests) {
    EXPECT_EQ(asked.code, DaProcessor::kFolderLinkQuestion);
    EXPECT_TRUE(HasFlag(asked.flags, MessageFlags::kSkip));
    EXPECT_TRUE(HasFlag(asked.flags, MessageFlags::kSkipAll));
  }
  EXPECT_EQ(progress.OnError(u"D:\\Users\\a\\Cookies", link), Decision::kSkip);
  EXPECT_EQ(user->requests.size(), 2u);
}

// Skip all about a source entry that is damaged or could not be read holds for the rest of the run,
// for the backup's entries as for those that a restore reads out of an image, and for that kind
// alone: a link to a folder is still asked about, and so is what the target refused.
TEST(ArchProgress, LeavesOutTheLaterDamagedEntriesUnaskedAfterSkipAll) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  const ErrorRef damaged = make_error(FileError::kDamaged);
  user->answers = {MessageFlags::kSkipAll};
  EXPECT_EQ(progress.OnError(u"D:\\d\\a", damaged), Decision::kSkip);
  ASSERT_EQ(user->requests.size(), 1u);
  EXPECT_TRUE(HasFlag(user->requests[0].flags, MessageFlags::kRetry));
  EXPECT_TRUE(HasFlag(user->requests[0].flags, MessageFlags::kSkipAll));
  EXPECT_EQ(progress.OnError(u"D:\\d\\b", make_error(FileError::kRead)), Decision::kSkip);
  EXPECT_EQ(progress.OnError(u"E:\\d\\", u"c", ::Archive::MakeSourceEntryError(damaged)),
            Decision::kSkip);
  EXPECT_EQ(user->requests.size(), 1u);

  user->answers = {MessageFlags::kSkip, MessageFlags::kSkip};
  EXPECT_EQ(progress.OnError(u"D:\\e", ::Archive::MakeFolderLinkError()), Decision::kSkip);
  EXPECT_EQ(progress.OnError(u"E:\\", u"f", make_error(FileError::kAlreadyExists)),
            Decision::kSkip);
  EXPECT_EQ(user->requests.size(), 3u);
  EXPECT_EQ(progress.TakeLeftOut().EntryCount(), 5u);
}

// A lost part of a folder has a question of its own, on the backup's road as on a restore's out of
// an image, with Skip all for that kind alone; it is counted as a part beside the entries, with the
// entries that the volume told of, and under a heading of its own.
TEST(ArchProgress, CountsALostPartOfAFolderAsSuch) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  const ErrorRef unread = AsFolderPartLoss(make_error(FileError::kRead));
  const ErrorRef counted = AsFolderPartLoss(make_error(FileError::kDamaged), 3);
  user->answers = {MessageFlags::kSkipAll};
  EXPECT_EQ(progress.OnError(u"D:\\d\\[блок 2 из 3]", unread), Decision::kSkip);
  ASSERT_EQ(user->requests.size(), 1u);
  EXPECT_EQ(user->requests[0].code, DaProcessor::kFolderPartQuestion);
  EXPECT_EQ(user->requests[0].message.ToUtf8(),
            "Не удалось прочитать часть папки: 'D:\\d\\[блок 2 из 3]'.");
  EXPECT_TRUE(HasFlag(user->requests[0].flags, MessageFlags::kRetry));
  EXPECT_EQ(
      progress.OnError(u"E:\\d\\", u"[блок 1 из 1]", ::Archive::MakeSourceEntryError(counted)),
      Decision::kSkip);
  EXPECT_EQ(user->requests.size(), 1u);
  // A damaged entry is still asked about, and counted as an entry.
  user->answers = {MessageFlags::kSkip};
  EXPECT_EQ(progress.OnError(u"D:\\d\\a", make_error(FileError::kDamaged)), Decision::kSkip);
  EXPECT_EQ(user->requests.back().code, DaProcessor::kEntryUnreadableQuestion);

  const DaProcessor::LeftOut left_out = progress.TakeLeftOut();
  EXPECT_EQ(left_out.EntryCount(), 1u);
  EXPECT_EQ(left_out.FolderPartsLost().count, 2u);
  EXPECT_EQ(left_out.FolderPartsLost().known_entries, 3u);
  const std::vector<DaProcessor::LeftOut::Paragraph> paragraphs = left_out.Paragraphs(10);
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[1].heading.ToUtf8(),
            "Не прочитано частей папок: 2; пропущено записей в них по данным тома: не меньше 3.");
  ASSERT_EQ(paragraphs[1].lines.size(), 2u);
  const std::string line = paragraphs[1].lines[1].ToUtf8();
  EXPECT_TRUE(line.starts_with("Не удалось восстановить часть папки: 'E:\\d\\[блок 1 из 1]'."))
      << line;
}

// What a damaged volume keeps at a place (a file as read, with zeros, cut or whole, a lost record
// through its copy or without it) is no entry left out: its question is its own, a warning under a
// warning's caption, and says how the file was copied, on both roads, and it is counted and named
// apart, under a heading of each way, out of the skipped list.
TEST(ArchProgress, CountsWhatTheVolumeKeptApartFromTheEntriesLeftOut) {
  const struct {
    Kept how;
    uint32_t code;
    std::string backed_up;
    std::string restored;
    std::string heading;
  } cases[] = {
      {Kept::kAsRead, DaProcessor::kKeptAsReadQuestion,
       "Файл скопирован с байтами, которые могут быть чужими: ",
       "Файл восстановлен с байтами, которые могут быть чужими: ",
       "Сохранены такими, как прочитаны (их байты могут быть чужими): 2."},
      {Kept::kWithZeros, DaProcessor::kKeptWithZerosQuestion,
       "Файл скопирован с нулями вместо данных, которые не удалось прочитать: ",
       "Файл восстановлен с нулями вместо данных, которые не удалось прочитать: ",
       "Сохранены с нулями вместо данных, которые не удалось прочитать: 2."},
      {Kept::kCut, DaProcessor::kKeptCutQuestion,
       "Файл или папка скопированы до места повреждения: ",
       "Файл или папка восстановлены до места повреждения: ", "Сохранены до места повреждения: 2."},
      {Kept::kThroughCopy, DaProcessor::kReadThroughCopyQuestion,
       "Том прочитан по копии потерянной записи: ", "Том прочитан по копии потерянной записи: ",
       "Потерянные записи томов прочитаны по их копиям: 2."},
      {Kept::kWithout, DaProcessor::kReadWithoutQuestion,
       "Том прочитан без потерянной записи: ", "Том прочитан без потерянной записи: ",
       "Потерянные записи томов без копий, и тома прочитаны без них: 2."},
      {Kept::kMended, DaProcessor::kReadMendedQuestion,
       "Том прочитан исправленным в памяти: ", "Том прочитан исправленным в памяти: ",
       "Записи томов, по которым тома прочитаны исправленными в памяти (сами тома не изменены): "
       "2."},
      {Kept::kWhole, DaProcessor::kKeptWholeQuestion,
       "Файл или папка скопированы целиком, хотя сведения о них повреждены: ",
       "Файл или папка восстановлены целиком, хотя сведения о них повреждены: ",
       "Сохранены целиком, хотя сведения о них повреждены: 2."},
      {Kept::kFound, DaProcessor::kFoundQuestion,
       "Скопированы потерянные файлы и папки, найденные по служебным записям тома: ",
       "Восстановлены потерянные файлы и папки, найденные по служебным записям тома: ",
       "Томов, на которых по служебным записям найдены потерянные файлы и папки: 2."},
  };
  for (const auto& [how, code, backed_up, restored, heading] : cases) {
    SCOPED_TRACE(heading);
    const auto user = MakeRef<FakeMessenger>();
    DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
    const ErrorRef kept = AsKept(make_error_wtext(FileError::kDamaged, u"Карта файла a."), how);
    user->answers = {MessageFlags::kSkip, MessageFlags::kSkip, MessageFlags::kSkip};
    EXPECT_EQ(progress.OnError(u"D:\\d\\[a]", kept), Decision::kSkip);
    EXPECT_EQ(progress.OnError(u"E:\\d\\", u"[b]", ::Archive::MakeSourceEntryError(kept)),
              Decision::kSkip);
    EXPECT_EQ(progress.OnError(u"D:\\d\\c", make_error(FileError::kDamaged)), Decision::kSkip);
    // A restore asks about its note of files found again as it ends, once a Retry of a place
    // below may have given them back.
    progress.OnFilesRestored(1, 1);
    const size_t restored_at = how == Kept::kFound ? 2 : 1;
    const size_t unreadable_at = 3 - restored_at;
    ASSERT_EQ(user->requests.size(), 3u);
    EXPECT_EQ(user->requests[0].code, code);
    EXPECT_EQ(user->requests[0].message.ToUtf8(), backed_up + "'D:\\d\\[a]'.");
    // A warning, under a caption that says so, and not an error's.
    EXPECT_TRUE(HasFlag(user->requests[0].flags, MessageFlags::kIconWarning));
    EXPECT_EQ(user->requests[0].caption.ToUtf8(), "Предупреждение при резервном копировании");
    // The file is in the archive as the volume keeps it: reading it again changes nothing.
    EXPECT_FALSE(HasFlag(user->requests[0].flags, MessageFlags::kRetry));
    EXPECT_TRUE(HasFlag(user->requests[0].flags, MessageFlags::kSkipAll));
    EXPECT_EQ(user->requests[restored_at].code, code);
    EXPECT_EQ(user->requests[restored_at].message.ToUtf8(), restored + "'E:\\d\\[b]'.");
    EXPECT_TRUE(HasFlag(user->requests[restored_at].flags, MessageFlags::kIconWarning));
    EXPECT_EQ(user->requests[restored_at].caption.ToUtf8(), "Предупреждение при восстановлении");
    EXPECT_EQ(user->requests[unreadable_at].code, DaProcessor::kEntryUnreadableQuestion);
    EXPECT_EQ(user->requests[unreadable_at].caption.ToUtf8(), "Ошибка при резервном копировании");

    const DaProcessor::LeftOut left_out = progress.TakeLeftOut();
    EXPECT_EQ(left_out.EntryCount(), 1u);
    EXPECT_EQ(left_out.AskedCount(), 1u);
    EXPECT_EQ(left_out.KeptCount(how), 2u);
    EXPECT_EQ(left_out.KeptCount(), 2u);
    EXPECT_EQ(left_out.AskedLines(10).size(), 1u);
    using enum DaProcessor::LeftOut::Asked;
    for (const auto asked : {kWith, kWithout}) {
      const std::vector<DaProcessor::LeftOut::Paragraph> paragraphs =
          left_out.Paragraphs(10, asked);
      ASSERT_FALSE(paragraphs.empty());
      EXPECT_EQ(paragraphs[0].heading.ToUtf8(), heading);
      ASSERT_EQ(paragraphs[0].lines.size(), 2u);
      // A note of entries found again tells no failure: no code follows it.
      EXPECT_EQ(paragraphs[0].lines[0].ToUtf8(), backed_up + "'D:\\d\\[a]'. Карта файла a." +
                                                     (how == Kept::kFound ? "" : " (0x4000D)"));
      EXPECT_EQ(paragraphs.size(), asked == kWith ? 2u : 1u);
    }
    DaProcessor::LeftOut both;
    both.Append(left_out);
    both.Append(left_out);
    EXPECT_EQ(both.KeptCount(how), 4u);
    EXPECT_EQ(both.EntryCount(), 2u);
  }
}

// Each way of keeping has its own heading, in one order whatever the order met.
TEST(LeftOut, NamesEachWayOfKeepingUnderItsOwnHeading) {
  DaProcessor::LeftOut left_out;
  left_out.AddKept(String(u"cut"), String(u"c"), Kept::kCut);
  left_out.AddKept(String(u"zeros"), String(u"z"), Kept::kWithZeros);
  left_out.AddKept(String(u"shared"), String(u"s"), Kept::kAsRead);
  left_out.AddKept(String(u"record"), String(u"r"), Kept::kThroughCopy);
  left_out.AddKept(String(u"cut too"), String(u"c"), Kept::kCut);
  left_out.AddKept(String(u"whole"), String(u"w"), Kept::kWhole);
  left_out.AddKept(String(u"found"), String(u"f"), Kept::kFound);
  left_out.AddKept(String(u"no copy"), String(u"n"), Kept::kWithout);
  left_out.AddKept(String(u"replayed"), String(u"j"), Kept::kMended);
  std::vector<std::string> shown;
  for (const DaProcessor::LeftOut::Paragraph& paragraph : left_out.Paragraphs(10)) {
    shown.push_back(paragraph.heading.ToUtf8());
    for (const String& line : paragraph.lines) shown.push_back(line.ToUtf8());
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{
                "Записи томов, по которым тома прочитаны исправленными в памяти (сами тома не "
                "изменены): 1.",
                "replayed j", "Потерянные записи томов без копий, и тома прочитаны без них: 1.",
                "no copy n", "Потерянные записи томов прочитаны по их копиям: 1.", "record r",
                "Сохранены такими, как прочитаны (их байты могут быть чужими): 1.", "shared s",
                "Сохранены с нулями вместо данных, которые не удалось прочитать: 1.", "zeros z",
                "Сохранены до места повреждения: 2.", "cut c", "cut too c",
                "Сохранены целиком, хотя сведения о них повреждены: 1.", "whole w",
                "Томов, на которых по служебным записям найдены потерянные файлы и папки: 1.",
                "found f"}));
  EXPECT_EQ(left_out.EntryCount(), 0u);
  EXPECT_EQ(left_out.KeptCount(), 9u);
  EXPECT_FALSE(left_out.empty());
}

// The entries that the target holds under another form of their names are named in one notice,
// each by its stored path and the name that it got, the latter as messages show a name.
TEST(ArchProgress, NamesTheChangedNamesInOneNotice) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  user->answers = {MessageFlags::kOk};
  progress.OnNamesChanged({{u"D:\\x\\a:b", u"a_b"}, {u"D:\\x\\tab\"", u"tab"}});
  ExpectOneNotice(*user, DaProcessor::kNamesChangedNotice, MessageFlags::kOk,
                  "Целевой том не может хранить некоторые имена такими, какие они в архиве: эти "
                  "файлы и папки восстановлены под другими именами:\n"
                  "  'D:\\x\\a:b' — как 'a_b'\n"
                  "  'D:\\x\\tab\"' — как 'tab'");
}

// Named streams that the target keeps in no form are named with their files in one warning at the
// end, which the window's closing box shows; each name as messages show one.
TEST(ArchProgress, NamesTheStreamsLeftOutInOneWarning) {
  const auto user = MakeRef<FakeMessenger>();
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(), user);
  user->answers = {MessageFlags::kOk};
  progress.OnStreamsLeftOut(
      {{u"D:\\x\\a.txt", {u"note", u"Zone.Identifier"}}, {u"D:\\x\\b.txt", {u"tab\t"}}});
  ExpectOneNotice(*user, DaProcessor::kStreamsLeftOutNotice, MessageFlags::kIconWarning,
                  "Целевой том не может хранить именованные потоки данных: эти файлы и папки "
                  "восстановлены без них:\n"
                  "  'D:\\x\\a.txt': note, Zone.Identifier\n"
                  "  'D:\\x\\b.txt': \"tab^I\"");
}

// A folder of a drive that tells only its path.
class DriveFolder final : public i_dir {
 public:
  explicit DriveFolder(std::u16string path) : path_(std::move(path)) {}

  std::u16string GetPath() override { return path_; }
  std::unique_ptr<iterator> CreateIterator() override { return nullptr; }
  std::unique_ptr<iterator> Find(std::u16string_view) override { return nullptr; }
  std::unique_ptr<iterator> IteratorAt(const file_identifier*) override { return nullptr; }
  std::unique_ptr<iterator> GetIdentifier() override { return nullptr; }
  DirRelation Compare(i_dir*) override { return {}; }
  int CompareIds(const file_identifier&, const file_identifier&) override { return 0; }
  std::unique_ptr<i_file> OpenAnyFile(std::u16string_view, bool) override { return nullptr; }
  std::unique_ptr<i_file> OpenAnyFileAt(iterator*, bool) override { return nullptr; }
  std::unique_ptr<i_file> OpenAnyFileById(const file_identifier*, bool) override { return nullptr; }
  std::unique_ptr<i_dir> OpenAnyDir(std::u16string_view) override { return nullptr; }
  std::unique_ptr<i_dir> OpenAnyDirAt(iterator*) override { return nullptr; }
  std::unique_ptr<i_dir> OpenAnyDirById(const file_identifier*) override { return nullptr; }
  std::unique_ptr<i_dir> OpenAnyParentDir(std::u16string_view&) override { return nullptr; }

 private:
  std::u16string path_;
};

// A copy that could not take its file's place waits for a restart, or is deleted where there is
// none: the paths kept of it lead through the drive to it and to its file, whose names, as the
// folder's, may show only between quotes.
TEST(ArchProgress, KeepsPathsThatLeadToTheCopiesLeftForARestart) {
  // The folder named "x", quotes and all.
  DriveFolder folder(u"C:\\\"\"\"x\"\"\"\\");
  std::vector<DaProcessor::PendingReplacement> pending;
  DaProcessor::ArchProgress progress(MakeRef<Processor::ProgressCommitImpl>(),
                                     MakeRef<FakeMessenger>());
  progress.SetRestoreHelpers(&pending, nullptr);
  ASSERT_TRUE(progress.OnRenameFailed(folder, u"tab\t.~copy", u"say \"hi\""));
  ASSERT_EQ(pending.size(), 1u);
  const auto stored_names = [](std::u16string_view path) {
    const std::optional<std::u16string> full = FullPath(u"", path);
    return full ? DrivePathToDriverPath(*full) : u"(no path)";
  };
  EXPECT_EQ(stored_names(pending[0].copy), u"/\"x\"/tab\t.~copy");
  EXPECT_EQ(stored_names(pending[0].target), u"/\"x\"/say \"hi\"");
}

}  // namespace
