// A walk over a tree of folders as a backup of its files meets it, reading what lists and opens
// them and never the data of a file: each folder is entered once, however many entries lead to it,
// and nothing is asked, what fails being lost to the walk as a Skip would lose it (SurveyReads).
// Listing a folder reads the maps of its files, and opening a file reads what a file system keeps
// of where its data lies, so that the drivers note there whatever the data's reading would meet.
#pragma once

#include <functional>
#include <string>

#include "runtime/base/directory.h"
#include "runtime/base/error.h"

// `met` hears of each entry below `root` in the order of the listings, by its path as messages
// show it, each name as ShownName shows it (`path` is the root's, with its separator: "D:\"), and
// of the error that listing, entering or opening it met, or NoError. A place that a listing read at
// a retry is no entry and is not met. A folder below the root whose listing fails before its end is
// met once more, by its path, with that error. An entry that leads to a folder already entered,
// which a backup passes over, is met with `reached_twice`.
void WalkFolders(i_dir& root, const std::u16string& path,
                 const std::function<void(const std::u16string& path, ErrorRef error)>& met,
                 ErrorRef reached_twice = NoError);
