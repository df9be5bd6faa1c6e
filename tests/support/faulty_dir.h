// A real volume's directories whose operations fail where a test says, before or after the
// driver carries them out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/base/directory.h"
#include "runtime/base/file_request.h"

namespace support {

// Says, before each operation that it passes on, whether that one fails instead; and, of one that
// the inner directory carried out, asked again as "after OPERATION", whether it reports a failure
// all the same, as a driver does that fails halfway.
using Faults = std::function<bool(std::string_view operation, std::u16string_view name)>;

// Runs what `outer` passes on to `inner`, and gives `outer` the error that `inner` ends with.
template <class Action, class Result = std::invoke_result_t<Action>>
Result Forward(file_object& outer, const file_object& inner, Action&& action) {
  if constexpr (std::is_void_v<Result>) {
    action();
    outer.SetError(inner.last_error());
  } else {
    Result result = action();
    outer.SetError(inner.last_error());
    return result;
  }
}

// An entry of a real volume that passes every question on to the inner one. What becomes of the
// inner entry's error is the subclass's to say, after each question, and a subclass answers the
// questions that it fails itself.
class ForwardingEntry : public i_dir::iterator {
 public:
  void Next() override {
    Pass([&] { inner_->Next(); });
  }
  std::unique_ptr<file_identifier> GetIdentifier() override {
    return Pass([&] { return inner_->GetIdentifier(); });
  }
  std::u16string GetName() override {
    return Pass([&] { return inner_->GetName(); });
  }
  std::u16string GetShortName() override {
    return Pass([&] { return inner_->GetShortName(); });
  }
  std::u16string GetLongName() override {
    return Pass([&] { return inner_->GetLongName(); });
  }
  uint64_t GetSize() override {
    return Pass([&] { return inner_->GetSize(); });
  }
  uint64_t GetAllocatedSize() override {
    return Pass([&] { return inner_->GetAllocatedSize(); });
  }
  EntryKind GetKind() override {
    return Pass([&] { return inner_->GetKind(); });
  }
  int64_t GetWriteTime() override {
    return Pass([&] { return inner_->GetWriteTime(); });
  }
  int64_t GetCreationTime() override {
    return Pass([&] { return inner_->GetCreationTime(); });
  }
  int64_t GetAccessTime() override {
    return Pass([&] { return inner_->GetAccessTime(); });
  }
  uint32_t GetAttributes() override {
    return Pass([&] { return inner_->GetAttributes(); });
  }
  uint32_t GetMode() override {
    return Pass([&] { return inner_->GetMode(); });
  }
  bool IsHidden() override {
    return Pass([&] { return inner_->IsHidden(); });
  }
  uint32_t GetUser() override {
    return Pass([&] { return inner_->GetUser(); });
  }
  uint32_t GetGroup() override {
    return Pass([&] { return inner_->GetGroup(); });
  }
  uint32_t GetLinkCount() override {
    return Pass([&] { return inner_->GetLinkCount(); });
  }
  uint32_t GetDeviceMajor() override {
    return Pass([&] { return inner_->GetDeviceMajor(); });
  }
  uint32_t GetDeviceMinor() override {
    return Pass([&] { return inner_->GetDeviceMinor(); });
  }
  uint64_t GetFileId() override {
    return Pass([&] { return inner_->GetFileId(); });
  }
  std::u16string GetSymlinkTarget() override {
    return Pass([&] { return inner_->GetSymlinkTarget(); });
  }
  void GetDetails(EntryDetails& details, uint32_t parts) override {
    Pass([&] { inner_->GetDetails(details, parts); });
  }
  void QueryExtension(FileRequest& request) override {
    Pass([&] { inner_->QueryExtension(request); });
  }

 protected:
  explicit ForwardingEntry(std::unique_ptr<i_dir::iterator> inner) : inner_(std::move(inner)) {
    SetError(inner_->last_error());
  }

  // Before and after each question that the inner entry answers.
  virtual void BeforeInner() {}
  virtual void AfterInner() = 0;

  template <class Action, class Result = std::invoke_result_t<Action>>
  Result Pass(Action&& action) {
    BeforeInner();
    if constexpr (std::is_void_v<Result>) {
      action();
      AfterInner();
    } else {
      Result result = action();
      AfterInner();
      return result;
    }
  }

  const std::unique_ptr<i_dir::iterator> inner_;
};

// An entry of a real volume whose security block cannot be read where the test says.
class FaultyEntry final : public ForwardingEntry {
 public:
  FaultyEntry(std::unique_ptr<i_dir::iterator> inner, std::u16string name, const Faults& faults)
      : ForwardingEntry(std::move(inner)), name_(std::move(name)), faults_(faults) {}

  void QueryExtension(FileRequest& request) override {
    if (request.Is<GetSecurityRequest>() && faults_ && faults_("security", name_)) {
      SetError(FileError::kRead);
      return;
    }
    ForwardingEntry::QueryExtension(request);
  }

 private:
  void AfterInner() override { SetError(inner_->last_error()); }

  const std::u16string name_;
  const Faults& faults_;
};

// A listing of a real volume that, where the test says, fails to step on from the entry that it
// is at, named as "step", as a driver's does that cannot read the rest of its folder. Everything
// else is the inner listing's own.
class FaultyListing final : public ForwardingEntry {
 public:
  FaultyListing(std::unique_ptr<i_dir::iterator> inner, const Faults& faults)
      : ForwardingEntry(std::move(inner)), faults_(faults) {}

  void Next() override {
    if (faults_("step", inner_->GetName())) {
      SetError(FileError::kRead);
      return;
    }
    ForwardingEntry::Next();
  }

 private:
  // The first failure stays here, as in the inner listing, until the caller clears it.
  void BeforeInner() override { inner_->ClearError(); }
  void AfterInner() override {
    if (!failed() && inner_->failed()) SetError(inner_->last_error());
  }

  const Faults& faults_;
};

// A directory of a real volume whose operations fail where the test says.
class FaultyDir final : public rio_dir {
 public:
  FaultyDir(std::unique_ptr<rio_dir> inner, const Faults& faults)
      : inner_(std::move(inner)), faults_(faults) {}

  std::unique_ptr<ri_file> OpenFile(std::u16string_view name, bool shared) override {
    return Pass("open", name, [&] { return inner_->OpenFile(name, shared); });
  }
  std::unique_ptr<ri_file> OpenFileAt(iterator* at, bool shared) override {
    return Pass("open", u"", [&] { return inner_->OpenFileAt(at, shared); });
  }
  std::unique_ptr<ri_file> OpenFileById(const file_identifier* id, bool shared) override {
    return Pass("open", u"", [&] { return inner_->OpenFileById(id, shared); });
  }
  std::unique_ptr<rio_file> OpenFileReadWrite(std::u16string_view name, bool shared) override {
    return Pass("open", name, [&] { return inner_->OpenFileReadWrite(name, shared); });
  }
  std::unique_ptr<rio_file> OpenFileReadWriteAt(iterator* at, bool shared) override {
    return Pass("open", u"", [&] { return inner_->OpenFileReadWriteAt(at, shared); });
  }
  std::unique_ptr<rio_file> OpenFileReadWriteById(const file_identifier* id, bool shared) override {
    return Pass("open", u"", [&] { return inner_->OpenFileReadWriteById(id, shared); });
  }
  std::unique_ptr<rio_file> CreateFile(std::u16string_view name, bool shared,
                                       uint32_t mode) override {
    return Pass("create", name, [&] { return inner_->CreateFile(name, shared, mode); });
  }
  std::unique_ptr<rio_dir> OpenDir(std::u16string_view name) override {
    return Wrap(Pass("open dir", name, [&] { return inner_->OpenDir(name); }));
  }
  std::unique_ptr<rio_dir> OpenDirAt(iterator* at) override {
    return Wrap(Pass("open dir", u"", [&] { return inner_->OpenDirAt(at); }));
  }
  std::unique_ptr<rio_dir> OpenDirById(const file_identifier* id) override {
    return Wrap(Pass("open dir", u"", [&] { return inner_->OpenDirById(id); }));
  }
  std::unique_ptr<rio_dir> OpenParentDir(std::u16string_view& path) override {
    return Wrap(Pass("open dir", path, [&] { return inner_->OpenParentDir(path); }));
  }

  // A listing fails at its steps only where the faults answer "steps" for it.
  std::unique_ptr<iterator> CreateIterator() override {
    std::unique_ptr<iterator> listing = Pass("list", u"", [&] { return inner_->CreateIterator(); });
    if (!listing || !faults_ || !faults_("steps", u"")) return listing;
    return std::make_unique<FaultyListing>(std::move(listing), faults_);
  }
  std::unique_ptr<iterator> Find(std::u16string_view name) override {
    std::unique_ptr<iterator> entry = Pass("find", name, [&] { return inner_->Find(name); });
    if (!entry) return nullptr;
    return std::make_unique<FaultyEntry>(std::move(entry), std::u16string(name), faults_);
  }
  std::unique_ptr<iterator> IteratorAt(const file_identifier* id) override {
    return Pass("find", u"", [&] { return inner_->IteratorAt(id); });
  }
  std::unique_ptr<iterator> GetIdentifier() override {
    return Pass("find", u"", [&] { return inner_->GetIdentifier(); });
  }
  std::u16string GetPath() override { return inner_->GetPath(); }
  DirRelation Compare(i_dir* other) override {
    const auto* faulty = dynamic_cast<FaultyDir*>(other);
    return inner_->Compare(faulty ? faulty->inner_.get() : other);
  }
  int CompareIds(const file_identifier& a, const file_identifier& b) override {
    return inner_->CompareIds(a, b);
  }
  SpaceInfo GetSpaceInfo() override {
    return Pass("space", u"", [&] { return inner_->GetSpaceInfo(); });
  }
  char16_t GetSeparator() const override { return inner_->GetSeparator(); }
  bool IsSeparator(char16_t unit) const override { return inner_->IsSeparator(unit); }
  void QueryExtension(FileRequest& request) override {
    Pass("query", u"", [&] { inner_->QueryExtension(request); });
  }

  void DeleteFile(std::u16string_view name) override {
    Pass("delete", name, [&] { inner_->DeleteFile(name); });
  }
  void MoveDirectory(std::u16string_view from, std::u16string_view to) override {
    Pass("move", from, [&] { inner_->MoveDirectory(from, to); });
  }
  void CreateDirectory(std::u16string_view name, uint32_t mode) override {
    Pass("create dir", name, [&] { inner_->CreateDirectory(name, mode); });
  }
  void RemoveDirectory(std::u16string_view name) override {
    Pass("remove dir", name, [&] { inner_->RemoveDirectory(name); });
  }
  void CreateHardLink(std::u16string_view name, std::u16string_view existing) override {
    Pass("link", name, [&] { inner_->CreateHardLink(name, existing); });
  }
  void CreateSymlink(std::u16string_view name, std::u16string_view target) override {
    Pass("symlink", name, [&] { inner_->CreateSymlink(name, target); });
  }
  void MakeNode(std::u16string_view name, EntryKind kind, uint32_t mode, uint32_t major,
                uint32_t minor) override {
    Pass("node", name, [&] { inner_->MakeNode(name, kind, mode, major, minor); });
  }
  void SetAttributes(std::u16string_view name, uint32_t attributes) override {
    Pass("attributes", name, [&] { inner_->SetAttributes(name, attributes); });
  }
  void SetMode(std::u16string_view name, uint32_t mode) override {
    Pass("mode", name, [&] { inner_->SetMode(name, mode); });
  }

 private:
  // The inner directory's answer and error, or kRead and no answer where the test says so.
  template <class Action, class Result = std::invoke_result_t<Action>>
  Result Pass(std::string_view operation, std::u16string_view name, Action&& action) {
    if (faults_ && faults_(operation, name)) {
      SetError(FileError::kRead);
      return Result();
    }
    inner_->ClearError();
    if constexpr (std::is_void_v<Result>) {
      Forward(*this, *inner_, std::forward<Action>(action));
      FailAfter(operation, name);
    } else {
      Result result = Forward(*this, *inner_, std::forward<Action>(action));
      FailAfter(operation, name);
      return result;
    }
  }

  void FailAfter(std::string_view operation, std::u16string_view name) {
    if (!failed() && faults_ && faults_(std::string("after ") += operation, name)) {
      SetError(FileError::kRead);
    }
  }

  std::unique_ptr<rio_dir> Wrap(std::unique_ptr<rio_dir> directory) const {
    if (!directory) return nullptr;
    auto faulty = std::make_unique<FaultyDir>(std::move(directory), faults_);
    faulty->SetError(faulty->inner_->last_error());
    return faulty;
  }

  std::unique_ptr<rio_dir> inner_;
  const Faults& faults_;
};

}  // namespace support
