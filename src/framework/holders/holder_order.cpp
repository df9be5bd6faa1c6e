#include <unicode/uchar.h>

#include "framework/holders/file_holder.h"

namespace Processor {
namespace {

enum class Rank { kDevice, kFolder, kFile };

Rank RankOf(FileHolder& holder) {
  if (Query<FileRead>(&holder) || Query<FileWrite>(&holder)) return Rank::kFile;
  const AutoRef<FolderRead> folder = Query<FolderRead>(&holder);
  return folder && folder->IsDevice() ? Rank::kDevice : Rank::kFolder;
}

}  // namespace

bool FileHolder::IsLess(FileHolder& other) {
  const Rank rank = RankOf(*this);
  if (const Rank other_rank = RankOf(other); rank != other_rank) return rank < other_rank;
  // Drives go by their letters, not by their labels.
  const auto name_of = [rank](FileHolder& holder) {
    return rank == Rank::kDevice ? holder.GetName() : holder.GetAlternateName();
  };
  return name_of(*this).caseCompare(name_of(other), U_FOLD_CASE_DEFAULT) < 0;
}

}  // namespace Processor
