// Removal of a directory with all that is in it.
#pragma once

#include "runtime/base/directory.h"

// Goes on past what cannot be deleted, and answers the first such failure. Links are not followed.
ErrorRef DeleteTree(rio_dir& directory);
