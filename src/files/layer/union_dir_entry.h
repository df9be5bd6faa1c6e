// The iterator and the identifier of a union directory: a member's own, and which member that is.
#pragma once

#include "files/layer/union_dir.h"

class list_union_dir_object {
 public:
  // Null for an iterator that stands on no member.
  rio_dir* member() const { return member_; }

 protected:
  list_union_dir_object(std::shared_ptr<const DirList> members, rio_dir* member)
      : members_(std::move(members)), member_(member) {}

  const std::shared_ptr<const DirList> members_;
  rio_dir* member_;
};

class list_union_dir_id final : public file_identifier, public list_union_dir_object {
 public:
  list_union_dir_id(std::shared_ptr<const DirList> members, rio_dir& member,
                    std::unique_ptr<file_identifier> inner)
      : list_union_dir_object(std::move(members), &member), inner_(std::move(inner)) {}

  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<list_union_dir_id>(members_, *member_, inner_->Clone());
  }
  const file_identifier* inner() const { return inner_.get(); }

 private:
  const std::unique_ptr<file_identifier> inner_;
};

class list_union_dir_iter final : public i_dir::iterator, public list_union_dir_object {
 public:
  // Stands on the first entry of the first member that has any.
  explicit list_union_dir_iter(std::shared_ptr<const DirList> members);

  i_dir::iterator* inner() const { return inner_.get(); }

  void Next() override;
  std::unique_ptr<file_identifier> GetIdentifier() override;

  std::u16string GetName() override { return Ask(&iterator::GetName); }
  std::u16string GetShortName() override { return Ask(&iterator::GetShortName); }
  std::u16string GetLongName() override { return Ask(&iterator::GetLongName); }
  uint64_t GetSize() override { return Ask(&iterator::GetSize); }
  uint64_t GetAllocatedSize() override { return Ask(&iterator::GetAllocatedSize); }
  EntryKind GetKind() override { return Ask(&iterator::GetKind); }
  int64_t GetWriteTime() override { return Ask(&iterator::GetWriteTime); }
  int64_t GetCreationTime() override { return Ask(&iterator::GetCreationTime); }
  int64_t GetAccessTime() override { return Ask(&iterator::GetAccessTime); }
  uint32_t GetAttributes() override { return Ask(&iterator::GetAttributes, kNoEntryValue); }
  uint32_t GetMode() override { return Ask(&iterator::GetMode, kNoEntryValue); }
  bool IsHidden() override { return Ask(&iterator::IsHidden); }
  uint32_t GetUser() override { return Ask(&iterator::GetUser, kNoEntryValue); }
  uint32_t GetGroup() override { return Ask(&iterator::GetGroup, kNoEntryValue); }
  uint32_t GetLinkCount() override { return Ask(&iterator::GetLinkCount, 1u); }
  uint32_t GetDeviceMajor() override { return Ask(&iterator::GetDeviceMajor); }
  uint32_t GetDeviceMinor() override { return Ask(&iterator::GetDeviceMinor); }

 private:
  template <class Answer>
  Answer Ask(Answer (iterator::*query)(), Answer without_member = {}) {
    return inner_ ? (inner_.get()->*query)() : without_member;
  }

  void SkipExhaustedMembers();

  size_t next_member_ = 0;
  std::unique_ptr<i_dir::iterator> inner_;
};
