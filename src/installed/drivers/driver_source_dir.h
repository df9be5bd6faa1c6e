// A driver's source files seen as a read-only folder tree: each file of its source list stands in
// the folder that its disk path and subfolder name, below the folder of the driver's INF, and
// nothing else is shown. A file that is not where the INF says is asked of the driver's callback,
// folder after folder, for as long as it answers.
//
// Entries are numbered: the records of the source list first, then the subfolders of the view.
// A record of another view has no name here and is passed over by a listing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/base/directory.h"

namespace ZazedadOzudedur {

class PrivateDriver;

// The root view. The driver must outlive it and every view, iterator and file opened from it.
std::unique_ptr<ri_dir> CreateDriverSourceDir(PrivateDriver& driver, std::u16string name);

// The source files that the views leave out, as their names or folders would lead out of the
// driver's folder: each as the INF places it below that folder.
std::vector<std::u16string> HiddenSourceFiles(PrivateDriver& driver);

// The 32-bit sum, carries dropped, of the file's little-endian words from its start, a last
// partial word padded with zeros; 0 after a read error.
uint32_t InfChecksum(i_file& file);

}  // namespace ZazedadOzudedur
