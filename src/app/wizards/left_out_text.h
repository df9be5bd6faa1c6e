// The paragraphs of a wizard's closing box that tell what a run on files did not bring over whole:
// the files that hold zeros in place of bytes that could not be read, then the entries left out,
// each named as the script's lines name it. Long lists are cut, the rest counted.
//
//   if (const UiString more = LeftOutText(operation->GetLeftOut()); !more.empty())
//     text += u"\n\n" + more;
#pragma once

#include <optional>

#include "gui/base/string.h"
#include "operations/backup/left_out.h"
#include "runtime/catalogue/text.h"

UiString LeftOutText(const DaProcessor::LeftOut& left_out);

// The notices that name the files in which a volume left in use, written by the run, kept the
// chains of clusters that no entry named, a paragraph each; empty where there were none.
UiString SavedChainsText(const DaProcessor::LeftOut& left_out);
// The same of the entries that a restore wrote under names with underscores in place of characters
// that the target refuses.
UiString NamesStoodInText(const DaProcessor::LeftOut& left_out);

// A wizard's words for the first line of its closing box where all that a run left of damaged
// volumes is kept: a line for each way of keeping, and one that fits several.
struct DamageKeptLines {
  TextId as_read;     // Bytes as read, which may be another's; lost records read through copies.
  TextId with_zeros;  // Zeros where a file's map names blocks that cannot hold its data.
  TextId cut;         // Up to where a chain or map ends or comes back to itself.
  TextId whole;       // Whole, where what the volume says of it is damaged.
  TextId found;       // Found again by their inodes, where the folders that held them are lost.
  TextId in_ways;     // Several of these.
};

// The line of `lines` that fits the ways in which `left_out` kept damage; `as_read_too` counts
// damage kept as read that the list does not hold (a volume imaged as read), and `beside` a way
// of the wizard's own with its line, where present. With no way at all, the line of `as_read`.
TextId DamageKeptText(const DaProcessor::LeftOut* left_out, const DamageKeptLines& lines,
                      bool as_read_too = false, std::optional<TextId> beside = std::nullopt);
