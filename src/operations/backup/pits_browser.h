// The points of an image, as the engine lists them for the computer that presents it. Items and
// iterators hold only handles, so they are good while the archive stays open. Nothing here moves
// the engine's selection.
#pragma once

#include "framework/object/member_ref.h"
#include "operations/backup/archive_pit.h"

namespace DaProcessor {

// A copy of the point's values. It also answers Processor's TextInterface and Compare.
AutoRef<ArchivePit> CreatePitObject(uint32_t computer, int32_t number);

// Also answers ArchivePit and Processor::TextInterface, with those of its point.
class PitRegular : public Iface<PitRegular, 0x8A785970, Processor::BrowserItem> {
 public:
  PitRegular(uint32_t computer, int32_t number) : computer_(computer), number_(number) {}

  Processor::InterfaceRef QueryInterface(Processor::InterfaceId id) override;
  AutoRef<Processor::BrowserItem> Clone() override;
  Processor::TreeRelation GetRelation(Processor::CompareTree* other) override;

  uint32_t GetComputer() const { return computer_; }
  AutoRef<ArchivePit> GetPit();

 private:
  uint32_t computer_;
  int32_t number_;
  MemberRef<ArchivePit> pit_{this};
};

// From the oldest point to the newest; it does not go back.
class PitsIteratorRegular final : public Processor::Browser::Iterator {
 public:
  explicit PitsIteratorRegular(uint32_t computer);

  void Prev() override {}
  void Next() override;
  bool IsValid() const override;
  AutoRef<Processor::BrowserItem> GetCurrentItem() override;

 private:
  void Advance();

  uint32_t computer_;
  int32_t number_;
};

class PitsBrowser : public Implements<Processor::Browser> {
 public:
  // The points of an ImageArchive, which is opened if need be, or those of the archive to which a
  // point belongs. Null for any other parent, for the Keepvault, and when the archive stays closed.
  std::unique_ptr<Iterator> CreateIteratorFor(Processor::Interface* parent);

  std::unique_ptr<Iterator> CreateChildIterator(Processor::BrowserItem* parent) override {
    return CreateIteratorFor(parent);
  }
};

}  // namespace DaProcessor
