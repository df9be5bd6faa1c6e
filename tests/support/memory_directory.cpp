/*
 * Answers directory and file calls from a map of names to bytes, so that a test can set up, break
 * and inspect a medium without a disk. The state lies in the caller's Medium: directories and
 * files hold a reference to it, so a change made through one is seen by the others at once. A call
 * that fails returns null, 0 or nothing, and leaves its FileError in the object it was made on.
 * The Medium's hooks are asked in the course of these calls and can turn them into failures.
 */
#include "support/memory_directory.h"

namespace support {
namespace {

// Asks the hook even if the object has failed already, then reports whatever error the object
// holds, old or new. Directory therefore clears its error before it comes here. Nothing in File
// does, so one failed write also stops the later reads and writes of that File.
bool Fails(Medium& medium, file_object& object) {
  if (medium.fails && medium.fails()) object.SetError(FileError::kWrite);
  return object.failed();
}

class File final : public rio_file {
 public:
  File(Medium& medium, std::u16string_view name) : medium_(medium), name_(name) {}

  size_t Read(ByteSpan buffer) override {
    // The end of the file is a count of 0 and no error. A position past the end must stop here
    // too, or the subtraction below would wrap round. With 10 bytes and the position at 8, a
    // buffer of 4 gets 2 bytes, and the next read gets 0.
    if (failed() || position_ >= bytes().size()) return 0;
    if (medium_.unreadable && medium_.unreadable(name_, position_)) {
      SetError(FileError::kRead);
      return 0;
    }
    const size_t count = std::min(buffer.size(), bytes().size() - position_);
    std::memcpy(buffer.data(), bytes().data() + position_, count);
    position_ += count;
    return count;
  }

  size_t Write(ConstByteSpan data) override {
    if (Fails(medium_, *this) || data.empty()) return 0;
    // Grows the file but never cuts it: 4 bytes written at position 8 of a 10-byte file make it 12
    // long, and at position 2 leave it at 10.
    bytes().resize(std::max(bytes().size(), position_ + data.size()));
    std::memcpy(bytes().data() + position_, data.data(), data.size());
    position_ += data.size();
    return data.size();
  }

  void Flush() override { Fails(medium_, *this); }
  void SetSize(uint64_t size) override { bytes().resize(size); }
  uint64_t SeekSet(uint64_t position) override { return position_ = position; }
  // A negative offset works through unsigned wrap-round: from 10, an offset of -4 gives 6. No seek
  // checks the position against the size.
  uint64_t SeekCur(int64_t offset) override { return position_ += offset; }
  uint64_t SeekEnd(int64_t offset) override { return position_ = bytes().size() + offset; }

 private:
  // Looked up anew on each use, since the file may have been resized or emptied meanwhile. Throws
  // std::out_of_range once the name has been deleted or moved away.
  Bytes& bytes() { return medium_.files.at(name_); }

  Medium& medium_;
  std::u16string name_;
  uint64_t position_ = 0;
};

// Walks the files that there were when it was made.
class Listing final : public i_dir::iterator {
 public:
  explicit Listing(const Medium& medium) {
    for (const auto& [name, bytes] : medium.files) entries_.emplace_back(name, bytes.size());
    // An empty listing is at its end from the start. GetName and GetSize throw there, so the error
    // has to be checked before them.
    if (entries_.empty()) SetError(FileError::kEndOfFile);
  }

  void Next() override {
    if (++position_ >= entries_.size()) SetError(FileError::kEndOfFile);
  }
  std::unique_ptr<file_identifier> GetIdentifier() override { return nullptr; }
  std::u16string GetName() override { return entries_.at(position_).first; }
  uint64_t GetSize() override { return entries_.at(position_).second; }
  EntryKind GetKind() override { return EntryKind::kFile; }

 private:
  std::vector<std::pair<std::u16string, uint64_t>> entries_;
  size_t position_ = 0;
};

class Directory final : public rio_dir {
  using Name = std::u16string_view;
  using Id = const file_identifier*;

 public:
  explicit Directory(Medium& medium) : medium_(medium) {}

  EntryKind GetDirKind() override { return medium_.kind; }

  std::unique_ptr<ri_file> OpenFile(Name name, bool shared) override {
    return OpenFileReadWrite(name, shared);
  }
  std::unique_ptr<rio_file> OpenFileReadWrite(Name name, bool) override {
    return Exists(name) ? std::make_unique<File>(medium_, name) : nullptr;
  }
  std::unique_ptr<rio_file> CreateFile(Name name, bool, uint32_t) override {
    ClearError();
    if (Fails(medium_, *this)) return nullptr;
    // A name that exists already is not refused: its content is dropped, also for a File still
    // open on it.
    medium_.files[std::u16string(name)].clear();
    return std::make_unique<File>(medium_, name);
  }
  void DeleteFile(Name name) override {
    if (!Exists(name) || Fails(medium_, *this)) return;
    medium_.files.erase(std::u16string(name));
    if (medium_.fails_once_deleted && medium_.fails_once_deleted(name)) {
      SetError(FileError::kWrite);
    }
  }
  void MoveDirectory(Name from, Name to) override {
    // The target is checked first. If it is free, this leaves kNotFound behind, which the check of
    // the source then clears. Moving a file onto its own name gives kAlreadyExists.
    if (Exists(to)) return SetError(FileError::kAlreadyExists);
    if (!Exists(from) || Fails(medium_, *this)) return;
    // The map node is taken out and put back under its new key, so the content is not copied.
    auto entry = medium_.files.extract(std::u16string(from));
    entry.key() = to;
    medium_.files.insert(std::move(entry));
  }

  SpaceInfo GetSpaceInfo() override {
    uint64_t free = medium_.capacity;
    // The capacity is reported and not enforced, so the files may outgrow it. The minimum stops
    // the count at 0: with a capacity of 100 and files of 70 and 50, it goes to 30 and then to 0.
    for (const auto& [name, bytes] : medium_.files) free -= std::min(free, bytes.size());
    return {medium_.capacity, free, free};
  }
  void QueryExtension(FileRequest& request) override {
    ClearError();
    if (request.Is<DismountRequest>()) {
      Fails(medium_, *this);
    } else if (!medium_.answers || !medium_.answers(request)) {
      SetError(FileError::kNotSupported);
    }
  }

  std::unique_ptr<rio_dir> OpenDir(Name) override { return OpenDirectory(medium_); }
  std::unique_ptr<rio_dir> OpenParentDir(Name&) override { return OpenDirectory(medium_); }
  DirRelation Compare(i_dir*) override { return DirRelation::kUnrelated; }
  int CompareIds(const file_identifier&, const file_identifier&) override { return 0; }

  void CreateDirectory(Name, uint32_t) override { Refuse(); }
  void RemoveDirectory(Name) override { Refuse(); }
  std::unique_ptr<iterator> CreateIterator() override { return std::make_unique<Listing>(medium_); }
  std::unique_ptr<iterator> Find(Name) override { return Refuse(); }
  std::unique_ptr<iterator> IteratorAt(Id) override { return Refuse(); }
  std::unique_ptr<iterator> GetIdentifier() override { return Refuse(); }
  std::unique_ptr<ri_file> OpenFileAt(iterator*, bool) override { return Refuse(); }
  std::unique_ptr<ri_file> OpenFileById(Id, bool) override { return Refuse(); }
  std::unique_ptr<rio_file> OpenFileReadWriteAt(iterator*, bool) override { return Refuse(); }
  std::unique_ptr<rio_file> OpenFileReadWriteById(Id, bool) override { return Refuse(); }
  std::unique_ptr<rio_dir> OpenDirAt(iterator*) override { return Refuse(); }
  std::unique_ptr<rio_dir> OpenDirById(Id) override { return Refuse(); }

 private:
  // Starts an operation as well as testing the name: an old error is cleared, and kNotFound is
  // already set when this returns false.
  bool Exists(Name name) {
    ClearError();
    if (!medium_.files.contains(std::u16string(name))) SetError(FileError::kNotFound);
    return ok();
  }

  // A null pointer constant converts to whichever unique_ptr the calling override returns, so one
  // helper serves them all.
  std::nullptr_t Refuse() {
    SetError(FileError::kNotSupported);
    return nullptr;
  }

  Medium& medium_;
};

}  // namespace

std::vector<std::u16string> Medium::Names() const {
  std::vector<std::u16string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

std::unique_ptr<rio_dir> OpenDirectory(Medium& medium) {
  return std::make_unique<Directory>(medium);
}

}  // namespace support
