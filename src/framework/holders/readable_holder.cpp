#include "framework/holders/readable_holder.h"

#include "texts/file_errors.h"

namespace Processor {
namespace {

// A link that has data of its own, like a file.
constexpr EntryKind kLinkFile{6};

// A folder's own directory, or the one in which a file lies.
i_dir* PlaceOf(FileHolderImplIBase& holder) {
  return holder.GetIdentifier() ? holder.GetParentDirectory() : holder.GetDirectory();
}

}  // namespace

bool ReadableHolder::IsLink() {
  const EntryKind kind = Locate()->GetKind();
  return kind == EntryKind::kSymlink || kind == kLinkFile;
}

TreeRelation ReadableHolder::GetRelation(CompareTree* other_node) {
  const auto self = Query<FileHolderImplIBase>(this);
  const auto other = Query<FileHolderImplIBase>(other_node);
  if (!self || !other) return TreeRelation::kUnrelated;

  const file_identifier* own_file = self->GetIdentifier();
  const file_identifier* other_file = other->GetIdentifier();
  i_dir* own_place = PlaceOf(*self);
  i_dir* other_place = PlaceOf(*other);
  if (!own_place || !other_place || (own_file && !other_file)) return TreeRelation::kUnrelated;

  const DirRelation places = own_place->Compare(other_place);
  if (places == DirRelation::kUnrelated) return TreeRelation::kUnrelated;
  if (places == DirRelation::kInside) return TreeRelation::kContainsOther;
  if (!own_file) return other_file ? TreeRelation::kContainsOther : TreeRelation::kSame;
  const bool same_entry = own_place->CompareIds(*own_file, *other_file) == 0;
  return same_entry ? TreeRelation::kSame : TreeRelation::kUnrelated;
}

std::unique_ptr<i_dir::iterator> ReadableHolder::Locate() {
  if (auto entry = IfOnEntry(GetEntryIterator())) return entry;
  throw FileHolderError(FileHolderError::Code::kNoEntry, String(texts::kFileDoesNotExist));
}

}  // namespace Processor
