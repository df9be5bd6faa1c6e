/*
 * Tests a file name against a fixed list of names, folding only ASCII letters and comparing the
 * whole name, so a longer or shorter name does not match.
 */
#include "imaging/volume/skipped_files.h"

#include <algorithm>
#include <span>

namespace {

constexpr std::string_view kSkippedFileList[] = {
    "386SPART.PAR", "AMIZVSUS.PMF", "DOS DATA.SF",  "GHOST.DTA",    "HIBERFIL.SYS",
    "HIBRN8.DAT",   "HYBERN8",      "NAVSYSL.DAT",  "NAVSYSR.DAT",  "PAGEFILE.SYS",
    "PM_HIBER.BIN", "PROT_INS.SYS", "SAVE2DSK.BIN", "SAVETO.DSK",   "SPART.PAR",
    "SWAPPER.DAT",  "TOSHIBER.DAT", "VIRTPART.DAT", "VMMHIBER.W9X", "WIN386.SWP",
};
// Ties the list's order to the code: VMMHIBER.W9X and WIN386.SWP must stay at the end.
constexpr size_t kNamesSkippedAnywhere = 2;  // the last ones

// Only `unit` is folded, so the listed names must be in upper case.
bool MatchesLetter(char16_t unit, char listed) {
  return (unit >= u'a' && unit <= u'z' ? unit - u'a' + u'A' : unit) == listed;
}

}  // namespace

bool IsSkippedFile(std::u16string_view name, bool whole_list) {
  std::span<const std::string_view> names = kSkippedFileList;
  if (!whole_list) names = names.last(kNamesSkippedAnywhere);
  return std::ranges::any_of(names, [&](std::string_view listed) {
    return std::ranges::equal(name, listed, MatchesLetter);
  });
}
