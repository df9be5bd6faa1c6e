#include "app/wizards/backup_file_preview.h"

#include <string>

#include "engine/core/da_api.h"
#include "framework/text/date_format.h"
#include "framework/text/error_format.h"
#include "framework/text/markup_literal.h"
#include "framework/text/size_format.h"
#include "gui/application/variant_ptr.h"
#include "gui/browser/file_browser_item.h"
#include "gui/menus/menu_pane.h"
#include "gui/richtext/text_view.h"
#include "gui/toolkit/app.h"
#include "gui/toolkit/image.h"
#include "gui/widgets/label.h"
#include "imaging/image/image_reader.h"
#include "imaging/media/archive_name.h"
#include "imaging/media/media_callback.h"
#include "imaging/media/media_request.h"
#include "imaging/media/multi_file_reader.h"
#include "operations/backup/file_imager.h"
#include "operations/backup/image_texts.h"
#include "operations/model/factories.h"
#include "pictures/archive_icon.h"
#include "texts/archive_files.h"
#include "texts/backup.h"

UI_DEFINE_CLASS(CvPreviewDaGraphView, CvDaGraphView);
UI_DEFINE_CLASS(CvBackupFilePreview, CvFileDefaultPreview);

namespace {

struct ShowingGuard {
  explicit ShowingGuard(bool& flag) : flag(flag) { flag = true; }
  ~ShowingGuard() { flag = false; }
  bool& flag;
};

// What the engine's values and current object say changes nothing in a map of an archive that is
// closed again.
constexpr uint32_t kEngineChanges = 0x01 | 0x10;

// The icon is a strip of its three states, blended over the background of the list.
constexpr uint32_t kArchiveIconOptions = IMAGE_THREE_STATES | IMAGE_OPAQUE;

enum ArchiveType : int { kFileArchive = 0, kDiskArchive = 1 };

UiString Literal(const UiString& text) {
  return UiString(Processor::MarkupLiteral(Processor::String(text.view())));
}

UiString DateText(uint64_t milliseconds) {
  const Processor::DateFormat format(Processor::DateKind::kDateTime, Processor::DateStyle::kMedium);
  return UiString(format.Format(static_cast<double>(milliseconds)));
}

UiString SizeText(uint64_t bytes) {
  return UiString(DaProcessor::FormatSize(static_cast<double>(bytes)));
}

UiString DescriptionOr344(const UiString& description) {
  return description.empty() ? UiString(texts::kArchiveWithoutDescription) : description;
}

UiString ArchiveText(const UiString& description, const UiString& date, const UiString& size,
                     int32_t volume, const UiString& name, bool readable, ArchiveType type) {
  return formatMessage(UiString(texts::kArchiveSummary),
                       {VariantPtr(Literal(description)), VariantPtr(date), VariantPtr(size),
                        VariantPtr(volume), VariantPtr(Literal(name)),
                        VariantPtr(int32_t(readable ? 1 : 0)), VariantPtr(int32_t(type))});
}

UiString LockedSuffix() {
  return UiString(u"\n\n<bold>") + UiString(texts::kArchiveProtected) + UiString(u"</bold>");
}

// Without a volume below later points, the archive reads as it was before them: what the summary
// tells of its newest point is not of the latest.
UiString LostPointsSuffix(const UiString& name, const ErrorRef& lost) {
  if (!lost) return UiString();
  const UiString why(Processor::ErrorDisplayText(lost));
  return UiString(u"\n\n<bold>") +
         formatMessage(UiString(texts::kLatestPointsLost),
                       {VariantPtr(Literal(name)), VariantPtr(Literal(why))}) +
         UiString(u"</bold>");
}

}  // namespace

void CvPreviewDaGraphView::processPendingChanges(uint32_t bits) {
  CvDaGraphView::processPendingChanges(bits & ~kEngineChanges);
}

// ---- The pane.

CvBackupFilePreview::CvBackupFilePreview(UiComposite* parent, CvBrowser* browser)
    : CvFileDefaultPreview(parent, browser) {
  // The description tells the size; the base's line of properties would only repeat it.
  sizeLabel()->hide();
  da_browser_ = CvDaBrowser::create(getApp());
  da_browser_->setUnavailableKind(static_cast<int>(DaProcessor::HolderType::kEasyVolumeDisk), false,
                                  false);
  upper_packer_ = new UiPacker(this, LAYOUT_FILL);
  lower_packer_ = new UiPacker(this, LAYOUT_FILL_X | FRAME_SUNKEN);
  upper_packer_->setBackColor(getBackColor());
  lower_packer_->setBackColor(getBackColor());
  graph_view_ = new CvPreviewDaGraphView(lower_packer_, da_browser_, LAYOUT_FILL);
  text_view_ = new CvTextView(upper_packer_, nullptr, 0,
                              TEXTVIEW_BASE_COLOR | TEXTVIEW_READ_ONLY | LAYOUT_FILL);
  text_view_->setBackColor(getBackColor());
  lower_packer_->hide();
}

CvBackupFilePreview::~CvBackupFilePreview() { closeArchive(); }

CvPreview* cvMakeBackupFilePreview(UiComposite* parent, CvBrowser& browser,
                                   const CvBrowserItem& /*item*/) {
  return new CvBackupFilePreview(parent, &browser);
}

CvFileType cvArchiveFileType(UiApp* app) {
  UiIcon* icon =
      app->getIconFromData(pictures::archive_icon::kArchiveIcon, kArchiveIconOptions, kUiBlack);
  return {.pattern = UiString(u"*") + UiString(texts::kArchiveExtension),
          .smallIcon = icon,
          .openIcon = icon,
          .previewFactory = cvMakeBackupFilePreview};
}

void CvBackupFilePreview::setItem(const CvBrowserItem* item) {
  // Telling the browser's target of a file that is no archive makes the selector show its item
  // again, from inside this call.
  if (showing_) return;
  const ShowingGuard guard(showing_);
  if (!item) {
    // The selector hands no item before it shows one again that may have changed.
    probed_name_ = UiString();
    CvFileDefaultPreview::setItem(item);
    return;
  }
  auto* file = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(item));
  if (!file || !file->exists() || !file->isPlainFile()) return;
  CvFileDefaultPreview::setItem(item);
  showItem(*file);
}

void CvBackupFilePreview::showItem(CvFileBrowserItem& item) {
  const UiString path = item.getPath();
  // The selector shows its current item again at every change of its views: one look is enough.
  if (!probed_name_.empty() && path == probed_name_) return;
  probed_name_ = path;
  text_ = UiString(texts::kNotAnImageArchive);

  const CvDirectory& folder = item.parentDirectory();
  if (!folder) return showNotAnArchive(item);
  ++probes_;
  std::u16string name = item.name();
  uint32_t volume = 0;
  if (backupmedia::ProbeVolumeHeader(*folder, name, volume)) return showNotAnArchive(item);

  ErrorRef error;
  std::unique_ptr<backupmedia::MultiFileArchiveReader> media =
      backupmedia::MultiFileArchiveReader::Open(
          *folder, name, std::make_unique<backupmedia::DummyMultiFileArchiveCallBack>(), error);
  if (!media) {
    if (error.Is(FileError::kNotLastVolume)) text_ = UiString(texts::kNotLastVolume);
    return showNotAnArchive(item);
  }
  // As the archive is opened: past a volume file missing in the middle, as it was last written.
  media->TakeLaterState();
  const UiString lost_points = LostPointsSuffix(UiString(name), media->LostLaterState());
  backupmedia::VolumeCountRequest count;
  media->QueryExtension(count);
  if (!media->last_error() && count.count == 1) volume = 0;

  closeArchive();

  const uint64_t size = media->GetSize();
  std::unique_ptr<ri_file> input = std::move(media);
  ErrorRef not_files;
  if (auto files = DaProcessor::FileBackupReader::Create(input, not_files)) {
    // An archive of files.
    lower_packer_->hide();
    display_flags_ = 0;
    const bool readable = files->SetPassword({});
    const uint32_t points = readable ? files->GetPitCount() : 0;
    const auto description = [&](uint32_t number) {
      ErrorRef unreadable;
      Processor::AutoRef<DaProcessor::ArchivePit> pit = files->GetPit(number, unreadable);
      return DescriptionOr344(pit ? UiString(pit->GetDescription()) : UiString());
    };
    UiString date;
    UiString size_text;
    UiString comment = description(DaProcessor::kLastPit);
    if (readable && points != 0) {
      ErrorRef unreadable;
      if (Processor::AutoRef<DaProcessor::ArchivePit> pit = files->GetPit(points, unreadable)) {
        date = DateText(uint64_t(pit->GetTime()) * 1000);
      }
      size_text = SizeText(size);
      comment = description(points);
    }
    text_ = ArchiveText(comment, date, size_text, int32_t(volume), UiString(name), readable,
                        kFileArchive);
    text_ = text_ + lost_points;
    uint32_t mark = 0;
    if (!readable) {
      display_flags_ |= PASSWORD_LOCKED;
      text_ = text_ + LockedSuffix();
      mark = ITEM_LOCKED;
    }
    return finishArchive(item, mark);
  }

  // An archive of disks.
  std::unique_ptr<BackupImageReader> image;
  if (CreateReader(std::move(input), image) || !image) return showNotAnArchive(item);
  display_flags_ = 0;
  const UiString comment =
      DescriptionOr344(UiString(DaProcessor::DecodeImageDescription(image->GetComment())));
  const bool readable = image->SetPassword({});
  UiString date;
  UiString size_text;
  if (readable) {
    da_api_set(DaId::open_archive, std::move(image));
    if (da_api_error() == DaError::kNone) {
      archive_computer_ = da_api_get(DaId::computer).As<uint32_t>();
    }
    if (archive_computer_) {
      if (Processor::AutoRef<DaProcessor::Holder> archive =
              DaProcessor::CreateArchiveObject(archive_computer_)) {
        da_browser_->setRoot(
            CvDaBrowserItem(Processor::Query<DaProcessor::BrowserItem>(archive.get())));
      }
      date = DateText(uint64_t(da_api_get(DaId::archive_pit_time).As<uint32_t>()) * 1000);
    }
    size_text = SizeText(size);
  }
  text_ = ArchiveText(comment, date, size_text, int32_t(volume), UiString(name), readable,
                      kDiskArchive);
  text_ = text_ + lost_points;
  uint32_t mark = 0;
  if (readable && archive_computer_) {
    graph_view_->CvDaGraphView::processPendingChanges(CvBrowser::UPDATE_ALL);
    closeArchive();
    display_flags_ |= SHOWS_DISK_MAP;
    lower_packer_->show();
    mark = ITEM_DISK_ARCHIVE;
  } else if (!readable) {
    display_flags_ |= PASSWORD_LOCKED;
    text_ = text_ + LockedSuffix();
    lower_packer_->hide();
    mark = ITEM_LOCKED;
  }
  finishArchive(item, mark);
}

void CvBackupFilePreview::markItem(CvFileBrowserItem& item, uint32_t mark) {
  item.setFlags(item.getFlags() | mark);
  // The pane is handed a copy of the browser's current item: the mark goes on the browser's own.
  CvBrowser* files = browser();
  if (!files || !files->getCurrent()) return;
  auto* current = dynamic_cast<CvFileBrowserItem*>(const_cast<CvBrowserItem*>(files->getCurrent()));
  if (current && current != &item && current->isSame(item)) {
    current->setFlags(current->getFlags() | mark);
  }
}

void CvBackupFilePreview::finishArchive(CvFileBrowserItem& item, uint32_t mark) {
  text_view_->setText(text_);
  recalc();
  if (mark) markItem(item, mark);
  // The views that show the file redraw its row.
  if (CvBrowser* files = browser()) files->notifyViews(SEL_VERIFY, &item);
}

void CvBackupFilePreview::showNotAnArchive(CvFileBrowserItem& item) {
  text_view_->setText(text_);
  display_flags_ = 0;
  lower_packer_->hide();
  markItem(item, ITEM_NOT_ARCHIVE);
  if (CvBrowser* files = browser(); files && files->getTarget()) {
    files->getTarget()->handle(this, uiSelector(SEL_CHANGED, files->getMessage()), nullptr);
  }
  recalc();
}

void CvBackupFilePreview::closeArchive() {
  if (!archive_computer_) return;
  const uint32_t current = da_api_get(DaId::computer).As<uint32_t>();
  da_api_set(DaId::computer, archive_computer_);
  da_api_set(DaId::close_computer, 0u);
  if (current != archive_computer_) da_api_set(DaId::computer, current);
  archive_computer_ = 0;
}

int CvBackupFilePreview::headerHeight(int width) {
  int height = 0;
  int shown = 0;
  for (UiLabel* label : {nameLabel(), descriptionLabel()}) {
    if (!label || !label->shown()) continue;
    height += label->getDefaultHeight(width);
    ++shown;
  }
  return height + (shown > 1 ? getVSpacing() : 0);
}

void CvBackupFilePreview::layout() {
  const int width = getWidth() - getPadLeft() - getPadRight();
  const int header = headerHeight(width);
  const int spacing = getVSpacing();
  const int free = std::max(0, getHeight() - header - spacing);
  int map = lower_packer_->getDefaultHeight(getWidth());
  map = std::min(map, free / 2);
  int y = spacing / 2;
  for (UiLabel* label : {nameLabel(), descriptionLabel()}) {
    if (!label || !label->shown()) continue;
    const int height = label->getDefaultHeight(width);
    label->position(getPadLeft(), y, width, height);
    y += height + spacing;
  }
  const bool with_map = display_flags_ & SHOWS_DISK_MAP;
  const int text_height = with_map ? free - map : free;
  upper_packer_->position(0, header + spacing, getWidth(), text_height);
  if (with_map) {
    lower_packer_->position(0, header + spacing + free - map, getWidth(), map);
    lower_packer_->show();
  } else {
    lower_packer_->hide();
  }
  setFlag(FLAG_DIRTY, false);
}
