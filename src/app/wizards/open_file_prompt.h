// The question for a file to open, as the driver pages ask it: the kinds of file offered are the
// caller's, in its order, and the first of them is the one shown first.
#pragma once

#include "gui/base/string.h"

class UiWindow;

// `patterns` holds one kind a line, "Name (*.ext;*.other)"; empty offers every file. `path` is the
// file offered at first, and the one chosen when the user accepts.
bool AskForFileToOpen(UiWindow* owner, UiString& path, const UiString& patterns);
