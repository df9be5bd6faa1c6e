/*
 * Gives file error codes their catalogue texts, and marks errors with facts about damaged volumes.
 * A mark is a numeric parameter under a reserved name, put into a rebuilt copy of the error's
 * outermost record, so code, location, text and causes stay as they were. The matching readers
 * walk from the error through its causes and take the first record that carries a usable mark, so
 * a marked error can be wrapped in others and still be recognised.
 */
#include "runtime/base/file_error.h"

#include <utility>
#include <vector>

#include "runtime/catalogue/text.h"
#include "texts/file_errors.h"

namespace {

// FileErrorText searches this table from front to back, so its order is free. A code without a
// row, such as kUnexplained, gets the empty text.
constexpr std::pair<FileError, TextId> kTexts[] = {
    {FileError::kRead, texts::kFileErrorRead},
    {FileError::kEndOfFile, texts::kFileErrorEndOfFile},
    {FileError::kWrite, texts::kFileErrorWrite},
    {FileError::kDiskFull, texts::kFileErrorDiskFull},
    {FileError::kSeek, texts::kFileErrorSeek},
    {FileError::kOutOfMemory, texts::kFileErrorOutOfMemory},
    {FileError::kOpen, texts::kFileErrorOpen},
    {FileError::kDelete, texts::kFileErrorDelete},
    {FileError::kRename, texts::kFileErrorRename},
    {FileError::kCreate, texts::kFileErrorCreate},
    {FileError::kNotReady, texts::kFileErrorNotReady},
    {FileError::kReadOnly, texts::kFileErrorReadOnly},
    {FileError::kDamaged, texts::kFileErrorDamaged},
    {FileError::kNotSupported, texts::kFileErrorNotSupported},
    {FileError::kCancelled, texts::kFileErrorCancelled},
    {FileError::kBusy, texts::kFileErrorBusy},
    {FileError::kNotFound, texts::kFileErrorNotFound},
    {FileError::kNotLastVolume, texts::kFileErrorNotLastVolume},
    {FileError::kAlreadyExists, texts::kFileErrorAlreadyExists},
    {FileError::kAccessDenied, texts::kFileErrorAccessDenied},
    {FileError::kNetworkDown, texts::kFileErrorNetworkDown},
    {FileError::kTimedOut, texts::kFileErrorTimedOut},
    {FileError::kLock, texts::kFileErrorLock},
    {FileError::kBackup, texts::kFileErrorBackup},
    {FileError::kRestore, texts::kFileErrorRestore},
};

// The parameters by which an error marks a part of a folder that was lost, and what is known of it.
constexpr char kFolderPart[] = "_FolderPart";
constexpr char kFolderPartEntries[] = "_FolderPartEntries";
constexpr char kFolderPartFirstSector[] = "_FolderPartFirstSector";
constexpr char kFolderPartSectors[] = "_FolderPartSectors";
constexpr char kKept[] = "_Kept";

}  // namespace

const char16_t* FileErrorText(uint32_t code) {
  for (const auto& [error, text] : kTexts) {
    // FileError has a fixed underlying type, so any 32-bit code converts; one of another enum,
    // such as 0x40030, just matches no row.
    if (error == FileError{code}) return CatalogueText(text);
  }
  return u"";
}

ErrorRef NoKnownFileSystemError(ErrorOrigin origin) {
  std::u16string text = FileErrorText(origin.code);
  // The space only separates two sentences; a code without a text leaves the second one to stand
  // alone.
  if (!text.empty()) text += u' ';
  text += CatalogueText(texts::kFileErrorNoKnownFileSystem);
  return make_error_wtext(origin, Processor::String(text));
}

bool IsPlaceRead(ErrorRef error) {
  while (error && !error.Is(ListingError::kPlaceRead)) error = error.Cause();
  return static_cast<bool>(error);
}

ErrorRef AsFolderPartLoss(const ErrorRef& error, std::optional<uint64_t> entries,
                          std::optional<FolderPartLoss::Sectors> sectors) {
  if (!error) return error;
  const ErrorRecord& record = *error.Record();
  std::vector<ErrorParameter> parameters = record.parameters;
  // Marks from an earlier call go first, so the new ones replace them as a set: marking again
  // without `entries` leaves no old count behind.
  std::erase_if(parameters, [](const ErrorParameter& parameter) {
    return parameter.name == kFolderPart || parameter.name == kFolderPartEntries ||
           parameter.name == kFolderPartFirstSector || parameter.name == kFolderPartSectors;
  });
  parameters.push_back({kFolderPart, int64_t{1}});
  // Parameters hold signed numbers. A count of 2^63 or more turns negative here, and
  // FolderPartLossOf then passes over it.
  if (entries) parameters.push_back({kFolderPartEntries, static_cast<int64_t>(*entries)});
  if (sectors) {
    parameters.push_back({kFolderPartFirstSector, static_cast<int64_t>(sectors->first)});
    parameters.push_back({kFolderPartSectors, static_cast<int64_t>(sectors->count)});
  }
  // The record is shared as const, so a new one is built from its fields; the cause is not among
  // the arguments and has to be attached again.
  return make_error_wtext(ErrorOrigin(record.code, ErrorLocation(record.location)), record.text,
                          std::move(parameters))
      .CausedBy(error.Cause());
}

ErrorRef AsKept(const ErrorRef& error, Kept how) {
  if (!error) return error;
  const ErrorRecord& record = *error.Record();
  std::vector<ErrorParameter> parameters = record.parameters;
  // Only the older kKept mark is dropped; a folder-part mark on the same record stays. Marking
  // kAsRead and then kCut leaves the single number 3.
  std::erase_if(parameters,
                [](const ErrorParameter& parameter) { return parameter.name == kKept; });
  parameters.push_back({kKept, static_cast<int64_t>(how)});
  return make_error_wtext(ErrorOrigin(record.code, ErrorLocation(record.location)), record.text,
                          std::move(parameters))
      .CausedBy(error.Cause());
}

std::optional<Kept> KeptOf(ErrorRef error) {
  for (; error; error = error.Cause()) {
    const int64_t how = error.Record()->GetNumber(kKept);
    // Numbers outside 1 to 8 are no mark, and the search goes on to the cause. A kind added behind
    // kMended needs this upper bound moved, or its errors would count as unmarked.
    if (how >= static_cast<int64_t>(Kept::kAsRead) && how <= static_cast<int64_t>(Kept::kMended)) {
      return static_cast<Kept>(how);
    }
  }
  return std::nullopt;
}

bool IsFoundNote(const ErrorRef& error) {
  return error && error.Record()->GetNumber(kKept) == static_cast<int64_t>(Kept::kFound);
}

std::optional<FolderPartLoss> FolderPartLossOf(ErrorRef error) {
  for (; error; error = error.Cause()) {
    const ErrorRecord& record = *error.Record();
    // The outermost marked record answers alone; figures of a deeper one are not merged into it.
    if (record.GetNumber(kFolderPart) != 1) continue;
    FolderPartLoss loss;
    std::optional<uint64_t> first;
    std::optional<uint64_t> sectors;
    for (const ErrorParameter& parameter : record.parameters) {
      const auto* number = std::get_if<int64_t>(&parameter.value);
      // A text or a negative number is passed over, but the mark itself still stands: the caller
      // gets a loss without that figure.
      if (!number || *number < 0) continue;
      if (parameter.name == kFolderPartEntries) loss.entries = static_cast<uint64_t>(*number);
      if (parameter.name == kFolderPartFirstSector) first = static_cast<uint64_t>(*number);
      if (parameter.name == kFolderPartSectors) sectors = static_cast<uint64_t>(*number);
    }
    // A range needs both numbers. With a first sector of 2048 but no count, `sectors` stays empty
    // instead of naming a range of length zero.
    if (first && sectors) loss.sectors = {.first = *first, .count = *sectors};
    return loss;
  }
  return std::nullopt;
}
