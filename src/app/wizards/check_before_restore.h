// The check that a restore runs first reads the archive whole. Its summary tells the archive by
// where it lies, its kind and how many points it holds, never by the date and description of its
// newest point: that need not be the point restored, which the restore's own lines name.
#pragma once

#include "operations/backup/product.h"

class CvCheckBeforeRestore : public Stelvarin::CheckArchive {
 public:
  using CheckArchive::CheckArchive;

  Processor::String GetDescription() override;
};
