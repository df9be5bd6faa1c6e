/*
 * Lists the points of an image through engine calls that work on a selected computer and point. An
 * iterator steps from point to point by number and hands out light items, each of which reads its
 * point's values once they are first asked for. Each engine access creates an Inspection, selects
 * the point, and only then reads or steps, so the reads must stay inside that scope.
 */
#include "operations/backup/pits_browser.h"

#include "operations/backup/image_archive.h"
#include "operations/backup/image_texts.h"
#include "operations/model/selection.h"

namespace DaProcessor {
namespace {

void SelectPoint(uint32_t computer, int32_t number) {
  da_api_set(DaId::computer, computer);
  da_api_set(DaId::archive_pit_cur, number);
}

// Copies the point that is selected.
class ArchivePitImpl : public Implements<ArchivePit, Processor::TextInterface, Processor::Compare> {
 public:
  int32_t GetNumber() override { return number_; }
  String GetDescription() override { return description_; }
  uint32_t GetTime() override { return time_; }
  Uuid GetId() override { return id_; }
  PitType GetType() override { return type_; }

  bool GetText(int column, String& text, uint32_t flags) override {
    return GetPitText(*this, column, text, flags);
  }

  bool IsSame(Processor::Compare* other) override {
    const AutoRef<ArchivePit> pit = Query<ArchivePit>(other);
    return pit && pit->GetNumber() == number_;
  }

 private:
  // The initializers read whichever point is selected at construction, so an object must be made
  // right after SelectPoint. The getters never go back to the engine.
  const int32_t number_ = da_api_get(DaId::archive_pit_cur).As<int32_t>();
  const uint32_t time_ = da_api_get(DaId::archive_pit_time);
  const String description_ =
      DecodeImageDescription(da_api_get(DaId::archive_pit_desc).NarrowText());
  const PitType type_ = PitTypeOf(da_api_get(DaId::archive_pit_type).As<resizer::PointKind>());
  const Uuid id_ = PitIdOf(da_api_get(DaId::archive_pit_uuid).Array<resizer::PointId>());
};

}  // namespace

AutoRef<ArchivePit> CreatePitObject(uint32_t computer, int32_t number) {
  const Inspection inspection;
  SelectPoint(computer, number);
  return MakeRef<ArchivePitImpl>();
}

Processor::InterfaceRef PitRegular::QueryInterface(Processor::InterfaceId id) {
  if (id == ArchivePit::Id || id == Processor::TextInterface::Id) {
    // The interface returned belongs to the point's object, not to this item, and the first such
    // query reads the engine.
    return GetPit()->QueryInterface(id);
  }
  return Iface::QueryInterface(id);
}

AutoRef<Processor::BrowserItem> PitRegular::Clone() {
  // The clone gets the two handles but not the cached point, which it reads again if asked.
  return MakeRef<PitRegular>(computer_, number_);
}

Processor::TreeRelation PitRegular::GetRelation(Processor::CompareTree* other) {
  const AutoRef<PitRegular> item = Query<PitRegular>(other);
  const bool same = item && item->computer_ == computer_ && item->number_ == number_;
  return same ? Processor::TreeRelation::kSame : Processor::TreeRelation::kUnrelated;
}

AutoRef<ArchivePit> PitRegular::GetPit() {
  if (!pit_) pit_ = CreatePitObject(computer_, number_);
  return pit_;
}

PitsIteratorRegular::PitsIteratorRegular(uint32_t computer)
    : computer_(computer), number_(kDaNoPoint) {
  Advance();
}

void PitsIteratorRegular::Next() {
  // kDaNoPoint is both the start and the end, so without this check a finished iterator would
  // begin again at the first point.
  if (IsValid()) Advance();
}

bool PitsIteratorRegular::IsValid() const { return number_ != kDaNoPoint; }

AutoRef<Processor::BrowserItem> PitsIteratorRegular::GetCurrentItem() {
  return IsValid() ? MakeRef<PitRegular>(computer_, number_) : nullptr;
}

void PitsIteratorRegular::Advance() {
  const Inspection inspection;
  SelectPoint(computer_, number_);
  da_api_set(DaId::archive_pit_next);
  const bool moved = da_api_error() == DaError::kNone;
  // Any error of the step ends the list. With points 1 and 2, number_ goes from kDaNoPoint to 1, 2
  // and kDaNoPoint again.
  number_ = moved ? da_api_get(DaId::archive_pit_cur).As<int32_t>() : kDaNoPoint;
}

std::unique_ptr<PitsBrowser::Iterator> PitsBrowser::CreateIteratorFor(
    Processor::Interface* parent) {
  if (const AutoRef<PitRegular> item = Query<PitRegular>(parent)) {
    return std::make_unique<PitsIteratorRegular>(item->GetComputer());
  }
  const AutoRef<ImageArchive> archive = Query<ImageArchive>(parent);
  if (!archive || archive->IsHidden()) return nullptr;
  // The result of Open is not looked at: an archive that stays closed is meant to drop out at the
  // checks below.
  if (archive->GetState() == OpenResult::kClosed) archive->Open();
  if (FileBackupReader* files = archive->GetFileReader()) return files->CreatePitsIterator();
  if (!archive->HasComputer()) return nullptr;
  return std::make_unique<PitsIteratorRegular>(archive->GetComputer());
}

}  // namespace DaProcessor
