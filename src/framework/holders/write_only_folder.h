// The holder of a folder that can only be written.
#pragma once

#include "framework/holders/file_holder.h"

namespace Processor {

// Makes the folder unless it exists. Null if that fails, or `parent` is null.
AutoRef<FolderWrite> CreateWriteOnlyFolder(o_dir* parent, const String& name);

}  // namespace Processor
