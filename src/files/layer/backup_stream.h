// One entry of a file system travels from a producer to a consumer as a short sequence of typed
// streams. File archives store the same sequence. No stream has an end mark: it ends where its
// object ends. Errors are kept in the objects, as with files.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/base/bytes.h"
#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"
#include "runtime/base/simple_disk.h"
#include "runtime/base/uninitialized_bytes.h"

// The values are stored in archives. Consumers skip the kinds that they do not know.
enum class BackupStreamKind : uint8_t {
  kNone = 0,
  kAttributes = 1,     // The DOS attribute word, le32.
  kWindowsData = 2,    // Windows backup records: data, alternate streams, security.
  kEncryptedData = 3,  // Raw bytes of an encrypted NTFS entry; elsewhere only a directory marker.
  kData = 4,           // The file's bytes.
  kTimes = 5,          // BackupTimesRecord.
  kPosix = 6,          // BackupPosixHeader and its payload.
  kExtendedAttributes = 7,  // A row of BackupAttributeHeader, each with its name and value.
  // The flags of an ext2 inode that a user sets (chattr), le32 as the inode holds them; only where
  // it has any.
  kInodeFlags = 8,
  // Only in a drive's own sequence: the volume that it was saved from (see volume_identity.h).
  kVolumeIdentity = 9,
};

// Milliseconds since 1970, negative before it, as FileTimes holds them. Archives written before
// access times and the nanoseconds within each millisecond were kept hold the first two fields
// alone, and those written before births were kept the first six: readers take any such head, and
// older readers take the head that they know.
struct BackupTimesRecord {
  static constexpr size_t kShortSize = 16;

  sle64 write;
  sle64 creation;
  sle64 access;
  le32 write_ns;
  le32 creation_ns;
  le32 access_ns;
  sle64 birth;
  le32 birth_ns;
};
static_assert(sizeof(BackupTimesRecord) == 48);

BackupTimesRecord TimesRecordOf(const FileTimes& times);
// From a record of kShortSize bytes or of all of them; a nanosecond count out of range is damage.
FileTimes TimesOfRecord(ConstByteSpan record);

// A device's record goes on with its major and minor number (le32 each); a symbolic link's with
// the target's length in characters (le16) and the target in UTF-16 with a terminating 0.
struct BackupPosixHeader {
  le32 record_size;  // With this header.
  le32 entry_kind;   // An EntryKind.
  le32 user;
  le32 group;
  le32 mode;
};
static_assert(sizeof(BackupPosixHeader) == 20);

// An extended attribute of a Linux file system, followed by its name without the prefix that
// `name_space` stands for, and by its value. The numbers are ext2's: 1 "user.", 2 the POSIX access
// list, 3 the default one, 4 "trusted.", 6 "security.", 7 "system.".
struct BackupAttributeHeader {
  uint8_t name_space;
  uint8_t name_size;
  le16 reserved;
  le32 value_size;
};
static_assert(sizeof(BackupAttributeHeader) == 8);

// A kWindowsData stream is a row of these, each followed by its name and then its data.
struct WindowsStreamHeader {
  static constexpr uint32_t kData = 1;
  static constexpr uint32_t kSecurity = 3;
  static constexpr uint32_t kAlternateData = 4;
  static constexpr uint32_t kObjectId = 7;
  static constexpr uint32_t kReparseData = 8;
  static constexpr uint32_t kSparseBlock = 9;  // The data begins with its offset in the file, le64.

  // Bits of `attributes`.
  static constexpr uint32_t kHoldsSecurity = 2;
  static constexpr uint32_t kIsSparse = 8;

  le32 id;
  le32 attributes;
  le64 size;
  le32 name_size;  // In bytes.
};
static_assert(sizeof(WindowsStreamHeader) == 20);

// One stream while it is being written. The producer fills buffers that the stream hands out, so
// that a stream can pass them on without copying.
class file_backup_stream : public file_object {
 public:
  static constexpr size_t kDefaultBufferSize = 4096;

  // A buffer of which `length` bytes from `offset` on are valid; at first all of it.
  class raw_data {
   public:
    explicit raw_data(size_t capacity)
        : length(capacity),
          memory_(std::make_unique_for_overwrite<uint8_t[]>(capacity)),
          capacity_(capacity) {}

    ByteSpan whole() { return {memory_.get(), capacity_}; }
    ByteSpan valid() { return whole().subspan(offset, length); }

    size_t offset = 0;
    size_t length;

   private:
    std::unique_ptr<uint8_t[]> memory_;
    size_t capacity_;
  };

  virtual std::shared_ptr<raw_data> GetBuffer(size_t size = kDefaultBufferSize) {
    return std::make_shared<raw_data>(size);
  }
  // Appends the buffer's valid bytes to the stream.
  virtual void WriteBuffer(std::shared_ptr<raw_data> buffer) = 0;
  // The same for bytes that the producer holds already.
  virtual void WriteBytes(ConstByteSpan bytes);

  // Fills `room` with the bytes of a read, from `offset` of it on, on the producer's thread. It
  // throws what fails the read.
  using Reread = std::function<void(uint64_t offset, ByteSpan room)>;
  // Whether WriteLater hands its reads over to other threads now; otherwise it makes them itself.
  virtual bool TakesLaterReads() { return false; }
  // Appends `size` bytes that the medium holds where `read` says (see SimpleDisk::HandOverRead),
  // which another thread may read before they are used. A read that fails there is made again by
  // `reread`, in the order of the stream, at the latest when the stream is closed: whatever it uses
  // must live until then, and what it throws fails the stream.
  virtual void WriteLater(size_t size, const Fdisk::ConcurrentRead& read, Reread reread);
};

// Turns streams into the bytes that a writer stores for them, on any thread, so that the thread
// that writes them in order only places them (file_backup_writer::PlacePacked).
class backup_stream_packer {
 public:
  virtual ~backup_stream_packer() = default;
  // Appends the stream of `kind` and `content`, as the writer would store it, to `output`. Throws
  // std::bad_alloc.
  virtual void Pack(BackupStreamKind kind, ConstByteSpan content,
                    UninitializedBytes& output) const = 0;
  // Room in `output` that is enough for streams of so many bytes in all.
  static size_t Room(size_t streams, size_t bytes) { return bytes + bytes / 64 + streams * 64; }
};

// The producer's end. At most one stream is open at a time; destroying it closes it, and an error
// on closing is left in the writer.
class file_backup_writer : public virtual file_object {
 public:
  virtual std::unique_ptr<file_backup_stream> CreateStream(BackupStreamKind kind) = 0;
  // What packs streams for PlacePacked; null where the writer takes only streams that it makes.
  virtual std::shared_ptr<const backup_stream_packer> Packer() { return nullptr; }
  // Appends streams that Packer's packer made, with no stream open. `keep` holds their bytes
  // until the writer has done with them.
  virtual void PlacePacked(ConstByteSpan packed, std::shared_ptr<const void> keep);
};

// The consumer's end.
class file_backup_reader : public file_object {
 public:
  // Null at the end of the sequence, and after an error, which the reader then holds.
  virtual std::unique_ptr<i_file> NextStream(BackupStreamKind& kind) = 0;
};

class backup_callback {
 public:
  virtual ~backup_callback() = default;
  // The running total of bytes of the present entry.
  virtual void Progress(uint64_t bytes_done) = 0;
  virtual bool IsCancelled() { return false; }
  // A question about the named entry, which the receiver may put to the user; 0 is no answer.
  virtual uint32_t Query(file_object* /*object*/, std::u16string_view /*name*/) { return 0; }
};

struct BackupOptions {
  bool omit_security = false;
  bool decrypt = false;  // Encrypted files are saved as ordinary data.
};

// What a restore of entries tells its caller beside its errors.
struct RestoreReport {
  // A time lay beyond those that the target holds, and the nearest one that it holds was written.
  bool times_moved = false;
  // A folder's times, which the caller gives it once its contents are written
  // (SetEntryTimesRequest), as writing them would change its times again.
  std::optional<FileTimes> folder_times;
  // In the same way, a folder's inode flags: an immutable folder takes no entries.
  std::optional<uint32_t> folder_inode_flags;
  // The extended attributes of the entry that the target could not hold, by their full names.
  std::vector<std::string> attributes_left_out;
  // The named data streams of the entry, where the target keeps them in no form, as FAT keeps
  // none: by their names.
  std::vector<std::u16string> streams_left_out;
};

struct RestoreOptions {
  bool omit_security = false;  // Security descriptor, or owner and mode.
  bool omit_times = false;
  // Null gives a folder its times at once.
  RestoreReport* report = nullptr;
  // The caller ends with a DismountRequest and checks it, which saves a sync for every file. Each
  // file's data is still written out as the file ends, so that a failure to store it is that
  // file's.
  bool caller_flushes = false;
};

// What a producer has prepared of the entries that follow the one it was asked for, kept by the
// backup for as long as its walk runs. A producer may leave it empty.
class BackupAhead {
 public:
  virtual ~BackupAhead() = default;
};

struct BackupContext {
  file_backup_writer* writer = nullptr;
  backup_callback* callback = nullptr;  // May be null.
  BackupOptions options = {};
  // Null where the entries after this one in its folder are not all to be saved, as in an
  // increment, which must not read the data of files that it keeps: nothing is prepared ahead.
  std::unique_ptr<BackupAhead>* ahead = nullptr;
};

struct RestoreContext {
  file_backup_reader* reader = nullptr;
  backup_callback* callback = nullptr;  // May be null.
  RestoreOptions options = {};
};

// Asks a directory to produce an entry's sequence itself. kNotSupported means that it has not
// begun, and that the generic producer must do it.
struct BackupRequest : TaggedRequest<RequestTag("BKUP")> {
  BackupContext context;
  const file_identifier* entry = nullptr;  // Null for the directory itself.
};

// Asks an open file for reads of the medium that another thread may make for its `size` bytes at
// `position`, or for fewer at its end, as it would read them (see file_backup_stream::WriteLater).
// `position` lies on a sector. No reads, or kNotSupported, where the file cannot hand them over: it
// must then read them itself, and meets in its turn whatever stopped them.
struct HandOverReadsRequest : TaggedRequest<RequestTag("HORD")> {
  struct Read {
    Fdisk::ConcurrentRead from;
    size_t size;
  };
  uint64_t position = 0;
  uint64_t size = 0;
  std::vector<Read> reads;
};

// The same for making the named entry from a sequence. What a failure has created stays.
struct RestoreRequest : TaggedRequest<RequestTag("RSTR")> {
  RestoreContext context;
  std::u16string_view name;
};

// Asks a directory that passes each call on to another one, as a drive's passes it to its volume's,
// for that other directory where it holds the named entry under the very same name: the several
// calls that make one entry then go there straight. kNotSupported, and no directory, elsewhere.
// Only the directory `asked` answers, and not one to which a union or a wrapper passes it on, whose
// calls would not all have gone there.
struct EntryDirectoryRequest : TaggedRequest<RequestTag("EDIR")> {
  const i_dir* asked = nullptr;
  std::u16string_view name;
  std::unique_ptr<rio_dir> directory;
};

// Asks a directory of a volume whose names may end with dots and blanks, which Windows paths drop,
// as NTFS's POSIX names may, for the same directory taking the names in its paths as they stand:
// "trail." there is "trail.", not "trail". For names that come from a volume or an archive, never
// for a path that a user types. kNotSupported, and no directory, where the volume holds no such
// names. A drive's directory passes it on to its volume's with its own path, which the directory
// given then shows. As with EntryDirectoryRequest only the directory `asked` answers, and not one
// to which a wrapper passes it on, whose calls would not all have gone there.
struct ExactNamesRequest : TaggedRequest<RequestTag("EXNM")> {
  const i_dir* asked = nullptr;
  std::u16string_view drive_path;
  std::unique_ptr<rio_dir> directory;
};
