// The line by which a run that has done its work says what it did, to what: the archive, the point
// and the bytes written by a backup; the archive and its points that a check read; the steps, or
// the files and bytes, of a restore.
#pragma once

#include <optional>
#include <vector>

#include "console.h"
#include "operations/backup/archive_operation.h"

namespace launcher {

class RunSummary {
 public:
  // Takes what is known only before the run: the size of the archive that a backup adds to.
  explicit RunSummary(DaProcessor::ArchiveOperation& operation);

  // After the run has done its work. `steps` are those that the bar named.
  String Line(const std::vector<RunStep>& steps) const;

 private:
  String BackupLine() const;
  String CheckLine() const;
  String RestoreLine(const std::vector<RunStep>& steps) const;

  DaProcessor::ArchiveOperation& operation_;
  uint64_t bytes_before_ = 0;
  std::optional<Uuid> point_;  // The one that a restore takes; the newest without it.
};

}  // namespace launcher
