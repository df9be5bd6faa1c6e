#include "app/disks/opening_answers.h"

using disks::HookAnswer;

CvOpeningAnswers::Scope::Scope(CvOpeningAnswers& answers) : answers_(answers) { answers_.begin(); }

CvOpeningAnswers::Scope::~Scope() { answers_.end(); }

void CvOpeningAnswers::begin() {
  const MutexGuard guard(mutex_);
  ++depth_;
}

void CvOpeningAnswers::end() {
  const MutexGuard guard(mutex_);
  if (--depth_ != 0) return;
  sectors_.clear();
  // The disks pass over every failed sector unasked after a Skip all, until an operation ends:
  // this one ends here.
  if (!skips_all_.empty()) disks::ForgetSkipAllAnswers();
  skips_all_.clear();
}

std::optional<HookAnswer> CvOpeningAnswers::earlier(uint32_t disk, Fdisk::IoCode code,
                                                    uint32_t sector) {
  const MutexGuard guard(mutex_);
  if (skips_all_.contains({disk, code})) return HookAnswer::kSkipAll;
  const auto found = sectors_.find({disk, code, sector});
  if (found == sectors_.end()) return std::nullopt;
  return found->second;
}

void CvOpeningAnswers::note(uint32_t disk, Fdisk::IoCode code, uint32_t sector, HookAnswer answer) {
  const MutexGuard guard(mutex_);
  if (depth_ == 0 || answer == HookAnswer::kRetry) return;
  if (answer == HookAnswer::kSkipAll) {
    skips_all_.insert({disk, code});
  } else {
    sectors_[{disk, code, sector}] = answer;
  }
}
