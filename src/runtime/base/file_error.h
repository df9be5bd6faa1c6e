// The error codes of files and directories.

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/base/error.h"

inline constexpr uint32_t kFileErrorFacility = 4;

enum class FileError : uint32_t {
  kRead = 0x40001,
  kEndOfFile = 0x40002,  // Also the end of a directory listing.
  kWrite = 0x40003,
  kDiskFull = 0x40004,
  kSeek = 0x40005,
  kOutOfMemory = 0x40006,
  kOpen = 0x40007,
  kDelete = 0x40008,
  kRename = 0x40009,
  kCreate = 0x4000A,
  kNotReady = 0x4000B,
  kReadOnly = 0x4000C,
  kDamaged = 0x4000D,
  kNotSupported = 0x4000E,
  kCancelled = 0x4000F,
  kBusy = 0x40010,
  kNotFound = 0x40011,
  kNotLastVolume = 0x40012,
  kAlreadyExists = 0x40013,
  kAccessDenied = 0x40014,
  kNetworkDown = 0x40015,
  kTimedOut = 0x40016,
  kLock = 0x40017,
  kUnexplained = 0x40018,  // Has no text of its own.
  kBackup = 0x40019,
  kRestore = 0x4001A,
};

// The cause of kReadOnly where a volume refuses every change for its state or its format, whatever
// the entry; its text says why.
enum class VolumeError : uint32_t { kRefusesChanges = 0x40030 };

// The target's file system cannot hold one entry as the source has it: its size, the length of its
// name or a character in it. The text says which. It concerns that entry alone, so a restore names
// it and goes on with the rest.
enum class EntryError : uint32_t { kNotHeld = 0x40031 };

// What a folder's listing gives, once a retry has read them, at a place whose entries it gave up
// on: they follow in the listing, so the place is no entry any more. A walk passes over it without
// a word, keeps the listing whole and names nothing as left out; the text says what happened, for
// a caller that shows it.
enum class ListingError : uint32_t { kPlaceRead = 0x40032 };
// Whether the error or one of its causes is ListingError::kPlaceRead.
bool IsPlaceRead(ErrorRef error);

// A part of a folder whose entries a listing could not read, such as a block that failed or whose
// records are none: it is listed as a place of the folder that fails, and stands for the entries
// that it held. A walk that leaves it out loses a part of a folder, not one entry. Where the volume
// itself tells how many entries that part held at least, `entries` says so; a guess never does.
struct FolderPartLoss {
  std::optional<uint64_t> entries;
  // The sectors of the volume that held the part, where they held nothing else: a walk that meets
  // the part for them knows what they cost.
  struct Sectors {
    uint64_t first = 0;
    uint64_t count = 0;
  };
  std::optional<Sectors> sectors;
};
// `error`, as the error of such a part.
ErrorRef AsFolderPartLoss(const ErrorRef& error, std::optional<uint64_t> entries = std::nullopt,
                          std::optional<FolderPartLoss::Sectors> sectors = std::nullopt);
// What the error or one of its causes says of such a part; nothing for any other error.
std::optional<FolderPartLoss> FolderPartLossOf(ErrorRef error);

// A place that a listing names where it keeps what a damaged volume holds there, in one of these
// ways: the entry itself is listed and read, so a walk that passes over the place loses nothing,
// but names it as kept so and not as left out.
enum class Kept : uint8_t {
  // A file's bytes as they were read, which may be another's: blocks that two maps claim, a map
  // read as data, chains that cross.
  kAsRead = 1,
  // A file with zeros where its map names blocks that cannot hold its data, and its other bytes as
  // read.
  kWithZeros,
  // A file or folder up to where its chain or map ends or comes back to itself.
  kCut,
  // No entry: a lost record of the volume, which is read through the copy that the volume keeps.
  kThroughCopy,
  // A file or folder whole, all that it holds read and its own, where what the volume says of it is
  // damaged: a folder whose size is wrong, read by its blocks; an index entry whose name is lost,
  // taken by the file's own record.
  kWhole,
  // No entry: a note of the files and folders that lost folders held, found again by their inodes
  // and kept under a folder of their own at the volume's root.
  kFound,
  // No entry: a lost record of the volume that has no copy, which the volume is read without: what
  // it holds is done without, as an index that only changes use, or the file system's standard
  // stands in for it, as a table of upper case.
  kWithout,
  // No entry: a record of the volume that asks for work or says what cannot be, which the volume is
  // read past as that work or its other records mend it, in memory alone: a journal whose
  // transactions are replayed, a count taken by the other fields or by the groups.
  kMended,
};
inline constexpr size_t kKeptKinds = 8;
static_assert(static_cast<size_t>(Kept::kMended) == kKeptKinds);
ErrorRef AsKept(const ErrorRef& error, Kept how);
// How the error or one of its causes says the place is kept; nothing for any other error.
std::optional<Kept> KeptOf(ErrorRef error);
// Whether the error's own record, not a cause, is a note of entries found again (Kept::kFound):
// such a note tells no failure, and its line goes without a code.
bool IsFoundNote(const ErrorRef& error);

// What the user reads for a code; "" when it has no text or is no file error.
const char16_t* FileErrorText(uint32_t code);
// The error of `origin` over a volume whose file system no driver knows, whose text says so.
ErrorRef NoKnownFileSystemError(ErrorOrigin origin);
