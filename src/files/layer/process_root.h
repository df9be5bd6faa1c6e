// Where the program finds its own files.
#pragma once

#include "runtime/base/directory.h"

// Takes whole host paths, or paths from the current directory. The same object for the whole run,
// and so with one last error for all threads: hold DosMutex, or open "." and use that.
rio_dir* process_root_dir();
