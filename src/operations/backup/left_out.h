// What a run on files did not bring over whole, as the user is told at its end, in the script's
// lines and in the window's closing box alike: the entries that it left out at a Skip, each as
// its question named it and with its reason, and the files of a backup into which reads passed
// over at a Skip put zeros in place of bytes that could not be read.
//
//   left_out.AddEntry(question.message, question.details);   // at each Skip
//   for (const String& line : left_out.EntryLines(kMostNamed)) ...
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "operations/model/framework_names.h"

namespace DaProcessor {

class LeftOut {
 public:
  // What is kept of each kind; beyond, entries and files are only counted.
  static constexpr size_t kMostKept = 1000;

  // `what` names the entry, as the question about it did; `why` is the question's reason, of which
  // the first line is kept.
  void AddEntry(const String& what, const String& why);
  // Bytes of the file at `path`, or of its named `stream`, that hold zeros. The ranges of one file
  // come one after another.
  void AddZeroed(std::u16string_view path, std::u16string_view stream, uint64_t first,
                 uint64_t last);
  // Ranges of the file beyond those told.
  void AddMoreZeroed(std::u16string_view path, uint64_t more);
  // A place with zeros that is no file's bytes, as a volume's metadata, told by a line of its own
  // among the files.
  void AddZeroedPlace(const String& line);

  // Sectors that could not be read and that an incremental point holds as its base held them, as
  // one line that names them.
  void AddFromBase(const String& line) { from_base_.push_back(line); }

  // Of the files with zeros, those whose paths `keep` takes; nothing else.
  LeftOut ZeroedFilesWhere(const std::function<bool(std::u16string_view path)>& keep) const;

  // What `later` holds, after what this holds.
  void Append(const LeftOut& later);

  bool empty() const { return entry_count_ == 0 && zeroed_count_ == 0 && from_base_.empty(); }
  // Every entry left out, those beyond kMostKept too.
  uint64_t EntryCount() const { return entry_count_; }
  uint64_t ZeroedFileCount() const { return zeroed_count_; }

  // A line for each entry, at most `most`, and then one that counts the rest.
  std::vector<String> EntryLines(size_t most) const;
  // A line for each file with zeros, at most `most`, and then one that counts the rest.
  std::vector<String> ZeroedLines(size_t most) const;

  // What a run's end tells of it, in the window's closing box and in the script's lines alike:
  // the files with zeros under their heading, then the entries left out under theirs, at most
  // `most` named of each kind, then the sectors taken from a base. None of a kind without any.
  struct Paragraph {
    bool entries;  // Else of files with zeros.
    String heading;
    std::vector<String> lines;
  };
  std::vector<Paragraph> Paragraphs(size_t most) const;

 private:
  struct Entry {
    String what;
    String why;
  };
  struct Range {
    uint64_t first;
    uint64_t last;
  };
  struct ZeroedFile {
    std::u16string path;  // With the stream's name after it, for a named stream.
    String place = {};    // In place of the path and ranges, for a place that is no file.
    std::vector<Range> ranges;
    uint64_t more = 0;
  };
  // The file that was told last, if it is `path`; else a new one, or null beyond kMostKept.
  ZeroedFile* FileOf(std::u16string path);

  std::vector<Entry> entries_;
  uint64_t entry_count_ = 0;
  std::vector<ZeroedFile> zeroed_;
  uint64_t zeroed_count_ = 0;
  std::vector<String> from_base_;
};

}  // namespace DaProcessor
