// The name under which a volume appears as a folder.
#pragma once

#include <string>

// Removes what a Windows file name cannot hold.
void StripForbiddenChars(std::u16string& text);

// A long name of its own is taken as it is; otherwise "C:" gives "LABEL(C)" or "Drive(C)".
std::u16string MakeVolumeFolderName(std::u16string name, std::u16string long_name,
                                    std::u16string label = {});
