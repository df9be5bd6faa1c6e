// Typed requests for file_object::QueryExtension: what only some files or directories can do.
//
//   DismountRequest request;                   // the asker
//   directory.QueryExtension(request);
//
//   if (auto* times = request.As<SetTimesRequest>()) ...   // the one who answers
//
// These are the requests of the file-system drivers; other layers declare theirs the same way.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/bytes.h"
#include "runtime/base/error.h"

consteval uint32_t RequestTag(const char (&letters)[5]) {
  return letters[0] | letters[1] << 8 | letters[2] << 16 | letters[3] << 24;
}

struct FileRequest {
  const uint32_t tag;

  // This request as a `Request`, or null when it is another one. A tag belongs to one type.
  template <class Request>
  Request* As() {
    return Is<Request>() ? static_cast<Request*>(this) : nullptr;
  }
  template <class Request>
  bool Is() const {
    return tag == Request::kTag;
  }

 protected:
  explicit FileRequest(uint32_t request_tag) : tag(request_tag) {}
};

template <uint32_t Tag>
struct TaggedRequest : FileRequest {
  static constexpr uint32_t kTag = Tag;
  TaggedRequest() : FileRequest(Tag) {}
};

// Requests to a directory.

// Writes out everything that the volume keeps in memory and lets go of the medium.
struct DismountRequest : TaggedRequest<RequestTag("DMNT")> {};

// Asks what the file system of the directory's volume can hold: the largest file, and the longest
// name, counted in UTF-16 units or, where the volume stores names as bytes, in those bytes. A
// directory that does not answer holds whatever names and sizes can count.
struct VolumeLimitsRequest : TaggedRequest<RequestTag("VLIM")> {
  std::u16string_view file_system;  // As "FAT32", "ext3" or "NTFS".
  uint64_t largest_file = UINT64_MAX;
  size_t longest_name = SIZE_MAX;
  bool name_in_bytes = false;
};

// Asks what tells the directory's volume from another: its file system, the serial number or UUID
// that its formatting gave it (as the boot sector or superblock holds it; empty where it has none)
// and its size in bytes, as the file system counts it.
struct VolumeIdentity {
  std::u16string file_system;
  Bytes serial;
  uint64_t size = 0;
};

struct VolumeIdentityRequest : TaggedRequest<RequestTag("VLID")> {
  VolumeIdentity identity;
};

// Asks for the places that the listing of the volume's root gives the records of the volume that
// were read through their copies or found damaged as it was mounted: the names of entries that
// stand, in that listing, for what the volume lost.
struct VolumeNotesRequest : TaggedRequest<RequestTag("VNOT")> {
  std::vector<std::u16string> places;
};

// Asks for the files that the repair of a volume left in use made, as a checker makes them, of the
// chains of clusters that no entry named: each by its path from the volume's root
// ("\\FSCK0000.REC") and its size; and how many more chains it found that the root had no room
// for, which stay taken as they were. The run that wrote the volume names them.
struct SavedChainsRequest : TaggedRequest<RequestTag("SVCH")> {
  struct Saved {
    std::u16string path;
    uint64_t bytes = 0;
  };
  std::vector<Saved> saved;
  uint64_t left_taken = 0;
};

// Asks for the key of the holder (the partition) on which the directory lies.
struct HolderKeyRequest : TaggedRequest<RequestTag("GSYP")> {
  uint32_t holder_key = 0;
};

// To a FAT root: makes the named entries its first two, as a DOS boot sector expects them.
struct MoveEntriesFirstRequest : TaggedRequest<RequestTag("MKFF")> {
  std::u16string_view first;
  std::u16string_view second;  // May be empty.
};

// To an NTFS directory: whether listings of the volume leave out its system files.
struct SystemFilesRequest : TaggedRequest<RequestTag("SYPR")> {
  bool set = false;  // False asks for the present value.
  bool hide = false;
};

struct SetShortNameRequest : TaggedRequest<RequestTag("SSFN")> {
  std::u16string_view name;
  std::u16string_view short_name;
};

// Replaces an entry's raw access-control block.
struct SetSecurityRequest : TaggedRequest<RequestTag("SRSQ")> {
  std::u16string_view name;
  ConstByteSpan data;
};

// Gives an entry the extended attributes of a kExtendedAttributes stream (see backup_stream.h) in
// place of those that it has. kNotSupported where the volume keeps none.
struct SetExtendedAttributesRequest : TaggedRequest<RequestTag("SXAT")> {
  std::u16string_view name;
  ConstByteSpan attributes;
  // Answered: those that the volume could not hold beside the others, by their full names.
  std::vector<std::string> left_out;
};

// The flags of a Linux inode that a user sets (chattr: immutable, append-only, no-dump and the
// others), of the named entry: read, or with `set` given those of `flags` in place of its own.
// kNotSupported where the volume keeps none.
struct InodeFlagsRequest : TaggedRequest<RequestTag("INFL")> {
  // As ext2 numbers them.
  static constexpr uint32_t kImmutable = 0x10;
  static constexpr uint32_t kAppendOnly = 0x20;

  std::u16string_view name;
  bool set = false;
  uint32_t flags = 0;  // Answered where it is read.
};

// What identifies the directory on its volume, the same by whichever path it was reached: the
// volume's own number for it (an inode, a first cluster, a record). kNotSupported where the
// provider has none.
struct FolderIdentityRequest : TaggedRequest<RequestTag("FLID")> {
  const void* volume = nullptr;
  uint64_t folder = 0;
};

// Requests to an iterator.

// Asks for the entry's raw access-control block; it is empty when the entry has none.
struct GetSecurityRequest : TaggedRequest<RequestTag("GRSQ")> {
  Bytes data;
};

// Asks an iterator that stands on a file for the notes on the file's losses that only a read of
// its data tells, as the units of a compressed file that do not expand, which a listing judges at
// its next step. A walk that lists a whole folder before it copies anything of it asks kDefer as
// it lists: where `deferred` comes back true, the listing leaves those notes out, and the walk
// asks kTake of an iterator at the file (IteratorAt) once it has copied it. That gives them, as the
// copy's read judged them, in `notes`, to stand just behind the file where the listing would have
// given them, so that the file's data is expanded once.
struct DataNotesRequest : TaggedRequest<RequestTag("DNOT")> {
  enum class Step { kDefer, kTake };
  Step step = Step::kDefer;
  bool deferred = false;
  struct Note {
    std::u16string place;  // The name of the entry that the listing would have given.
    ErrorRef reason;
  };
  std::vector<Note> notes;
};

// Requests to a file.

struct FileExtent {
  uint64_t start = 0;
  uint64_t length = 0;

  bool operator==(const FileExtent&) const = default;
};

// Asks which byte ranges of a sparse file hold data.
struct AllocationMapRequest : TaggedRequest<RequestTag("ALCM")> {
  uint64_t offset = 0;
  uint64_t length = 0;
  std::vector<FileExtent> extents;
};

// Milliseconds since 1970, negative before it; 0 where a time is not known. The nanoseconds within
// each millisecond, below kNanosecondsPerMs, where the file system keeps times that fine.
//
// `creation` is NTFS's and FAT's creation time, and ext's change time, which stood for it before
// ext kept a creation time of its own. `birth` is the time the entry was made wherever the volume
// keeps one: NTFS's and FAT's creation time again, ext's crtime where its inodes have the field.
struct FileTimes {
  static constexpr uint32_t kNanosecondsPerMs = 1'000'000;

  int64_t write = 0;
  int64_t creation = 0;
  int64_t access = 0;
  uint32_t write_ns = 0;
  uint32_t creation_ns = 0;
  uint32_t access_ns = 0;
  int64_t birth = 0;
  uint32_t birth_ns = 0;

  bool operator==(const FileTimes&) const = default;

  // For a volume of one creation time, as NTFS and FAT: the birth where it is known, else what the
  // creation stands for, as in archives made before births were kept.
  FileTimes WithBirthAsCreation() const {
    FileTimes times = *this;
    if (birth != 0 || birth_ns != 0) {
      times.creation = birth;
      times.creation_ns = birth_ns;
    }
    return times;
  }
};

struct SetTimesRequest : TaggedRequest<RequestTag("SFTM")> {
  FileTimes times;
  // Set by the file system where it could not hold one of the times, and wrote the nearest one that
  // it can instead. Only a coarser step, as FAT's two seconds, does not count.
  bool moved = false;
};

// Gives the named entry, a folder as well as a file, its times, as SetTimesRequest gives a file.
// An empty name stands for the folder itself, where its file system can reach it.
struct SetEntryTimesRequest : TaggedRequest<RequestTag("SETM")> {
  std::u16string_view name;
  FileTimes times;
  bool moved = false;  // As in SetTimesRequest.
};

// Asks for the sector that holds the byte at the file's position. Where the file system stores
// the byte compressed with others, every sector of them holds part of it: `runs` are those
// sectors, and `sector` is the first of them; otherwise it is `sector` alone.
struct SectorRequest : TaggedRequest<RequestTag("GSEC")> {
  struct Run {
    uint64_t first = 0;
    uint64_t count = 0;
  };
  uint64_t sector = 0;
  std::vector<Run> runs;
  bool from_data_area = false;  // Counted from the FAT data area, not from the volume's start.
};

// Writes the file's data to the medium now, apart from its entry and the volume's own structures,
// so that a failure to store it is this request's and not a later flush's. The medium is not made
// to keep it yet.
struct WriteOutRequest : TaggedRequest<RequestTag("WOUT")> {};

// Makes the medium keep what has been written to the file, and the volume's structures that place
// it, while the file's entry, with its size and where it begins, waits for the volume's next flush:
// the entry then never reaches the medium ahead of what it points at.
struct KeepContentsRequest : TaggedRequest<RequestTag("KCNT")> {};

// Makes the first `length` bytes of a FAT file contiguous on the volume.
struct DefragmentRequest : TaggedRequest<RequestTag("DFRG")> {
  uint64_t length = 0;
};
