// Shows several directories as one. Where one answer is wanted, the members are asked in order and
// the first usable answer wins; the union then holds the error of the last member asked, or
// kNotFound if it has none. A listing runs through one member after another and merges nothing.
#pragma once

#include <vector>

#include "runtime/base/directory.h"
#include "runtime/scheduler/mutex.h"

// The members in their order of precedence; none is null.
using DirList = std::vector<std::unique_ptr<rio_dir>>;

class union_dir_notification;

class list_union_dir final : public rio_dir {
 public:
  // The modes stand in for a mode of 0. Clones, iterators and identifiers share the members.
  explicit list_union_dir(DirList members, uint32_t file_mode = 0, uint32_t directory_mode = 0);
  ~list_union_dir() override;

  // Over the same members, without default modes.
  std::unique_ptr<list_union_dir> CloneUnion() const;

  using Name = std::u16string_view;
  using Id = const file_identifier*;

  std::unique_ptr<ri_file> OpenFile(Name name, bool shared) override;
  std::unique_ptr<ri_file> OpenFileAt(iterator* at, bool shared) override;
  std::unique_ptr<ri_file> OpenFileById(Id id, bool shared) override;
  std::unique_ptr<ro_file> OpenFileWrite(Name name, bool shared) override;
  std::unique_ptr<ro_file> OpenFileWriteAt(iterator* at, bool shared) override;
  std::unique_ptr<ro_file> OpenFileWriteById(Id id, bool shared) override;
  std::unique_ptr<rio_file> OpenFileReadWrite(Name name, bool shared) override;
  std::unique_ptr<rio_file> OpenFileReadWriteAt(iterator* at, bool shared) override;
  std::unique_ptr<rio_file> OpenFileReadWriteById(Id id, bool shared) override;

  // Passes over the members in which the directory is empty. With these five, a result that is a
  // member itself comes back as the whole union.
  std::unique_ptr<rio_dir> OpenDir(Name name) override;
  std::unique_ptr<rio_dir> OpenDirAt(iterator* at) override;
  std::unique_ptr<rio_dir> OpenDirById(Id id) override;
  std::unique_ptr<rio_dir> OpenParentDir(Name& path) override;
  std::unique_ptr<i_dir> CreateObject(EntryKind kind) override;

  // Passes over the members that cannot be listed.
  std::unique_ptr<iterator> CreateIterator() override;
  std::unique_ptr<iterator> Find(Name name) override;
  std::unique_ptr<iterator> IteratorAt(Id id) override;
  std::unique_ptr<iterator> GetIdentifier() override;
  std::u16string GetPath() override;
  DirRelation Compare(i_dir* other) override;
  int CompareIds(const file_identifier& a, const file_identifier& b) override;

  // Deletes the name in every member.
  void DeleteFile(Name name) override;
  // Each member is tried until one succeeds.
  void MoveDirectory(Name from, Name to) override;
  void RemoveDirectory(Name name) override;
  void CreateHardLink(Name name, Name existing) override;
  void CreateSymlink(Name name, Name target) override;
  void SetAttributes(Name name, uint32_t attributes) override;

  // These go to the first member alone. A new file first deletes its namesakes in all members.
  std::unique_ptr<rio_file> CreateFile(Name name, bool shared, uint32_t mode = 0) override;
  void CreateDirectory(Name name, uint32_t mode = 0) override;
  void QueryExtension(FileRequest& request) override;
  EntryKind GetDirKind() override;
  SpaceInfo GetSpaceInfo() override;
  std::u16string GetVolumeLabel() override;
  bool IsSeparator(char16_t unit) const override;
  char16_t GetSeparator() const override;

  void SetNotification(std::shared_ptr<notification> sink) override;
  void Poll() override;

 private:
  friend class union_dir_notification;

  explicit list_union_dir(std::shared_ptr<const DirList> members);

  rio_dir* FirstMember() const { return members_->empty() ? nullptr : members_->front().get(); }
  bool IsMember(i_dir& directory) const;
  template <class Directory>
  std::unique_ptr<Directory> ReplaceMemberResult(std::unique_ptr<Directory> directory) const;

  template <class Action>
  auto Ask(rio_dir* member, Action&& action);
  template <class Action>
  auto FirstAnswer(Action&& action);
  template <class Entry, class Action>
  auto AskOwner(Entry* entry, Action&& action);
  template <class Action>
  void UntilOneSucceeds(Action&& action);

  void RelayChange();

  const std::shared_ptr<const DirList> members_;
  uint32_t file_mode_ = 0;
  uint32_t directory_mode_ = 0;

  Mutex sink_mutex_;
  std::shared_ptr<notification> sink_;
  const std::shared_ptr<union_dir_notification> relay_;
};
