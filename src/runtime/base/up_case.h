// The upper case of every UTF-16 unit, letter for letter, as file systems that ignore case compare
// names with it.
#pragma once

#include "runtime/base/bytes.h"

// Each unit as a little-endian 16-bit value: the table that an NTFS volume stores as $UpCase.
Bytes MakeUpCaseTable();

// The same mapping, for comparisons in memory. Built once, on first use.
char16_t UpCaseUnit(char16_t unit);
