// The abstract files. A prefix tells the capability: i_ readable, o_ writable, s sequential with a
// size, r random access, rio_ all of them.
//
// Nothing here throws. A failing operation stores its error in the object and returns a neutral
// result; reads and writes move nothing while an error is pending. Test ok() after every call that
// matters: a short count alone is not an error. One object serves one thread at a time.

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/base/bytes.h"
#include "runtime/base/error.h"
#include "runtime/base/file_error.h"

struct FileRequest;

// The root of files, directories and iterators: it keeps the last error.
class file_object {
 public:
  file_object() = default;
  file_object(const file_object&) = delete;
  file_object& operator=(const file_object&) = delete;
  virtual ~file_object() = default;

  // Answers a typed request (file_request.h). An unknown one leaves kNotSupported, unless an
  // earlier and more telling error is pending.
  virtual void QueryExtension(FileRequest& request);

  bool ok() const { return !last_error_; }
  bool failed() const { return !ok(); }
  bool failed_with(FileError code) const { return last_error_.Is(code); }
  const ErrorRef& last_error() const { return last_error_; }

  void SetError(ErrorRef error) { last_error_ = std::move(error); }
  void SetError(ErrorOrigin code) { last_error_ = make_error(code); }
  void ClearError() { last_error_ = ErrorRef(); }

 private:
  ErrorRef last_error_;
};

class i_file : public virtual file_object {
 public:
  // Returns the number of bytes read; fewer than asked at the end of the file.
  virtual size_t Read(ByteSpan buffer) = 0;
};

class o_file : public virtual file_object {
 public:
  // Returns the number of bytes written. A full volume may give a short count without an error.
  virtual size_t Write(ConstByteSpan data) = 0;
  // Pushes buffered data to the medium. Closing a file cannot report an error, so a writer calls
  // this and tests ok() before it claims success.
  virtual void Flush() {}
};

class sized_file : public virtual file_object {
 public:
  virtual uint64_t Rewind() = 0;
  virtual uint64_t GetSize() = 0;
};

// The seeks return the new position.
class raccess_file : public virtual sized_file {
 public:
  uint64_t Rewind() override { return SeekSet(0); }
  uint64_t GetSize() override;

  virtual uint64_t SeekSet(uint64_t position) = 0;
  virtual uint64_t SeekCur(int64_t offset) = 0;
  virtual uint64_t SeekEnd(int64_t offset) = 0;
};

class si_file : public i_file, public virtual sized_file {};

class ri_file : public si_file, public virtual raccess_file {};

class ro_file : public o_file, public virtual raccess_file {
 public:
  // Cuts or extends the file; the position stays.
  virtual void SetSize(uint64_t size) = 0;
};

class rio_file : public ri_file, public ro_file {};

// Returns the object's error and leaves the object without one.
ErrorRef stream_take_error(file_object& object);

// One transfer that must be whole: a short one stores kEndOfFile or kDiskFull. Both return ok().
bool stream_read_exact(i_file& file, ByteSpan buffer);
bool stream_write_exact(o_file& file, ConstByteSpan data);

// Reads until the file ends or fails; test ok() afterwards.
Bytes stream_read_rest(i_file& file);

// For code that works with exceptions.
inline void ThrowIfFailed(const file_object& object) { ThrowIfError(object.last_error()); }
