#include "operations/model/computer_impl.h"

#include "engine/core/da_api.h"
#include "texts/disk_model.h"

namespace DaProcessor {

bool ComputerImpl::Select() {
  da_api_set(DaId::computer, computer_);
  da_api_set(DaId::cur_disk, 0);
  da_api_set(DaId::holder, 0);
  return true;
}

bool ComputerImpl::IsSelected() { return da_api_get(DaId::computer) == computer_; }

TreeRelation ComputerImpl::GetRelation(CompareTree* other) {
  const AutoRef<Computer> computer = Query<Computer>(other);
  const bool same = computer && computer->GetHandle() == computer_;
  return same ? TreeRelation::kSame : TreeRelation::kUnrelated;
}

std::optional<String> ComputerImpl::GetColumnText(int column) {
  if (column == kColumnType) return texts::kLocalComputer;
  if (IsTitleColumn(column) || column == kColumnSummary) return texts::kMyComputer;
  return std::nullopt;
}

bool ArchiveImpl::Select() {
  ComputerImpl::Select();
  da_api_set(DaId::archive_pit_cur, point_);
  return true;
}

TreeRelation ArchiveImpl::GetRelation(CompareTree* other) {
  const AutoRef<Archive> archive = Query<Archive>(other);
  const bool same =
      archive && archive->GetHandle() == GetHandle() && archive->GetPitHandle() == point_;
  return same ? TreeRelation::kSame : TreeRelation::kUnrelated;
}

}  // namespace DaProcessor
