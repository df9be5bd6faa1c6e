// The answers about failed sectors that the user gave while the computer opens, or while a wizard
// is open that reads the disks again and again. Each scheme of partitions that the opening looks
// for reads a disk's first sectors again, and a wizard's tree of files reads a folder when it
// opens and again when it is ticked, and its run reads it once more: one question about a sector
// that cannot be read is enough for all of those reads, and the answer holds for the rest of that
// opening or wizard alone, as the user may mend the disk before the next.
//
//   const CvOpeningAnswers::Scope scope(answers);   // for the opening or the wizard
//   if (const auto earlier = answers.earlier(disk, code, sector)) return *earlier;
//   answers.note(disk, code, sector, asked());
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "disks/holders/hooks.h"
#include "runtime/scheduler/mutex.h"

class CvOpeningAnswers {
 public:
  // Keeps answers from its start to its end, and forgets them then.
  class [[nodiscard]] Scope {
   public:
    explicit Scope(CvOpeningAnswers& answers);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    CvOpeningAnswers& answers_;
  };

  // The answer that holds for the sector, where one was given in this opening.
  std::optional<disks::HookAnswer> earlier(uint32_t disk, Fdisk::IoCode code, uint32_t sector);
  // A Retry reads the sector again and asks again where it still fails: it is not kept.
  void note(uint32_t disk, Fdisk::IoCode code, uint32_t sector, disks::HookAnswer answer);

 private:
  void begin();
  void end();

  Mutex mutex_;
  int depth_ = 0;  // Openings under way; answers are kept while one is.
  std::map<std::tuple<uint32_t, Fdisk::IoCode, uint32_t>, disks::HookAnswer> sectors_;
  std::set<std::pair<uint32_t, Fdisk::IoCode>> skips_all_;  // disk and transfer
};
