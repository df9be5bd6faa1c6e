/*
 * Holds one constant table that describes each question and answers lookups in it by enumerator,
 * by the way a damaged place was kept, or by message code. Whoever asks starts from a Question and
 * reads its row; whoever answers without a user has only a request's code, which is searched for
 * and turned into a button. The table is built and its order checked at compile time, so lookups
 * share no changing state and need no set-up call. The references, pointers and span handed out
 * point into that table and stay valid for the whole run.
 */
#include "operations/backup/questions.h"

#include <array>

#include "installed/drivers/install_callback.h"
#include "operations/backup/product_operation.h"
#include "texts/launcher.h"

namespace DaProcessor {
namespace {

using enum Processor::MessageFlags;
using enum Question;

// Leaves out kSkipAll, which the rows for unreadable entries and lost folder parts add themselves;
// kEntryFailed goes without it, so each such failure is put on its own.
constexpr Processor::MessageFlags kAsksEntry = kIconError | kTrace | kRetry | kSkip | kCancel;
// Carries no icon: each row that uses it adds kIconWarning or kIconError. There is no Retry
// either.
constexpr Processor::MessageFlags kAsksSkippingAll = kTrace | kSkip | kSkipAll | kCancel;
// What a damaged volume keeps at a place is in the archive whatever the answer: a warning. Its
// place is named once the file has been read, so a Retry could change nothing there.
constexpr Processor::MessageFlags kAsksKept = kIconWarning | kTrace | kSkip | kSkipAll | kCancel;
// Marks a row that cannot be found by code. Several rows share it, so it identifies none of them.
constexpr uint32_t kErrorsOwn = 0;

// Rows must stand in the order of Question, since KindOf uses the enumerator as the index. A row
// whose buttons are kNone can still be answered kSkipAll or kSkip unattended, because
// AnswerUnattended looks at the buttons of the request and not at those here.
constexpr std::array kKinds = {
    QuestionKind{kEntryFailed, kErrorsOwn, kAsksEntry, true, Unattended::kDecline, {}},
    QuestionKind{kEntryUnreadable, kEntryUnreadableQuestion, kAsksEntry | kSkipAll, true,
                 Unattended::kSkip, texts::kSkippedUnreadable},
    QuestionKind{kFolderPartLost, kFolderPartQuestion, kAsksEntry | kSkipAll, true,
                 Unattended::kSkip, texts::kSkippedFolderPart},
    QuestionKind{kEntryKeptAsRead, kKeptAsReadQuestion, kAsksKept, true, Unattended::kSkip,
                 texts::kSkippedKeptAsRead},
    QuestionKind{kEntryKeptWithZeros, kKeptWithZerosQuestion, kAsksKept, true, Unattended::kSkip,
                 texts::kSkippedKeptWithZeros},
    QuestionKind{kEntryKeptCut, kKeptCutQuestion, kAsksKept, true, Unattended::kSkip,
                 texts::kSkippedKeptCut},
    QuestionKind{kRecordReadThroughCopy, kReadThroughCopyQuestion, kAsksKept, true,
                 Unattended::kSkip, texts::kSkippedReadThroughCopy},
    QuestionKind{kRecordReadWithout, kReadWithoutQuestion, kAsksKept, true, Unattended::kSkip,
                 texts::kSkippedReadWithout},
    QuestionKind{kRecordReadMended, kReadMendedQuestion, kAsksKept, true, Unattended::kSkip,
                 texts::kSkippedReadMended},
    QuestionKind{kEntryKeptWhole, kKeptWholeQuestion, kAsksKept, true, Unattended::kSkip,
                 texts::kSkippedKeptWhole},
    QuestionKind{kEntriesFound, kFoundQuestion, kAsksKept, true, Unattended::kSkip,
                 texts::kSkippedFound},
    QuestionKind{kFolderLink,
                 kFolderLinkQuestion,
                 kIconWarning | kAsksSkippingAll,
                 true,
                 Unattended::kSkip,
                 {}},
    QuestionKind{kFolderReachedTwice,
                 kFolderLinkQuestion,
                 kIconWarning | kAsksSkippingAll,
                 true,
                 Unattended::kSkip,
                 {}},
    QuestionKind{kEntryRefused, kEntryRefusedQuestion, kIconError | kAsksSkippingAll, true,
                 Unattended::kSkip, texts::kSkippedEntry},
    QuestionKind{kEntryNotHeld, kEntryNotHeldQuestion, kIconError | kAsksSkippingAll, true,
                 Unattended::kSkip, texts::kSkippedNotHeld},
    QuestionKind{kTargetRefusesAll,
                 kErrorsOwn,
                 kIconError | kTrace | kCancel,
                 false,
                 Unattended::kDecline,
                 {}},
    QuestionKind{kMediumFailed,
                 kErrorsOwn,
                 kIconError | kTrace | kRetry | kCancel,
                 false,
                 Unattended::kDecline,
                 {}},
    QuestionKind{kDriverStorageUnreachable,
                 ZazedadOzudedur::kStorageUnreachableCode,
                 kNone,
                 false,
                 Unattended::kSkipAll,
                 {}},
    QuestionKind{kDriverMissing,
                 ZazedadOzudedur::kDriverMissingCode,
                 kNone,
                 false,
                 Unattended::kSkipAll,
                 {}},
    QuestionKind{kDriverFileMissing,
                 ZazedadOzudedur::kFileMissingCode,
                 kNone,
                 false,
                 Unattended::kSkipAll,
                 {}},
    QuestionKind{kDriverFileLeftOut, ZazedadOzudedur::kFileLeftOutQuestion, kNone, true,
                 Unattended::kSkip, texts::kSkippedEntry},
    QuestionKind{kSectorBySector,
                 ToNumber(Stelvarin::ArchiveMessage::kSectorBySector),
                 kNone,
                 false,
                 Unattended::kAgree,
                 {}},
    QuestionKind{kAttributesLeftOut,
                 kAttributesLeftOutNotice,
                 kNone,
                 false,
                 Unattended::kAgree,
                 {},
                 /*leaves_parts=*/true},
    QuestionKind{kStreamsLeftOut,
                 kStreamsLeftOutNotice,
                 kNone,
                 false,
                 Unattended::kAgree,
                 {},
                 /*leaves_parts=*/true},
    QuestionKind{kLostChainsSaved, kLostChainsSavedNotice, kNone, false, Unattended::kAgree, {}},
};

// The table is indexed by the enumeration.
constexpr bool InOrder() {
  for (size_t index = 0; index < kKinds.size(); ++index) {
    // Two swapped rows, or one left out in the middle, put a wrong enumerator at some index and
    // stop the build here.
    if (static_cast<size_t>(kKinds[index].question) != index) return false;
  }
  return true;
}
static_assert(InOrder());
// InOrder alone would accept a table that lacks its last rows. Together the two checks fix the
// size at kQuestionCount. An enumerator added after kLostChainsSaved has to take its place both
// here and in kQuestionCount.
static_assert(kKinds.back().question == kLostChainsSaved);

}  // namespace

// The index is not checked at run time, so `question` must be one of the declared enumerators.
const QuestionKind& KindOf(Question question) { return kKinds[static_cast<size_t>(question)]; }

Question KeptQuestion(Kept how) {
  switch (how) {
    case Kept::kAsRead:
      return kEntryKeptAsRead;
    case Kept::kWithZeros:
      return kEntryKeptWithZeros;
    case Kept::kCut:
      return kEntryKeptCut;
    case Kept::kThroughCopy:
      return kRecordReadThroughCopy;
    case Kept::kWhole:
      return kEntryKeptWhole;
    case Kept::kFound:
      return kEntriesFound;
    case Kept::kWithout:
      return kRecordReadWithout;
    case Kept::kMended:
      return kRecordReadMended;
  }
  // Reached only by a value that no case names. The switch has no default label, so a compiler
  // that warns of unhandled enumerators can point out a new Kept value.
  return kEntryKeptAsRead;
}

const QuestionKind* FindQuestion(uint32_t code) {
  // Without this test a code of zero would match the first row, kEntryFailed, though it names no
  // kind.
  if (code == kErrorsOwn) return nullptr;
  for (const QuestionKind& kind : kKinds) {
    // The first match wins. kFolderLink and kFolderReachedTwice share kFolderLinkQuestion, so that
    // code gives the kFolderLink row; both rows agree in all but `question`, and the answer is the
    // same.
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

std::span<const QuestionKind> QuestionKinds() { return kKinds; }

Processor::MessageFlags AnswerUnattended(const Processor::MessageRequest& request) {
  // An unknown code, or zero, skips the switch and is declined below.
  if (const QuestionKind* kind = FindQuestion(request.code)) {
    switch (kind->unattended) {
      case Unattended::kAgree:
        return kOk;
      case Unattended::kSkip:
        // Where the button is not offered, the break leads to the refusals below: a kEntryRefused
        // request that offers only Retry and Cancel is answered kCancel. A kSkip kind is not
        // widened to kSkipAll.
        if (HasFlag(request.flags, kSkip)) return kSkip;
        break;
      case Unattended::kSkipAll:
        if (HasFlag(request.flags, kSkipAll)) return kSkipAll;
        break;
      case Unattended::kDecline:
        break;
    }
  }
  // Cancel is tried before No, so a request that offers both is cancelled.
  for (const Processor::MessageFlags refusal : {kCancel, kNo}) {
    if (HasFlag(request.flags, refusal)) return refusal;
  }
  return kNone;
}

}  // namespace DaProcessor
