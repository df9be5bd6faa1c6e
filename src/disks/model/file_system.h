// The file system of a volume of the storage model, as the model's requests see it. The model's
// own volumes have none; a layer that knows file systems supplies the implementation.
#pragma once

#include "disks/model/named_vars.h"

namespace Fdisk {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates a new file system on the whole volume from named parameters; see the implementation
  // for the names.
  virtual ErrorRef Format(const NamedVars::VarContainer& parameters) = 0;
};

}  // namespace Fdisk
