// The paragraphs of a wizard's closing box that tell what a run on files did not bring over whole:
// the files that hold zeros in place of bytes that could not be read, then the entries left out,
// each named as the script's lines name it. Long lists are cut, the rest counted.
//
//   if (const UiString more = LeftOutText(operation->GetLeftOut()); !more.empty())
//     text += u"\n\n" + more;
#pragma once

#include "gui/base/string.h"
#include "operations/backup/left_out.h"

UiString LeftOutText(const DaProcessor::LeftOut& left_out);
