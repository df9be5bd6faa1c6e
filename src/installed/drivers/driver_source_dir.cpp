#include "installed/drivers/driver_source_dir.h"

#include <array>
#include <utility>
#include <vector>

#include "installed/drivers/driver_model.h"
#include "installed/drivers/driver_sources.h"
#include "runtime/base/shown_name.h"
#include "runtime/base/string.h"

namespace ZazedadOzudedur {
namespace {

using Processor::String;

constexpr size_t kReservedFolders = 5;
constexpr size_t kChecksumChunk = 64 * 1024;

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return String(a).foldCase() == String(b).foldCase();
}

class DriverSourceDir;

class DriverSourceIdentifier final : public file_identifier {
 public:
  DriverSourceIdentifier(size_t index, const DriverSourceDir* view, std::u16string name)
      : index(index), view(view), name(std::move(name)) {}
  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<DriverSourceIdentifier>(index, view, name);
  }

  size_t index;
  const DriverSourceDir* view;
  std::u16string name;
};

class DriverSourceDir final : public dir_provider<ri_dir> {
 public:
  // The root view.
  DriverSourceDir(PrivateDriver& driver, std::u16string name)
      : driver_(driver), root_(driver.GetFolder()), name_(std::move(name)) {
    folders_.reserve(kReservedFolders);
    for (size_t index = 0; index < RecordCount(); ++index) {
      if (!Usable(*Record(index))) continue;
      const std::u16string below = Below(*Record(index));
      if (!below.empty()) AddSubfolderName(SplitFirstComponent(below, 0).first);
    }
  }

  // The view of the folder `name` below `parent`.
  DriverSourceDir(const DriverSourceDir& parent, const std::u16string& name)
      : driver_(parent.driver_),
        keep_(&parent.driver_),
        root_(parent.root_),
        path_(JoinSourcePath(parent.path_, name)),
        name_(name) {
    folders_.reserve(kReservedFolders);
    for (size_t index = 0; index < RecordCount(); ++index) {
      if (Usable(*Record(index))) AddNextComponent(Below(*Record(index)));
    }
  }

  // Copies a view, as "." opens it.
  DriverSourceDir(const DriverSourceDir& other, std::nullptr_t)
      : driver_(other.driver_),
        keep_(&other.driver_),
        root_(other.root_),
        path_(other.path_),
        name_(other.name_),
        folders_(other.folders_) {}

  size_t RecordCount() const {
    const DriverSources* sources = driver_.GetDriverSources();
    return sources ? sources->GetCount() : 0;
  }
  const SourceFileRecord* Record(size_t index) const {
    const DriverSources* sources = driver_.GetDriverSources();
    return sources ? sources->GetSource(index) : nullptr;
  }
  size_t EntryCount() const { return RecordCount() + folders_.size(); }

  // A record whose name or folders would lead out of the driver's folder is not shown.
  bool Usable(const SourceFileRecord& record) const {
    const std::u16string_view name = record.file_name.View();
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(u"\\/:") != std::u16string_view::npos) {
      return false;
    }
    const std::u16string below = Below(record);
    if (below.find(u':') != std::u16string::npos) return false;
    size_t start = 0;
    while (start <= below.size()) {
      size_t end = start;
      while (end < below.size() && !IsSeparator(below[end])) ++end;
      const std::u16string_view part = std::u16string_view(below).substr(start, end - start);
      if (part == u"." || part == u"..") return false;
      start = end + 1;
    }
    return true;
  }

  // The records that no view shows, each as the INF places it below the driver's folder.
  std::vector<std::u16string> Hidden() const {
    std::vector<std::u16string> hidden;
    for (size_t index = 0; index < RecordCount(); ++index) {
      const SourceFileRecord& record = *Record(index);
      if (!Usable(record)) hidden.push_back(JoinSourcePath(Below(record), record.file_name.View()));
    }
    return hidden;
  }

  // Empty for a record of another view and past the last entry.
  std::u16string EntryNameAt(size_t index) const {
    if (index < RecordCount()) {
      const SourceFileRecord& record = *Record(index);
      if (!Usable(record) || !InThisView(Below(record))) return {};
      return std::u16string(record.file_name.View());
    }
    index -= RecordCount();
    return index < folders_.size() ? folders_[index] : std::u16string();
  }
  bool IsFolderEntry(size_t index) const { return index >= RecordCount(); }
  uint64_t EntrySize(size_t index) const {
    return index < RecordCount() ? SourceFileSize(*Record(index)) : 0;
  }

  std::unique_ptr<ri_file> OpenFile(std::u16string_view name, bool shared) override {
    return OpenSourceFile(name, shared);
  }
  std::unique_ptr<ri_file> OpenFileAt(iterator* at, bool shared) override;
  std::unique_ptr<ri_file> OpenFileById(const file_identifier* id, bool shared) override {
    const auto* source = dynamic_cast<const DriverSourceIdentifier*>(id);
    if (!source) return Refuse<ri_file>(FileError::kNotLastVolume);
    if (source->index >= RecordCount()) return Refuse<ri_file>(FileError::kNotFound);
    return OpenSourceFile(Record(source->index)->file_name.View(), shared);
  }

  std::unique_ptr<ri_dir> OpenDir(std::u16string_view name) override { return OpenSubfolder(name); }
  std::unique_ptr<ri_dir> OpenDirAt(iterator* at) override;
  std::unique_ptr<ri_dir> OpenDirById(const file_identifier*) override {
    return Refuse<ri_dir>(FileError::kNotSupported);
  }
  std::unique_ptr<ri_dir> OpenParentDir(std::u16string_view&) override {
    return Refuse<ri_dir>(FileError::kNotSupported);
  }

  std::unique_ptr<iterator> CreateIterator() override;
  std::unique_ptr<iterator> Find(std::u16string_view name) override;
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override;
  std::unique_ptr<iterator> GetIdentifier() override {
    if (!root_) return Refuse<iterator>(FileError::kNotFound);
    std::unique_ptr<iterator> self = root_->GetIdentifier();
    if (!self) SetError(root_->last_error());
    return self;
  }

  // A drive's path shows its names as messages do, and so does this path then with the names of
  // the folders below, which the INF gives and may hold control characters; any other path holds
  // its names as they are.
  std::u16string GetPath() override {
    if (full_path_.empty()) {
      full_path_ = root_ ? root_->GetPath() : std::u16string();
      if (!path_.empty()) {
        if (!full_path_.empty() && !IsSeparator(full_path_.back())) full_path_ += GetSeparator();
        full_path_ += ShowsDriveNames(full_path_) ? ShownPath(path_) : path_;
      }
    }
    return full_path_;
  }
  bool IsSeparator(char16_t unit) const override {
    return root_ ? root_->IsSeparator(unit) : i_dir::IsSeparator(unit);
  }
  char16_t GetSeparator() const override {
    return root_ ? root_->GetSeparator() : i_dir::GetSeparator();
  }

  DirRelation Compare(i_dir* other) override {
    auto* view = dynamic_cast<DriverSourceDir*>(other);
    const bool same_tree =
        view && (root_ ? view->root_ == root_
                       : view->driver_.GetDriverSources() == driver_.GetDriverSources());
    if (!same_tree) return DirRelation::kUnrelated;
    if (view->path_ == path_) return DirRelation::kSame;
    // Every view lies inside the root view.
    return view->path_.empty() ? DirRelation::kInside : DirRelation::kUnrelated;
  }
  int CompareIds(const file_identifier& a, const file_identifier& b) override {
    if (&a == &b) return 0;
    const auto* first = dynamic_cast<const DriverSourceIdentifier*>(&a);
    const auto* second = dynamic_cast<const DriverSourceIdentifier*>(&b);
    if (!first || !second) return -1;
    return String(first->name).foldCase().compare(String(second->name).foldCase());
  }

 private:
  template <class Result>
  std::unique_ptr<Result> Refuse(FileError code) {
    SetError(code);
    return nullptr;
  }

  // Where a record lies below the INF's folder: its disk path and subfolder joined. A record
  // with both stands in the view of the joined path, where a listing finds it.
  std::u16string Below(const SourceFileRecord& record) const {
    std::u16string below = JoinSourcePath(record.disk_path.View(), record.sub_folder.View());
    if (below.size() == 1 && IsSeparator(below[0])) below.clear();
    return below;
  }

  bool InThisView(std::u16string_view below) const {
    if (!below.empty() && IsSeparator(below[0])) below.remove_prefix(1);
    return SamePath(below, path_);
  }

  // Without regard to case, and with every separator alike: an INF writes "\", a host folder "/".
  bool SamePath(std::u16string_view a, std::u16string_view b) const {
    if (a.size() != b.size()) return false;
    std::u16string first(a), second(b);
    for (char16_t& unit : first) unit = IsSeparator(unit) ? u'\\' : unit;
    for (char16_t& unit : second) unit = IsSeparator(unit) ? u'\\' : unit;
    return SameNoCase(first, second);
  }

  std::u16string JoinSourcePath(std::u16string_view base, std::u16string_view name) const {
    if (!name.empty() && IsSeparator(name[0])) name.remove_prefix(1);
    if (base.empty()) return std::u16string(name);
    std::u16string joined(base);
    if (name.empty()) return joined;
    if (!IsSeparator(joined.back())) joined += GetSeparator();
    return joined + std::u16string(name);
  }

  std::pair<std::u16string, std::u16string> SplitFirstComponent(std::u16string_view text,
                                                                size_t start) const {
    if (start >= text.size()) return {};
    if (IsSeparator(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::u16string rest = end < text.size() ? std::u16string(text.substr(end + 1)) : u"";
    return {std::u16string(text.substr(start, end - start)), rest};
  }

  void AddSubfolderName(const std::u16string& name) {
    if (name.empty()) return;
    for (const std::u16string& held : folders_) {
      if (held == name) return;
    }
    folders_.push_back(name);
  }

  void AddNextComponent(std::u16string_view text) {
    const size_t start = !text.empty() && IsSeparator(text[0]) ? 1 : 0;
    if (text.size() < start + path_.size() + 1) return;
    if (!SamePath(text.substr(start, path_.size()), path_)) return;
    const size_t separator = start + path_.size();
    if (!IsSeparator(text[separator])) return;
    AddSubfolderName(SplitFirstComponent(text, separator).first);
  }

  std::unique_ptr<ri_dir> OpenSubfolder(std::u16string_view name) {
    ClearError();
    if (name.empty()) return nullptr;
    if (name == u".") return std::make_unique<DriverSourceDir>(*this, nullptr);
    std::vector<std::u16string> parts;
    size_t at = 0;
    while (at <= name.size()) {
      size_t end = name.find_first_of(u"\\/", at);
      if (end == std::u16string_view::npos) end = name.size();
      if (end > at) parts.emplace_back(name.substr(at, end - at));
      at = end + 1;
    }
    if (parts.empty()) return nullptr;
    for (const std::u16string& part : parts) {
      if (part == u"." || part == u"..") return Refuse<ri_dir>(FileError::kNotFound);
    }
    bool listed = false;
    for (const std::u16string& held : folders_) listed |= held == parts.front();
    if (!listed) return Refuse<ri_dir>(FileError::kNotFound);
    auto view = std::make_unique<DriverSourceDir>(*this, parts.front());
    for (size_t part = 1; part < parts.size(); ++part) {
      view = std::make_unique<DriverSourceDir>(*view, parts[part]);
    }
    return view;
  }

  const SourceFileRecord* FindRecord(std::u16string_view name) const {
    for (size_t index = 0; index < RecordCount(); ++index) {
      const SourceFileRecord& record = *Record(index);
      if (Usable(record) && SameNoCase(record.file_name.View(), name)) return &record;
    }
    return nullptr;
  }

  std::unique_ptr<ri_file> OpenSourceFile(std::u16string_view name, bool shared) {
    SetError(FileError::kNotFound);
    const SourceFileRecord* record = FindRecord(name);
    if (!record) return nullptr;
    const std::u16string below = Below(*record);
    if (!below.empty() && !InThisView(below)) return nullptr;
    std::shared_ptr<i_dir> folder = root_;
    if (folder && !path_.empty()) {
      folder->ClearError();
      folder = std::shared_ptr<i_dir>(root_->OpenDir(path_));
    }
    const std::u16string file_name(record->file_name.View());
    while (folder) {
      folder->ClearError();
      std::unique_ptr<i_file> opened = folder->OpenFile(file_name, shared);
      if (opened) {
        std::unique_ptr<ri_file> file(dynamic_cast<ri_file*>(opened.get()));
        if (!file) return Refuse<ri_file>(FileError::kNotSupported);
        static_cast<void>(opened.release());  // now owned by `file`
        if (path_.empty() || IsTheDriversInf(*file, file_name)) {
          ClearError();
          return file;
        }
      } else {
        SetError(folder->last_error() ? folder->last_error() : make_error(FileError::kNotFound));
        if (!failed_with(FileError::kNotFound)) return nullptr;
      }
      // Not there, or another copy of the driver's INF: another folder may hold it.
      const Processor::AutoRef<DriverCallback> callback = driver_.GetDriverCallback();
      if (!callback) return Refuse<ri_file>(FileError::kNotFound);
      String description = record->disk_description;
      folder = callback->LocateFile(String(), &driver_, description, record->file_name);
      SetError(FileError::kNotFound);
    }
    return nullptr;
  }

  // In a sub-view, a copy of the driver's own INF counts only when its checksum is the one the
  // driver was read with; any other file always counts.
  bool IsTheDriversInf(ri_file& file, std::u16string_view file_name) {
    String inf_name;
    const uint32_t identifier = driver_.GetResult(inf_name);
    if (identifier == 0 || !SameNoCase(inf_name.View(), file_name)) return true;
    if (InfChecksum(file) != identifier) return false;
    file.Rewind();
    return true;
  }

  PrivateDriver& driver_;
  Processor::AutoRef<PrivateDriver> keep_;  // a sub-view keeps the driver; the root is its own
  std::shared_ptr<i_dir> root_;
  std::u16string path_;
  std::u16string name_;
  std::vector<std::u16string> folders_;
  std::u16string full_path_;
};

class DriverSourceIterator final : public i_dir::iterator {
 public:
  DriverSourceIterator(DriverSourceDir& view, size_t index) : view_(view), index_(index) {
    if (index_ >= view_.EntryCount()) SetError(FileError::kEndOfFile);
  }

  // Moves to the next entry with a name of this view.
  void Next() override {
    if (failed()) return;
    do {
      ++index_;
    } while (index_ < view_.EntryCount() && view_.EntryNameAt(index_).empty());
    if (index_ >= view_.EntryCount()) {
      SetError(FileError::kEndOfFile);
      view_.SetError(FileError::kEndOfFile);
    }
  }
  std::unique_ptr<file_identifier> GetIdentifier() override {
    if (failed() || view_.IsFolderEntry(index_)) return nullptr;
    return std::make_unique<DriverSourceIdentifier>(index_, &view_, GetName());
  }
  std::u16string GetName() override { return ok() ? view_.EntryNameAt(index_) : u""; }
  uint64_t GetSize() override { return ok() ? view_.EntrySize(index_) : 0; }
  EntryKind GetKind() override {
    return ok() && view_.IsFolderEntry(index_) ? EntryKind::kDirectory : EntryKind::kFile;
  }
  uint32_t GetAttributes() override {
    return ok() && view_.IsFolderEntry(index_) ? static_cast<uint32_t>(EntryKind::kDirectory) : 0;
  }

  size_t index() const { return index_; }
  const DriverSourceDir& view() const { return view_; }

 private:
  DriverSourceDir& view_;
  size_t index_;
};

std::unique_ptr<ri_file> DriverSourceDir::OpenFileAt(iterator* at, bool shared) {
  auto* entry = dynamic_cast<DriverSourceIterator*>(at);
  if (!entry) return Refuse<ri_file>(FileError::kNotLastVolume);
  return OpenSourceFile(EntryNameAt(entry->index()), shared);
}

std::unique_ptr<ri_dir> DriverSourceDir::OpenDirAt(iterator* at) {
  if (!at) return nullptr;
  return OpenSubfolder(at->GetName());
}

std::unique_ptr<i_dir::iterator> DriverSourceDir::CreateIterator() {
  ClearError();
  for (size_t index = 0; index < EntryCount(); ++index) {
    if (!EntryNameAt(index).empty()) return std::make_unique<DriverSourceIterator>(*this, index);
  }
  return Refuse<iterator>(FileError::kEndOfFile);
}

std::unique_ptr<i_dir::iterator> DriverSourceDir::Find(std::u16string_view name) {
  ClearError();
  for (size_t index = 0; index < RecordCount(); ++index) {
    const SourceFileRecord& record = *Record(index);
    if (Usable(record) && SameNoCase(record.file_name.View(), name)) {
      return std::make_unique<DriverSourceIterator>(*this, index);
    }
  }
  return Refuse<iterator>(FileError::kNotFound);
}

std::unique_ptr<i_dir::iterator> DriverSourceDir::IteratorAt(const file_identifier* id) {
  const auto* source = dynamic_cast<const DriverSourceIdentifier*>(id);
  if (!source || source->view != this) return Refuse<iterator>(FileError::kNotLastVolume);
  return std::make_unique<DriverSourceIterator>(*this, source->index);
}

}  // namespace

std::unique_ptr<ri_dir> CreateDriverSourceDir(PrivateDriver& driver, std::u16string name) {
  return std::make_unique<DriverSourceDir>(driver, std::move(name));
}

std::vector<std::u16string> HiddenSourceFiles(PrivateDriver& driver) {
  return DriverSourceDir(driver, {}).Hidden();
}

uint32_t InfChecksum(i_file& file) {
  std::vector<uint8_t> buffer(kChecksumChunk);
  uint32_t sum = 0;
  std::array<uint8_t, 4> word{};
  size_t filled = 0;
  for (;;) {
    const size_t count = file.Read(buffer);
    if (file.failed()) return 0;
    if (count == 0) break;
    for (size_t at = 0; at < count; ++at) {
      word[filled++] = buffer[at];
      if (filled == word.size()) {
        sum += uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 |
               uint32_t{word[3]} << 24;
        filled = 0;
      }
    }
  }
  if (filled != 0) {
    for (size_t at = filled; at < word.size(); ++at) word[at] = 0;
    sum += uint32_t{word[0]} | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 |
           uint32_t{word[3]} << 24;
  }
  return sum;
}

}  // namespace ZazedadOzudedur
