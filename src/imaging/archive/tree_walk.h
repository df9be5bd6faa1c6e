// Walks the item tree of a new point and the source folders side by side, depth first. It gives
// every item its state and adds items for new entries, so afterwards the tree describes the source.
// What cannot be read is never taken for deleted: its items keep what the base point had.
#pragma once

#include <functional>
#include <optional>
#include <unordered_map>

#include "imaging/archive/activity.h"
#include "imaging/archive/item.h"
#include "runtime/base/file_request.h"
#include "runtime/base/folder_visits.h"

namespace Archive {

// Asks a top folder for the bytes by which a restore can find its volume again.
struct OriginRequest : TaggedRequest<RequestTag("ARID")> {
  std::string origin;
};

// What a source folder tells of one entry.
struct SourceEntry {
  std::unique_ptr<file_identifier> id;
  std::u16string name;
  std::u16string display_name;
  std::string origin;
  EntryKind kind = EntryKind::kFile;
  int64_t modified = 0;
  uint64_t size = 0;
  uint64_t allocated_size = 0;
  uint32_t checksum = 0;
  std::optional<uint64_t> linked_file;  // Its number on the volume, if it has several hard links.
  bool stays_split = false;             // Not listed; found for an item that is stored in chunks.
};

// An item that has an entry in the source.
struct WalkElement {
  Item* item = nullptr;
  const SourceEntry* entry = nullptr;
  i_dir* folder = nullptr;  // Holds the entry.
  uint32_t depth = 0;
};

// Fills each folder's children as a walk enters it and takes them back once the walk has passed
// them, so that a walk over a large tree holds only the folders on its way.
class FolderLender {
 public:
  // A folder's items that are read as the walk comes to them, in their order, so that a large
  // folder never stands whole: until then only a hash of each one's name is held.
  class LentItems {
   public:
    virtual ~LentItems() = default;
    virtual bool AtEnd() const = 0;
    // How many items come before the next of those left that may have the name, or nothing if
    // none of them has it.
    virtual std::optional<size_t> Find(std::u16string_view name) = 0;
    // The next item, lent as Lend lends one.
    virtual std::unique_ptr<Item> Next() = 0;
  };

  virtual ~FolderLender() = default;
  virtual void Lend(Slot& folder) = 0;
  // Lends the folder's items as the walk asks for them, or null if it has lent them all at once.
  virtual std::unique_ptr<LentItems> LendInTurn(Slot& folder) {
    Lend(folder);
    return nullptr;
  }
  virtual void TakeBack(Slot& folder) = 0;
  // Takes the first children of a folder that the walk is still in, once it is done with them, so
  // that a large folder is not held whole: they have been cut from the folder and leave it in
  // their order. What the walk still has to settle is never among them. The default drops them.
  virtual void TakeBackPassed(Slot& folder, std::vector<std::unique_ptr<Item>> passed);
  // Whether an item that the walk settles without entering it is lent its children, and they are
  // settled too, as a new point keeps them. Else the walk settles only what the item holds.
  virtual bool LendsSettled() const { return false; }
};

// A folder's entries are taken from its listing one at a time as the walk reaches them, so the walk
// holds only the entry that it is at in each folder on its way. Throws the error for which the
// handler answers kAbort.
class TreeWalk {
 public:
  using ErrorHandler = std::function<Decision(std::u16string_view path, const ErrorRef& error)>;

  // Without a lender the walk works on the tree's items as they are, and leaves them all there.
  TreeWalk(Slot& tree, i_dir& source, ErrorHandler on_error, FolderLender* lender = nullptr);

  bool AtEnd() const { return levels_.empty(); }
  const WalkElement& Current() const { return element_; }
  // For display.
  std::u16string CurrentPath() const;
  // The path of the folder that holds the current element, for display.
  std::u16string_view CurrentFolder() const { return levels_.back().path; }

  // Goes into the current element if it is a folder.
  void Advance();
  // Takes back what the walk did to the current item, and passes over all that is below it.
  void Skip();

 private:
  struct WalkLevel {
    Slot* parent = nullptr;
    std::u16string path;
    std::unique_ptr<i_dir> folder;
    std::unique_ptr<i_dir::iterator> listing;  // Null once it has ended.
    bool listing_moved = false;                // Whether it has given the entry that it is at.
    size_t listed = 0;  // The entries that it has given which a listing begun again gives too.
    std::unique_ptr<SourceEntry> entry;  // The one that it gave last.
    // The folder that that entry names, opened to see whether the walk has been in it, for the
    // walk to go into, or why it did not open: the walk meets that as it goes into it.
    std::unique_ptr<i_dir> named_folder;
    ErrorRef named_error;
    // Split items that the listing left out but that were found by name, walked after it.
    std::vector<SourceEntry> found;
    size_t next_found = 0;
    bool unlisted_settled = false;
    // By the items' own names, which stay while they are here.
    std::unordered_map<std::u16string_view, Item*> unmatched;
    // The folder's items that are still to be read, which come before any new one.
    std::unique_ptr<FolderLender::LentItems> lent;
    std::vector<std::unique_ptr<Item>> added;  // New items, while some are still to be read.
    bool listed_whole = true;
    size_t passed = 0;  // The first children, which the walk is done with.
  };

  // False when the step was skipped. The path is either the path itself, or what makes it, which
  // only an error needs.
  template <class Path, class Step>
  bool Attempt(const Path& path, const Step& step);
  void Enter(Slot& parent, std::u16string path,
             const std::function<std::unique_ptr<i_dir>()>& open);
  bool ListNext(WalkLevel& level);
  // Whether the folder that the level's entry names is one that the walk has entered already, as
  // under another name of a damaged tree.
  bool EnteredBefore(WalkLevel& level);
  void EndListing(WalkLevel& level);
  void SettleUnlisted(WalkLevel& level);
  void Settle(Item& item, bool still_there);
  void HandOverPassed(WalkLevel& level);
  void FindNextElement();
  void Match(WalkLevel& level, const SourceEntry& entry);
  // Reads the next of the folder's lent items into it, as yet unmatched.
  void TakeLent(WalkLevel& level);

  const ErrorHandler on_error_;
  FolderLender* const lender_;
  std::vector<WalkLevel> levels_;
  EntryDetails read_;  // What the listings read last, its room kept from entry to entry.
  FolderVisits visits_;
  WalkElement element_;
  // For Skip: the current item as the base point has it, and the children that it lost.
  std::optional<ItemFields> base_fields_;
  Slot displaced_;
};

}  // namespace Archive
