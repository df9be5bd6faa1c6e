/*
 * Feeds the points of one archive, or of the image the engine has open, into the base list through
 * its hooks. While the base fills its two groups, fillPits runs for each of them, and the call
 * that matches the archive's kind adds the points and notes which of them cannot be restored.
 * Those notes then shape the row text and the details, so the walk has to come before either is
 * asked for. For the map, the point's archive is opened a second time through the base's opener.
 * The wizard item at the end keeps the archive and hands it to the list it makes.
 */
#include "app/wizards/pits_list.h"

#include "app/shell/archive_opener.h"
#include "engine/core/da_api.h"
#include "framework/text/error_format.h"
#include "framework/text/format_message.h"
#include "framework/text/markup_literal.h"
#include "operations/backup/archive_pit.h"
#include "operations/backup/image_stream.h"
#include "operations/backup/pits_browser.h"
#include "texts/launcher.h"
#include "texts/wizard_browsers.h"

UI_DEFINE_CLASS(CvPitsList, Stelvarin::CvPitsListBase);

UiString formatPitTime(uint32_t seconds) { return UiString(DaProcessor::PitTimeText(seconds)); }

// The base is told false for only_first_group, so it asks for both groups and a file archive gets
// its chance. The base constructor calls none of the hooks; they run from create(), when archive_
// is already set.
CvPitsList::CvPitsList(UiComposite* parent, CvBrowser* place,
                       Processor::AutoRef<DaProcessor::ImageArchive> archive, UiObject* target,
                       UiMessageId message, uint32_t options)
    : CvPitsListBase(parent, place, target, message, options, false),
      archive_(std::move(archive)) {}

// The points go under the heading of the archive's kind: a file archive's under that of files.
// Without an archive, the points are those of the image whose computer the engine has open.
void CvPitsList::fillPits(std::vector<Point>& points, bool files) {
  // Both hooks land here, disks first. The call for the other kind leaves before anything is
  // reset, so for a disk image the later pass for files cannot wipe the reasons that the first
  // pass gathered.
  if (files != isFileArchive()) return;
  const auto add = [&](const Processor::AutoRef<DaProcessor::ArchivePit>& pit) {
    if (!pit) return;
    points.push_back(
        {.kind = files ? DaProcessor::StoreKind::kFiles : DaProcessor::StoreKind::kImage,
         .index = static_cast<uint32_t>(pit->GetNumber()),
         .time = pit->GetTime(),
         .id = pit->GetId(),
         .type = pit->GetType(),
         .description = pit->GetDescription()});
  };
  if (archive_) {
    DaProcessor::ImageStream* stream = archive_->GetStream();
    // Set before any row is made: the base asks selectsLastByDefault() right after this hook, and
    // with later points lost it preselects nothing.
    later_points_lost_ = stream && DaProcessor::LostLaterPoints(*stream);
    unrestorable_.clear();
    // Removable media are read volume by volume as they come, and asked for as before.
    const bool volumes_at_hand = stream && !archive_->IsRemovableDisk() &&
                                 !archive_->IsKind129Or130() && !archive_->IsKind135();
    for (const auto walk = archive_->CreatePitsIterator(); walk && walk->IsValid(); walk->Next()) {
      const Processor::AutoRef<DaProcessor::ArchivePit> pit = walk->GetCurrentItem();
      add(pit);
      // The point is in the list by now, whatever the check below finds: one that cannot be
      // restored is still shown, with its reason.
      if (!pit || !volumes_at_hand) continue;
      if (const ErrorRef problem = DaProcessor::PointVolumeProblem(*stream, pit->GetNumber())) {
        unrestorable_.emplace_back(pit->GetId(), UiString(Processor::format_message(
                                                     texts::kPointCannotBeRestored,
                                                     Processor::ErrorDisplayText(problem))));
      }
    }
    return;
  }
  const uint32_t computer = da_api_get(DaId::computer);
  // Without an open computer and its archive the group stays empty. No reasons are gathered on
  // this path, so these rows show their plain time.
  if (computer == 0 || !da_api_get(DaId::computer_archive)) return;
  for (DaProcessor::PitsIteratorRegular walk(computer); walk.IsValid(); walk.Next()) {
    add(Processor::Query<DaProcessor::ArchivePit>(walk.GetCurrentItem().get()));
  }
}

// Only an archive known to hold files has no map; one not read yet is taken for disk images.
bool CvPitsList::isFileArchive() const {
  // With no archive this is false, which sends the engine's points to the disk group.
  return archive_ && archive_->GetKind() == DaProcessor::ArchiveKind::kFiles;
}

void CvPitsList::fillDiskPits(std::vector<Point>& points) { fillPits(points, false); }
void CvPitsList::fillFilePits(std::vector<Point>& points) { fillPits(points, true); }

// The map is drawn from a reader of its own, so the wizard's archive keeps its point.
bool CvPitsList::openPointArchive(const Point& point) {
  if (!archive_ || point.kind != DaProcessor::StoreKind::kImage) return false;
  DaProcessor::ImageStream* stream = archive_->GetStream();
  file_object* directory = stream ? stream->GetDirectory() : nullptr;
  // A null directory casts to null as well, so the one test below covers a missing stream, a
  // missing directory and one of another type.
  auto* folder = dynamic_cast<i_dir*>(directory);
  if (!folder || !opener()->open(*folder, stream->GetName().View())) return false;
  // The new reader does not share the password of the wizard's archive, so it is handed over here;
  // if it is refused, the point is shown without a map.
  if (opener()->needsPassword() &&
      !opener()->setPassword(UiString(archive_->GetPassword().View()))) {
    return false;
  }
  return opener()->openComputer();
}

UiString CvPitsList::detailsText(const Point& point) {
  const UiString details = describePoint(texts::kPointDetails, point);
  const UiString reason = unrestorableReason(point.id);
  // The reason names a file as it stands, never markup.
  if (reason.empty()) return details;
  // The details are rich text already, so just the reason is made literal before the two are
  // joined.
  return UiString(Processor::MarkupLiteral(Processor::String(reason.view()))) + UiString(u"\n\n") +
         details;
}

UiString CvPitsList::unrestorableReason(const Uuid& id) const {
  const auto found = std::ranges::find(unrestorable_, id, &std::pair<Uuid, UiString>::first);
  return found == unrestorable_.end() ? UiString() : found->second;
}

UiString CvPitsList::rowText(const Point& point) {
  const UiString time = CvPitsListBase::rowText(point);
  if (unrestorableReason(point.id).empty()) return time;
  return UiString(
      Processor::format_message(texts::kPointRowUnrestorable, Processor::String(time.view())));
}

bool CvPitsList::getSelectedPit(Uuid& out) const {
  // getChosenPoint leaves its argument alone when nothing is selected; clearing it first gives the
  // caller a zero identifier then.
  out = {};
  return getChosenPoint(out);
}

CvWizardPitsList::CvWizardPitsList(Uuid* value, CvBrowser* place,
                                   Processor::AutoRef<DaProcessor::ImageArchive> archive,
                                   uint32_t options)
    : CvWizardPitsListBase(value, place, options, true), archive_(std::move(archive)) {}

Stelvarin::CvPitsListBase* CvWizardPitsList::makeList(UiComposite* parent, CvBrowser* provider,
                                                      UiObject* target, UiMessageId message,
                                                      uint32_t options, bool /*only_first_group*/) {
  // The group flag is dropped, as CvPitsList settles it by the archive's kind. archive_ is passed
  // as a copy, so this item keeps its own reference and can make a list again.
  return new CvPitsList(parent, provider, archive_, target, message, options);
}
