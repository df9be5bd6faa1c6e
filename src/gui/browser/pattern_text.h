// The browsers' texts that a catalogue pattern makes of two others, such as "{0} ({1})".
#pragma once

#include "gui/base/string.h"

// The pattern with "{0}" and "{1}" filled in; the texts stand as they are, markup and all.
UiString cvFormatText(TextId pattern, const UiString& first, const UiString& second);
