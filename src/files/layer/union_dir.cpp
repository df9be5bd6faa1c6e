#include "files/layer/union_dir.h"

#include <algorithm>

#include "files/layer/union_dir_entry.h"
#include "runtime/base/scope_exit.h"

// Hears of the members' changes, on any thread, and may outlive the union.
class union_dir_notification final : public i_dir::notification {
 public:
  explicit union_dir_notification(list_union_dir& target) : target_(&target) {}

  void OnChange(i_dir& /*member*/) override {
    const MutexGuard guard(mutex_);
    if (target_) target_->RelayChange();
  }

  // Once this has returned, no call reaches the union.
  void Detach() {
    const MutexGuard guard(mutex_);
    target_ = nullptr;
  }

 private:
  Mutex mutex_;
  list_union_dir* target_;
};

namespace {

// A later member may have been opened from an earlier one, so they go in reverse order.
std::shared_ptr<const DirList> Share(DirList members) {
  return {new DirList(std::move(members)), [](DirList* list) {
            while (!list->empty()) list->pop_back();
            delete list;
          }};
}

list_union_dir_iter* AsUnionEntry(i_dir::iterator* at) {
  return dynamic_cast<list_union_dir_iter*>(at);
}

const list_union_dir_id* AsUnionEntry(const file_identifier* id) {
  return dynamic_cast<const list_union_dir_id*>(id);
}

bool HasEntries(i_dir& directory) {
  const auto first = directory.CreateIterator();
  return first && first->ok();
}

}  // namespace

list_union_dir::list_union_dir(std::shared_ptr<const DirList> members)
    : members_(std::move(members)), relay_(std::make_shared<union_dir_notification>(*this)) {}

list_union_dir::list_union_dir(DirList members, uint32_t file_mode, uint32_t directory_mode)
    : list_union_dir(Share(std::move(members))) {
  file_mode_ = file_mode;
  directory_mode_ = directory_mode;
}

list_union_dir::~list_union_dir() {
  SetNotification(nullptr);
  relay_->Detach();
}

std::unique_ptr<list_union_dir> list_union_dir::CloneUnion() const {
  return std::unique_ptr<list_union_dir>(new list_union_dir(members_));
}

bool list_union_dir::IsMember(i_dir& directory) const {
  return std::ranges::any_of(*members_, [&](const auto& member) {
    return member->Compare(&directory) == DirRelation::kSame;
  });
}

template <class Directory>
std::unique_ptr<Directory> list_union_dir::ReplaceMemberResult(
    std::unique_ptr<Directory> directory) const {
  if (directory && IsMember(*directory)) return CloneUnion();
  return directory;
}

// Calls `action` with the member, if there is one, and takes over its error.
template <class Action>
auto list_union_dir::Ask(rio_dir* member, Action&& action) {
  if (!member) {
    SetError(FileError::kNotFound);
    return std::invoke_result_t<Action, rio_dir&>();
  }
  member->ClearError();
  const ScopeExit take_error([&] { SetError(member->last_error()); });
  return action(*member);
}

template <class Action>
auto list_union_dir::FirstAnswer(Action&& action) {
  std::invoke_result_t<Action, rio_dir&> answer{};
  for (const auto& member : *members_) {
    answer = Ask(member.get(), action);
    if (answer != decltype(answer){}) return answer;
  }
  if (members_->empty() || ok()) SetError(FileError::kNotFound);
  return answer;
}

// An iterator or identifier of the union goes to its own member; any other to each in turn.
template <class Entry, class Action>
auto list_union_dir::AskOwner(Entry* entry, Action&& action) {
  if (auto* own = AsUnionEntry(entry)) {
    return Ask(own->member(), [&](rio_dir& member) { return action(member, own->inner()); });
  }
  return FirstAnswer([&](rio_dir& member) { return action(member, entry); });
}

template <class Action>
void list_union_dir::UntilOneSucceeds(Action&& action) {
  FirstAnswer([&](rio_dir& member) {
    action(member);
    return member.ok();
  });
}

std::unique_ptr<ri_file> list_union_dir::OpenFile(Name name, bool shared) {
  return FirstAnswer([&](rio_dir& member) { return member.OpenFile(name, shared); });
}

std::unique_ptr<ri_file> list_union_dir::OpenFileAt(iterator* at, bool shared) {
  return AskOwner(at, [&](rio_dir& member, auto* own) { return member.OpenFileAt(own, shared); });
}

std::unique_ptr<ri_file> list_union_dir::OpenFileById(Id id, bool shared) {
  return AskOwner(id, [&](rio_dir& member, auto* own) { return member.OpenFileById(own, shared); });
}

std::unique_ptr<ro_file> list_union_dir::OpenFileWrite(Name name, bool shared) {
  return FirstAnswer([&](rio_dir& member) { return member.OpenFileWrite(name, shared); });
}

std::unique_ptr<ro_file> list_union_dir::OpenFileWriteAt(iterator* at, bool shared) {
  return AskOwner(at,
                  [&](rio_dir& member, auto* own) { return member.OpenFileWriteAt(own, shared); });
}

std::unique_ptr<ro_file> list_union_dir::OpenFileWriteById(Id id, bool shared) {
  return AskOwner(
      id, [&](rio_dir& member, auto* own) { return member.OpenFileWriteById(own, shared); });
}

std::unique_ptr<rio_file> list_union_dir::OpenFileReadWrite(Name name, bool shared) {
  return FirstAnswer([&](rio_dir& member) { return member.OpenFileReadWrite(name, shared); });
}

std::unique_ptr<rio_file> list_union_dir::OpenFileReadWriteAt(iterator* at, bool shared) {
  return AskOwner(
      at, [&](rio_dir& member, auto* own) { return member.OpenFileReadWriteAt(own, shared); });
}

std::unique_ptr<rio_file> list_union_dir::OpenFileReadWriteById(Id id, bool shared) {
  return AskOwner(
      id, [&](rio_dir& member, auto* own) { return member.OpenFileReadWriteById(own, shared); });
}

std::unique_ptr<rio_dir> list_union_dir::OpenDir(Name name) {
  return ReplaceMemberResult(FirstAnswer([&](rio_dir& member) {
    auto directory = member.OpenDir(name);
    return directory && HasEntries(*directory) ? std::move(directory) : nullptr;
  }));
}

std::unique_ptr<rio_dir> list_union_dir::OpenDirAt(iterator* at) {
  return ReplaceMemberResult(
      AskOwner(at, [](rio_dir& member, auto* own) { return member.OpenDirAt(own); }));
}

std::unique_ptr<rio_dir> list_union_dir::OpenDirById(Id id) {
  return ReplaceMemberResult(
      AskOwner(id, [](rio_dir& member, auto* own) { return member.OpenDirById(own); }));
}

std::unique_ptr<rio_dir> list_union_dir::OpenParentDir(Name& path) {
  return ReplaceMemberResult(
      FirstAnswer([&](rio_dir& member) { return member.OpenParentDir(path); }));
}

std::unique_ptr<i_dir> list_union_dir::CreateObject(EntryKind kind) {
  return ReplaceMemberResult(
      FirstAnswer([&](rio_dir& member) { return member.CreateObject(kind); }));
}

std::unique_ptr<i_dir::iterator> list_union_dir::CreateIterator() {
  ClearError();
  return std::make_unique<list_union_dir_iter>(members_);
}

std::unique_ptr<i_dir::iterator> list_union_dir::Find(Name name) {
  return FirstAnswer([&](rio_dir& member) { return member.Find(name); });
}

std::unique_ptr<i_dir::iterator> list_union_dir::IteratorAt(Id id) {
  return AskOwner(id, [](rio_dir& member, auto* own) { return member.IteratorAt(own); });
}

std::unique_ptr<i_dir::iterator> list_union_dir::GetIdentifier() {
  return FirstAnswer([](rio_dir& member) { return member.GetIdentifier(); });
}

std::u16string list_union_dir::GetPath() {
  return FirstAnswer([](rio_dir& member) { return member.GetPath(); });
}

DirRelation list_union_dir::Compare(i_dir* other) {
  SetError(FileError::kNotFound);
  if (!other) return DirRelation::kUnrelated;
  const auto is = [this](DirRelation relation, const auto& member, i_dir* directory) {
    return Ask(member.get(), [&](rio_dir& own) { return own.Compare(directory); }) == relation;
  };
  if (const auto* twin = dynamic_cast<list_union_dir*>(other)) {
    const bool same =
        std::ranges::equal(*members_, *twin->members_, [&](const auto& ours, const auto& theirs) {
          return is(DirRelation::kSame, ours, theirs.get());
        });
    return same ? DirRelation::kSame : DirRelation::kUnrelated;
  }
  const bool inside = std::ranges::any_of(
      *members_, [&](const auto& member) { return is(DirRelation::kInside, member, other); });
  return inside ? DirRelation::kInside : DirRelation::kUnrelated;
}

int list_union_dir::CompareIds(const file_identifier& a, const file_identifier& b) {
  const list_union_dir_id* first = AsUnionEntry(&a);
  const list_union_dir_id* second = AsUnionEntry(&b);
  if (!first || !second) {
    SetError(FileError::kNotFound);
    return (first != nullptr) - (second != nullptr);
  }
  return Ask(first->member(), [&](rio_dir& member) {
    if (member.Compare(second->member()) != DirRelation::kSame) return 1;
    return member.CompareIds(*first->inner(), *second->inner());
  });
}

void list_union_dir::DeleteFile(Name name) {
  const auto separator =
      std::find_if(name.rbegin(), name.rend(), [this](char16_t unit) { return IsSeparator(unit); });
  if (separator != name.rend()) {
    const Name leaf(separator.base(), name.end());
    const auto folder = OpenDir(name.substr(0, name.size() - leaf.size()));
    if (!folder) return;
    // A path to one of the members stands for all of them.
    if (dynamic_cast<list_union_dir*>(folder.get())) name = leaf;
  }
  SetError(FileError::kNotFound);
  if (name.empty()) return;
  for (const auto& member : *members_) {
    member->DeleteFile(name);
    if (member->ok()) ClearError();
  }
}

void list_union_dir::MoveDirectory(Name from, Name to) {
  UntilOneSucceeds([&](rio_dir& member) { member.MoveDirectory(from, to); });
}

void list_union_dir::RemoveDirectory(Name name) {
  UntilOneSucceeds([&](rio_dir& member) { member.RemoveDirectory(name); });
}

void list_union_dir::CreateHardLink(Name name, Name existing) {
  UntilOneSucceeds([&](rio_dir& member) { member.CreateHardLink(name, existing); });
}

void list_union_dir::CreateSymlink(Name name, Name target) {
  UntilOneSucceeds([&](rio_dir& member) { member.CreateSymlink(name, target); });
}

void list_union_dir::SetAttributes(Name name, uint32_t attributes) {
  UntilOneSucceeds([&](rio_dir& member) { member.SetAttributes(name, attributes); });
}

std::unique_ptr<rio_file> list_union_dir::CreateFile(Name name, bool shared, uint32_t mode) {
  DeleteFile(name);
  return Ask(FirstMember(), [&](rio_dir& first) {
    return first.CreateFile(name, shared, mode != 0 ? mode : file_mode_);
  });
}

void list_union_dir::CreateDirectory(Name name, uint32_t mode) {
  Ask(FirstMember(),
      [&](rio_dir& first) { first.CreateDirectory(name, mode != 0 ? mode : directory_mode_); });
}

void list_union_dir::QueryExtension(FileRequest& request) {
  Ask(FirstMember(), [&](rio_dir& first) { first.QueryExtension(request); });
}

EntryKind list_union_dir::GetDirKind() {
  const EntryKind kind = Ask(FirstMember(), [](rio_dir& first) { return first.GetDirKind(); });
  return FirstMember() ? kind : rio_dir::GetDirKind();
}

SpaceInfo list_union_dir::GetSpaceInfo() {
  if (!FirstMember()) return rio_dir::GetSpaceInfo();
  return Ask(FirstMember(), [](rio_dir& first) { return first.GetSpaceInfo(); });
}

std::u16string list_union_dir::GetVolumeLabel() {
  if (!FirstMember()) return rio_dir::GetVolumeLabel();
  return Ask(FirstMember(), [](rio_dir& first) { return first.GetVolumeLabel(); });
}

bool list_union_dir::IsSeparator(char16_t unit) const {
  return FirstMember() ? FirstMember()->IsSeparator(unit) : rio_dir::IsSeparator(unit);
}

char16_t list_union_dir::GetSeparator() const {
  return FirstMember() ? FirstMember()->GetSeparator() : rio_dir::GetSeparator();
}

void list_union_dir::SetNotification(std::shared_ptr<notification> sink) {
  if (sink_) {
    for (const auto& member : *members_) member->SetNotification(nullptr);
  }
  {
    const MutexGuard guard(sink_mutex_);
    sink_ = std::move(sink);
  }
  if (sink_) {
    for (const auto& member : *members_) member->SetNotification(relay_);
  }
}

void list_union_dir::Poll() {
  for (const auto& member : *members_) member->Poll();
}

void list_union_dir::RelayChange() {
  const MutexGuard guard(sink_mutex_);
  // The copy keeps alive a sink that unregisters itself.
  if (const auto sink = sink_) sink->OnChange(*this);
}
