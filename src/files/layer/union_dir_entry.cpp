#include "files/layer/union_dir_entry.h"

list_union_dir_iter::list_union_dir_iter(std::shared_ptr<const DirList> members)
    : list_union_dir_object(std::move(members), nullptr) {
  Next();
}

void list_union_dir_iter::Next() {
  if (inner_) {
    inner_->Next();
    SetError(inner_->last_error());
  } else {
    SetError(FileError::kNotFound);
  }
  SkipExhaustedMembers();
}

void list_union_dir_iter::SkipExhaustedMembers() {
  while ((!inner_ || inner_->at_end()) && next_member_ < members_->size()) {
    member_ = (*members_)[next_member_++].get();
    inner_ = member_->CreateIterator();
    SetError(inner_ ? inner_->last_error() : member_->last_error());
  }
}

std::unique_ptr<file_identifier> list_union_dir_iter::GetIdentifier() {
  auto id = inner_ ? inner_->GetIdentifier() : nullptr;
  return id ? std::make_unique<list_union_dir_id>(members_, *member_, std::move(id)) : nullptr;
}
