/*
 * Reads, writes and compares file trees through the directory interfaces, turning the errors these
 * keep into exceptions. Reading walks the iterators recursively into a map from path to content.
 * The random changes go to the volume and to such a map in step, so a caller can compare the two
 * afterwards. Errors belong to the object that was called: a failed open is looked up on the
 * directory, a failed read or write on the file.
 */
#include "support/directory_access.h"

#include <random>

#include "runtime/base/file_error.h"
#include "runtime/base/file_request.h"

namespace support {
namespace {

std::u16string Wide(const std::string& text) {
  return std::u16string(Processor::String::FromUtf8(text).View());
}

Bytes ReadToEnd(i_file& file) {
  Bytes content;
  Bytes piece(100'000);
  // A count of 0 ends the loop, be it the end of the file or a failure, so the error is looked at
  // afterwards.
  while (const size_t size = file.Read(piece)) {
    content.insert(content.end(), piece.begin(), piece.begin() + size);
  }
  ThrowIfFailed(file);
  return content;
}

template <class Visit>
void ForEachEntry(i_dir& directory, Visit visit) {
  const auto entry = directory.CreateIterator();
  ThrowIfFailed(directory);
  for (; entry->ok(); entry->Next()) visit(*entry);
  // The loop also stops when the iterator fails, and only at_end tells that from a full listing.
  if (!entry->at_end()) ThrowIfFailed(*entry);
}

// Paths are joined with "/" and have none in front. Only regular files are entered, so an empty
// folder leaves no trace in the tree.
void CollectTree(i_dir& directory, const std::string& prefix, FileTree& tree) {
  ForEachEntry(directory, [&](i_dir::iterator& entry) {
    const std::string path = prefix + Processor::String(entry.GetName()).ToUtf8();
    if (IsDirectory(entry.GetKind())) {
      const auto child = directory.OpenDirAt(&entry);
      ThrowIfFailed(directory);
      CollectTree(*child, path + "/", tree);
    } else if (entry.GetKind() == EntryKind::kFile) {
      const auto file = directory.OpenFileAt(&entry, true);
      ThrowIfFailed(directory);
      tree[path] = ReadToEnd(*file);
    }
  });
}

// Makes each change on the volume first or along with the model: `tree_` holds the files,
// `folders_` the folders, each with a "/" at its end.
class RandomChanger {
 public:
  RandomChanger(rio_dir& root, FileTree& tree, uint64_t seed, size_t largest, bool any_character)
      : root_(root), tree_(tree), random_(seed), largest_(largest), any_character_(any_character) {}

  void Step() {
    // With no file left, the step has to make one, as SomeFile needs a tree that is not empty.
    // Otherwise edits are the most frequent, at 3 in 10.
    switch (tree_.empty() ? 0 : Below(10)) {
      case 0:
      case 1:
        return Replace(NewPath());
      case 2:
        return Replace(SomeFile());
      case 3:
      case 4:
      case 5:
        return Edit(SomeFile());
      case 6:
        return MoveFile(SomeFile());
      case 7:
        return Delete(SomeFile());
      case 8:
        return MakeFolder();
      default:
        return MoveOrRemoveFolder();
    }
  }

 private:
  size_t Below(size_t limit) { return random_() % limit; }
  // One time in three the size may come near `largest_`, otherwise it stays below 3000. It may be
  // 0. `largest_` itself must not be 0, since Below divides by it.
  Bytes Content() { return RandomContent(Below(Below(3) == 0 ? largest_ : 3000), random_()); }
  // Returns a copy of the key, which stays usable after the entry is erased or extracted.
  std::string SomeFile() { return std::next(tree_.begin(), Below(tree_.size()))->first; }

  std::string NewPath() {
    const std::string stems[] = {"F",    "lower", "A rather long name, with blanks ",
                                 "Файл", "é.ü+",  "日本語"};
    const std::string stem = stems[Below(any_character_ ? 6 : 4)];
    // The serial number rises with each call, so no two names made by one changer are the same.
    return folders_[Below(folders_.size())] + stem + std::to_string(++serial_) +
           (Below(2) ? ".BIN" : "");
  }

  void Replace(const std::string& path) { PutFile(root_, Wide(path), tree_[path] = Content()); }

  void Edit(const std::string& path) {
    const auto file = root_.OpenFileReadWrite(Wide(path), false);
    ThrowIfFailed(root_);
    Bytes& content = tree_[path];
    for (size_t edits = 1 + Below(3); edits > 0; --edits) {
      // The position may lie up to 4999 bytes past the end. In a file of 1000 bytes, 500 bytes
      // written at 4000 make the model 4500 long, with zeros from 1000 to 3999.
      const size_t position = Below(content.size() + 5000);
      const Bytes data = Content();
      // Empty data also sets the size, which may cut the file or extend it.
      if (Below(3) == 0 || data.empty()) {
        file->SetSize(position);
        content.resize(position);
      } else {
        file->SeekSet(position);
        stream_write_exact(*file, data);
        content.resize(std::max(content.size(), position + data.size()));
        std::ranges::copy(data, content.begin() + position);
      }
    }
    ThrowIfFailed(*file);
  }

  void MoveFile(const std::string& from) {
    const std::string to = NewPath();
    root_.MoveDirectory(Wide(from), Wide(to));
    ThrowIfFailed(root_);
    tree_[to] = std::move(tree_.extract(from).mapped());
  }

  void Delete(const std::string& path) {
    root_.DeleteFile(Wide(path));
    ThrowIfFailed(root_);
    tree_.erase(path);
  }

  void MakeFolder() {
    const std::string path = NewPath();
    root_.CreateDirectory(Wide(path));
    ThrowIfFailed(root_);
    folders_.push_back(path + "/");
  }

  void MoveOrRemoveFolder() {
    const std::string from = folders_[Below(folders_.size())];
    const std::string to = NewPath() + "/";
    // The root stays where it is, and a folder cannot move into itself. The "/" at the end keeps
    // "F1/" from matching "F12/". Such a step changes nothing.
    if (from.empty() || to.starts_with(from)) return;
    // The volume is asked, because `tree_` knows nothing of folders without files.
    if (ListNames(*root_.OpenDir(Wide(from))).empty()) {
      root_.RemoveDirectory(Wide(from));
      std::erase(folders_, from);
      return ThrowIfFailed(root_);
    }
    root_.MoveDirectory(Wide(from), Wide(to));
    ThrowIfFailed(root_);
    // Swaps the front of a path: when "F1/" becomes "lower7/", "F1/F2.BIN" becomes
    // "lower7/F2.BIN". The moved folder's own entry changes in the same way.
    const auto moved = [&](const std::string& path) {
      return path.starts_with(from) ? to + path.substr(from.size()) : path;
    };
    std::ranges::transform(folders_, folders_.begin(), moved);
    // The tree is emptied first and filled anew, as the keys of a map cannot change in place.
    for (auto& [path, content] : std::exchange(tree_, {})) tree_[moved(path)] = std::move(content);
  }

  rio_dir& root_;
  FileTree& tree_;
  std::mt19937_64 random_;
  const size_t largest_;
  const bool any_character_;
  // The empty prefix is the root. Folders that were there before the changer are not listed,
  // though their files are changed through `tree_`.
  std::vector<std::string> folders_{""};
  uint64_t serial_ = 0;
};

}  // namespace

void PutFile(rio_dir& directory, std::u16string_view path, ConstByteSpan content) {
  const auto file = directory.CreateFile(path, false);
  ThrowIfFailed(directory);
  stream_write_exact(*file, content);
  ThrowIfFailed(*file);
}

Bytes GetFile(i_dir& directory, std::u16string_view path) {
  const auto file = directory.OpenFile(path, true);
  ThrowIfFailed(directory);
  return ReadToEnd(*file);
}

std::vector<std::u16string> ListNames(i_dir& directory) {
  std::vector<std::u16string> names;
  ForEachEntry(directory, [&](i_dir::iterator& entry) { names.push_back(entry.GetName()); });
  return names;
}

FileTree GetTree(i_dir& directory) {
  FileTree tree;
  CollectTree(directory, "", tree);
  return tree;
}

void ChangeTreeAtRandom(rio_dir& root, FileTree& tree, uint64_t seed, int steps,
                        size_t largest_write, bool any_character) {
  RandomChanger changer(root, tree, seed, largest_write, any_character);
  while (steps-- > 0) changer.Step();
}

ErrorRef Dismount(i_dir& directory) {
  DismountRequest request;
  directory.QueryExtension(request);
  return stream_take_error(directory);
}

// The refusal is checked from the outside in: no file, a read-only error, the volume's refusal as
// its cause, then the text of that cause. The first mismatch is what the failure shows.
testing::AssertionResult RefusesChangesSaying(rio_dir& root, std::string_view reason) {
  if (root.CreateFile(u"new", false)) return testing::AssertionFailure() << "a file was made";
  const ErrorRef error = root.last_error();
  if (!error.Is(FileError::kReadOnly)) return testing::AssertionFailure() << error;
  const ErrorRef why = error.Cause();
  if (!why.Is(VolumeError::kRefusesChanges)) return testing::AssertionFailure() << why;
  const std::string text = Processor::String(why.GetText()).ToUtf8();
  if (text.find(reason) == std::string::npos) return testing::AssertionFailure() << text;
  return testing::AssertionSuccess();
}

}  // namespace support
