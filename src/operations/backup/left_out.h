// What a run on files did not bring over whole, as the user is told at its end, in the script's
// lines and in the window's closing box alike: the entries that it left out at a Skip, each as
// its question named it and with its reason, and the files of a backup into which reads passed
// over at a Skip put zeros in place of bytes that could not be read. The operation keeps it; the
// window's closing box and the script's lines read it.
//
//   left_out.AddEntry(question.message, question.details, kind, /*asked=*/true);  // at a Skip
//   for (const String& line : left_out.EntryLines(kMostNamed)) ...
//
// An entry left out at its question's Skip is `asked`; one left out under a Skip all given before,
// or by no question at all (a path that the archive does not hold, a sector passed over), is not.
// The script lists the asked ones apart, as its answers left them out, under "Пропущены:".
//
// What a damaged volume keeps at a place that its listing names (a file with bytes as they were
// read, as one whose blocks another file claims too, or with zeros, or cut where its chain ends; a
// lost record of the volume read through its copy; a file or folder whole where what the volume
// says of it is damaged) is no entry left out either: named with its reason under a heading of
// each way it is kept, counted apart, and no whole run.
//
// A part of a folder whose entries could not be read, as a lost block, is no entry: it is counted
// apart, with as many entries as the volume told that it held, and named under a heading of its
// own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "operations/backup/questions.h"
#include "operations/model/framework_names.h"
#include "runtime/base/file_error.h"

namespace DaProcessor {

class LeftOut {
 public:
  // What is kept of each kind; beyond, entries and files are only counted.
  static constexpr size_t kMostKept = 1000;

  // `what` names the entry, as the question about it did; `why` is the question's reason, of which
  // the first line is kept. Of no question, and unasked.
  void AddEntry(const String& what, const String& why);
  // Of the kind `question`; `asked` when its question was put and answered with Skip.
  void AddEntry(const String& what, const String& why, Question question, bool asked);
  // A part of a folder, named and said as an entry is; `entries` is what the volume tells of how
  // many entries it held at least.
  void AddFolderPart(const String& what, const String& why, std::optional<uint64_t> entries,
                     bool asked);
  // A place where the volume keeps what it holds as `how` says, named and said as an entry is.
  void AddKept(const String& what, const String& why, Kept how);
  // Bytes of the file at `path`, or of its named `stream`, that hold zeros. The ranges of one file
  // come one after another.
  void AddZeroed(std::u16string_view path, std::u16string_view stream, uint64_t first,
                 uint64_t last);
  // Ranges of the file beyond those told.
  void AddMoreZeroed(std::u16string_view path, uint64_t more);
  // A place with zeros that is no file's bytes, as a volume's metadata, told by a line of its own
  // among the files. Its zeros cost a volume restored as its image stored it nothing where they
  // stand for a record that the volume was read through the copy of, which goes back whole from
  // that copy, or for records of free files alone.
  enum class Cost : bool { kData, kNothingRestored };
  void AddZeroedPlace(const String& line, Cost cost = Cost::kData);

  // What an archive of files cannot tell of the files that a restore took, as a line: its record
  // of the files kept with damage is lost, or it counts more of them than it names. Any of the
  // files restored may be among them.
  void AddUnnamedDamage(const String& line) { unnamed_damage_.push_back(line); }
  bool HasUnnamedDamage() const { return !unnamed_damage_.empty(); }

  // Sectors that could not be read and that an incremental point holds as its base held them, as
  // one line that names them.
  void AddFromBase(const String& line) { from_base_.push_back(line); }

  // The run ended without some of an entry's parts that the archive holds, as attributes or named
  // streams that the target could not keep, which a notice has named: no whole restore.
  void NotePartsLeftOut() { parts_left_out_ = true; }
  bool PartsLeftOut() const { return parts_left_out_; }
  // A target volume held chains of clusters that no entry named, which its repair before the
  // run's first write saved as files of its root, as a notice has named them: the target holds
  // what the run did not write there. The notice is kept whole, for the window's closing box.
  void NoteTargetChainsSaved(const String& notice) { chains_saved_.push_back(notice); }
  bool TargetChainsSaved() const { return !chains_saved_.empty(); }
  const std::vector<String>& SavedChainsNotices() const { return chains_saved_; }
  // Entries that a restore wrote under names with underscores in place of characters that the
  // target refuses, as a notice has named them with the names they have now: the files are there,
  // but not under the names that the archive holds. Kept whole, for the window's closing box.
  void NoteNamesStoodIn(const String& notice) { names_stood_in_.push_back(notice); }
  const std::vector<String>& NamesStoodInNotices() const { return names_stood_in_; }

  // Of the files with zeros, those whose paths `keep` takes; nothing else.
  LeftOut ZeroedFilesWhere(const std::function<bool(std::u16string_view path)>& keep) const;

  // What `later` holds, after what this holds.
  void Append(const LeftOut& later);

  // All but the files with zeros, as a backup that kept no archive tells it: the zeros were
  // written to no archive.
  LeftOut WithoutZeroed() const;
  // The entries and parts of folders left out alone, as a box that closes a backup that kept no
  // archive tells it: the files with zeros, the places kept by the volume and the sectors taken
  // from a base went into no archive, and none of them is saved.
  LeftOut LeftOutAlone() const;

  bool empty() const {
    return entry_count_ == 0 && parts_.count == 0 && zeroed_count_ == 0 && KeptCount() == 0 &&
           from_base_.empty() && unnamed_damage_.empty();
  }
  // Every entry left out, those beyond kMostKept too; parts of folders are not among them.
  uint64_t EntryCount() const { return entry_count_; }
  // What was lost of folders, beside the entries: how many parts, and how many entries the volume
  // told of that they held at least.
  struct FolderParts {
    uint64_t count = 0;
    uint64_t known_entries = 0;
  };
  const FolderParts& FolderPartsLost() const { return parts_; }
  // Of those, the entries that their questions' Skip left out.
  uint64_t AskedCount() const { return asked_count_; }
  uint64_t ZeroedFileCount() const { return zeroed_count_; }
  // Whether any of those is a place that is no file's bytes, which a heading of files would
  // misname.
  bool HasZeroedPlaces() const { return zeroed_places_ != 0; }
  // Whether a volume restored as its image stored it holds less than its source for what this
  // names: a file's zeros, an entry, a part of a folder or a place whose zeros cost it something.
  bool CostsRestoredVolumes() const;
  // The places kept so by the volume; none of them is among the entries.
  uint64_t KeptCount(Kept how) const { return kept_counts_[KeptIndex(how)]; }
  // Those of every way.
  uint64_t KeptCount() const;

  // A line for each entry, at most `most`, and then one that counts the rest.
  std::vector<String> EntryLines(size_t most) const;
  // The names of the entries that their questions' Skip left out, in the order met, as the
  // questions named them: at most `most`, and then a line that counts the rest.
  std::vector<String> AskedLines(size_t most) const;
  // The same of the parts of folders.
  std::vector<String> AskedPartLines(size_t most) const;
  // A line for each file with zeros, at most `most`, and then one that counts the rest.
  std::vector<String> ZeroedLines(size_t most) const;

  // What a run's end tells of it, in the window's closing box and in the script's lines alike:
  // the files with zeros under their heading, then the places kept by the volume under a heading
  // of each way (lost records read through copies, files kept as read, with zeros, cut, whole, and
  // the files of lost folders found again by their inodes), then what the archive cannot name of
  // them, then the entries left out, at most `most` named of each kind, then the parts of folders
  // lost, then the sectors taken from a base.
  // None of a kind without any. Without the asked entries and parts, for a reader that lists those
  // apart (AskedLines, AskedPartLines).
  struct Paragraph {
    bool entries;  // Of entries or parts of folders left out; else of files with zeros.
    String heading;
    std::vector<String> lines;
  };
  enum class Asked : bool { kWithout, kWith };
  std::vector<Paragraph> Paragraphs(size_t most, Asked asked = Asked::kWith) const;

 private:
  struct Entry {
    String what;
    String why;
    std::optional<Question> question;
    bool asked = false;
    bool folder_part = false;
    std::optional<Kept> kept;
  };
  static size_t KeptIndex(Kept how) { return static_cast<size_t>(how) - 1; }
  // Lines of the entries that `take` takes, at most `most`, and then one that counts the rest of
  // `count`.
  std::vector<String> LinesOf(size_t most, uint64_t count, bool with_reasons,
                              const std::function<bool(const Entry&)>& take) const;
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
  uint64_t asked_count_ = 0;
  FolderParts parts_;
  FolderParts asked_parts_;
  std::vector<ZeroedFile> zeroed_;
  uint64_t zeroed_count_ = 0;
  uint64_t zeroed_places_ = 0;           // Of those, the places that are no file.
  uint64_t zeroed_costing_nothing_ = 0;  // Of the places among them.
  std::array<uint64_t, kKeptKinds> kept_counts_{};
  std::vector<String> from_base_;
  std::vector<String> unnamed_damage_;
  bool parts_left_out_ = false;
  std::vector<String> chains_saved_;
  std::vector<String> names_stood_in_;
};

// The heading over parts of folders left out, with what the volume told of their entries.
String FolderPartsHeading(const LeftOut::FolderParts& parts);

}  // namespace DaProcessor
