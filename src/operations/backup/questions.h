// Every question that a run may put to its user about one thing that it met, told once: what it
// asks (its code, icon and buttons), what Skip and Skip all mean for it, and what a caller without
// a user, as the script, answers. ArchProgress asks its questions by their kinds; the script's
// messenger answers any request by the kind that its code names, and declines the rest.
//
//   const QuestionKind& kind = KindOf(Question::kEntryRefused);    // to ask
//   if (const QuestionKind* known = FindQuestion(request.code))    // to answer unattended
//     return known->unattended == Unattended::kSkip ? kSkip : ...;
//
// A Skip of a question whose `skip_leaves_out` is set leaves out one entry, which the run's
// LeftOut record names with the kind; after Skip all the run's later questions of that kind are
// not put, and their entries go into the record unasked.
#pragma once

#include <cstdint>
#include <span>

#include "framework/batch/messenger.h"
#include "runtime/base/file_error.h"
#include "runtime/catalogue/text.h"

namespace DaProcessor {

// The code of a question about one entry that the target of a restore refused: its name, its place
// or its rights. Skipping it leaves out that entry alone, so a caller without a user may do so.
inline constexpr uint32_t kEntryRefusedQuestion = make_error_code(11, 1300);
// The code of a question about one entry that the target's file system cannot hold as it is: its
// size, the length of its name or a character in it, which the question's details say. As with
// kEntryRefusedQuestion, skipping it leaves out that entry alone.
inline constexpr uint32_t kEntryNotHeldQuestion = make_error_code(11, 1306);
// The code of a question about one entry of a backup's source that could not be read. The archive
// has taken no part of it, and a medium that is gone or full is never asked about this way, so a
// caller without a user may skip it.
inline constexpr uint32_t kEntryUnreadableQuestion = make_error_code(11, 1290);
// The code of a question about a part of a folder whose entries could not be read, as a lost block
// of it: the entries that it held are lost whatever the answer, and the folder's others are not.
// Skipping it is all a caller without a user can do; Skip all holds for the run's later parts.
inline constexpr uint32_t kFolderPartQuestion = make_error_code(11, 8730);
// The code of a question about a place where a damaged volume's file is kept as it was read, its
// bytes perhaps another's: the file is kept whatever the answer, and the place is named as such.
// Skipping it is all a caller without a user can do; Skip all holds for the run's later places.
inline constexpr uint32_t kKeptAsReadQuestion = make_error_code(11, 8731);
// The same of a file kept with zeros where its map names blocks that cannot hold its data, of a
// file or folder kept up to where its chain ends or loops, and of a lost record of a volume that is
// read through its copy.
inline constexpr uint32_t kKeptWithZerosQuestion = make_error_code(11, 8776);
inline constexpr uint32_t kKeptCutQuestion = make_error_code(11, 8777);
inline constexpr uint32_t kReadThroughCopyQuestion = make_error_code(11, 8778);
// The same of a lost record of a volume that has no copy, which the volume is read without.
inline constexpr uint32_t kReadWithoutQuestion = make_error_code(11, 21020);
// The same of a record of a volume that the volume is read past as its mending in memory leaves it.
inline constexpr uint32_t kReadMendedQuestion = make_error_code(11, 21720);
// The same of a file or folder kept whole where what the volume says of it is damaged.
inline constexpr uint32_t kKeptWholeQuestion = make_error_code(11, 8766);
// The same of the note of the files and folders that lost folders held, found again by their
// inodes.
inline constexpr uint32_t kFoundQuestion = make_error_code(11, 8852);
// The code of a question about a link to a folder, which a copy of files neither follows nor keeps,
// and about an entry of a damaged volume that leads to a folder which the walk has already been
// through. Skipping it is all there is to do, so a caller without a user may do so; Skip all leaves
// out the run's later entries of that kind unasked.
inline constexpr uint32_t kFolderLinkQuestion = make_error_code(11, 1304);
// The code of the report, once at the end of a restore, of the extended attributes that the target
// could not hold: a failure to bring back all that the archive holds, which the run's status says.
inline constexpr uint32_t kAttributesLeftOutNotice = make_error_code(11, 19891);
// The same for the named data streams that the target keeps in no form, as FAT keeps none.
inline constexpr uint32_t kStreamsLeftOutNotice = make_error_code(11, 6200);
// The same for the chains of clusters of a target volume left in use that were saved as files: the
// target holds what the run did not write, which a user is to look at.
inline constexpr uint32_t kLostChainsSavedNotice = make_error_code(11, 20170);

enum class Question : uint8_t {
  // One entry of a run on files failed for a reason that only a user can weigh: Retry, Skip or
  // Cancel, under the error's own code.
  kEntryFailed,
  // An entry of a backup's source, or of the volume in a restore's image, that could not be read.
  kEntryUnreadable,
  // A part of a folder of a backup's source, or of the volume in a restore's image, whose entries
  // could not be read, as a lost block: a part of the folder, counted as such, not as one entry.
  kFolderPartLost,
  // A file of a backup's source, or of the volume in a restore's image, that is kept with bytes as
  // they were read, as a block that two files claim: named apart, neither left out nor whole.
  kEntryKeptAsRead,
  // The same of a file kept with zeros in place of bytes that its map cannot give, of a file or
  // folder kept up to where its chain ends or loops, and of a volume read through the copy of a
  // lost record.
  kEntryKeptWithZeros,
  kEntryKeptCut,
  kRecordReadThroughCopy,
  // A volume read without a lost record that has no copy.
  kRecordReadWithout,
  // A volume read as a record of it is mended in memory: a journal replayed, a count taken by the
  // volume's other records.
  kRecordReadMended,
  // A file or folder kept whole, all that it holds read, where a record of it is damaged.
  kEntryKeptWhole,
  // The files and folders that lost folders held, found again by their inodes and kept apart.
  kEntriesFound,
  // A link to a folder, left out whatever the answer.
  kFolderLink,
  // An entry of a damaged volume that leads to a folder already walked, left out whatever the
  // answer.
  kFolderReachedTwice,
  // An entry that the target of a restore refused.
  kEntryRefused,
  // An entry that the target's file system cannot hold as it is.
  kEntryNotHeld,
  // The target of a restore refuses every entry alike: its medium is protected against writing or
  // its volume forbids changes. Only Cancel.
  kTargetRefusesAll,
  // A medium failed or data came damaged, which the next entry would meet again: Retry or Cancel.
  kMediumFailed,
  // Driver injection's questions, which it puts itself: a driver storage that cannot be reached,
  // a device without a driver, a driver's file that is missing. Skip all goes on without any of
  // that kind.
  kDriverStorageUnreachable,
  kDriverMissing,
  kDriverFileMissing,
  // A driver's file whose name would lead out of the driver's folder: Skip leaves out that file.
  kDriverFileLeftOut,
  // A backup's volume whose file system cannot be read: OK images it sector by sector.
  kSectorBySector,
  // The notices at the end of a restore that some attributes or named streams stayed behind.
  kAttributesLeftOut,
  kStreamsLeftOut,
  // The notice at the end of a restore that a target's lost chains were saved as files.
  kLostChainsSaved,
};

inline constexpr size_t kQuestionCount = static_cast<size_t>(Question::kLostChainsSaved) + 1;

// What a caller without a user answers.
enum class Unattended : uint8_t {
  kDecline,  // Cancel or No: the run stops where a user would be asked.
  kSkip,
  kSkipAll,
  kAgree,  // OK.
};

struct QuestionKind {
  Question question;
  // Zero for a question that has the code of the error that it is about.
  uint32_t code;
  // Icon and buttons, as ArchProgress asks; none for a question that another part of the program
  // puts in its own words.
  Processor::MessageFlags asks;
  // Skip leaves out one entry, and the run's record names it.
  bool skip_leaves_out;
  Unattended unattended;
  // What a caller without a user says once it has answered; none when the question says it all.
  TextId unattended_line;
  // A notice that the run has gone without parts of some entries: the run's record notes it, and
  // its status says so.
  bool leaves_parts = false;
};

// The kind of `question`.
const QuestionKind& KindOf(Question question);
// The question about a place that a damaged volume keeps as `how` says.
Question KeptQuestion(Kept how);
// The kind that a request of `code` is of; none for a code of an error's own.
const QuestionKind* FindQuestion(uint32_t code);
// Every kind, in the order of Question.
std::span<const QuestionKind> QuestionKinds();

// How a caller without a user answers `request`: as the kind of its code says, where the request
// offers that button (a kind that is agreed to is answered kOk whatever it offers); else it
// declines with the Cancel or the No that the request offers, or answers kNone.
Processor::MessageFlags AnswerUnattended(const Processor::MessageRequest& request);

}  // namespace DaProcessor
