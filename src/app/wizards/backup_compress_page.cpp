#include "app/wizards/backup_compress_page.h"

#include <zlib.h>

#include <chrono>
#include <functional>
#include <set>
#include <vector>

#include "app/disks/da_browser.h"
#include "app/wizards/backup_place_browser.h"
#include "app/wizards/option_page.h"
#include "engine/core/da_api.h"
#include "framework/text/size_format.h"
#include "gui/application/application.h"
#include "gui/application/variant_ptr.h"
#include "gui/base/data_target.h"
#include "gui/browser/file_browser.h"
#include "gui/richtext/text_view.h"
#include "gui/widgets/group_box.h"
#include "gui/widgets/line_frames.h"
#include "gui/widgets/mark_buttons.h"
#include "gui/wizard/wizard_dialog.h"
#include "operations/backup/backup_place.h"
#include "operations/model/regions.h"
#include "operations/model/selection.h"
#include "texts/backup_wizard.h"
#include "texts/wizard.h"

UI_DEFINE_CLASS(CvBackupCompressPage, CvWizardPage,
                on<&CvBackupCompressPage::onCmdLevel>(SEL_COMMAND, 0));

namespace {

struct Level {
  TextId label;
  TextId hint;
  TextId text;
  double ratio;
  int zlib;  // the compressor's level, for the measurement
};
constexpr Level kLevelTable[CvBackupCompressPage::kLevels] = {
    {texts::kCompressionNone, texts::kCompressionNoneHint, texts::kCompressionNoneText, 1.0, 0},
    {texts::kCompressionNormal, texts::kCompressionNormalHint, texts::kCompressionNormalText,
     0.5981, 1},
    {texts::kCompressionHigh, texts::kCompressionHighHint, texts::kCompressionHighText, 0.5232, 3},
    {texts::kCompressionMaximum, texts::kCompressionMaximumHint, texts::kCompressionMaximumText,
     0.5102, 9},
};
// The help keys of the buttons, by level.
constexpr uint32_t kHintKeys[CvBackupCompressPage::kLevels] = {4, 1, 2, 3};

constexpr size_t kSampleBytes = 262144;
constexpr double kRemovableSpeed = 18000.0;
constexpr double kSlowMediaSpeed = 1048576.0;
constexpr double kNormalOverHigh = 2.21;
constexpr uint64_t kDay = 86400;
constexpr uint64_t kMinute = 60;
constexpr double kCd = 681574400.0;
constexpr double kDvd = 4294967296.0;

// Media kinds of a target.
enum : int32_t {
  MEDIA_FLOPPY = 129,
  MEDIA_REMOVABLE = 130,
  MEDIA_LOCAL = 131,
  MEDIA_FIRST_SLOW = 132,
  MEDIA_CD = 133,
  MEDIA_DVD = 134,
  MEDIA_LAST_SLOW = 135,
  MEDIA_NONE = 137,
};

constexpr uint32_t kIntroOptions = 0x100400;
constexpr uint32_t kDescriptionOptions = 0x118C00;

// The speeds of the compressor, measured once; 0 until then.
double g_compressor_speed[CvBackupCompressPage::kLevels] = {};
double g_effective_speed[CvBackupCompressPage::kLevels] = {};

// Milliseconds for one pass of deflate over the sample at a level; negative when it failed.
double timeDeflate(const std::vector<uint8_t>& source, std::vector<uint8_t>& target, int level) {
  z_stream stream{};
  // A stream that cannot be opened measured nothing: the level keeps no speed.
  if (deflateInit(&stream, level) != Z_OK) return -1;
  stream.next_in = const_cast<Bytef*>(source.data());
  stream.avail_in = static_cast<uInt>(source.size());
  stream.next_out = target.data();
  stream.avail_out = static_cast<uInt>(target.size());
  const auto start = std::chrono::steady_clock::now();
  const int result = deflate(&stream, Z_FINISH);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  deflateEnd(&stream);
  if (result != Z_STREAM_END && result != Z_OK) return -1;
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

void measure() {
  std::vector<uint8_t> source(kSampleBytes);
  std::vector<uint8_t> target(compressBound(kSampleBytes));
  uint32_t seed = 0x2545F491;
  for (size_t at = 0; at + 1 < source.size(); at += 2) {
    seed = seed * 1103515245 + 12345;
    source[at] = static_cast<uint8_t>(seed >> 16);
  }
  for (const int level : {2, 3}) {
    const double ms = timeDeflate(source, target, kLevelTable[level].zlib);
    if (ms < 0) continue;
    // Under a millisecond the compressor does not limit the backup.
    g_compressor_speed[level] = ms > 0 ? double(kSampleBytes) * 1000.0 / ms : 1e18;
  }
  if (g_compressor_speed[3] > g_compressor_speed[2]) g_compressor_speed[3] = g_compressor_speed[2];
  g_compressor_speed[1] = kNormalOverHigh * g_compressor_speed[2];
}

using CompressData = CvBackupCompressPage::UserData;

}  // namespace

CvBackupCompressPage::~CvBackupCompressPage() { delete level_target_; }

void CvBackupCompressPage::attachToItem(CvWizardPageRecord& record, CvFileBrowser* files,
                                        CvDaBrowser* disks, int32_t* level, int32_t* no_estimate) {
  cvAttachOptionPage(record, metaClass,
                     Processor::MakeRef<CompressData>(files, disks, level, no_estimate));
}

void CvBackupCompressPage::setUserData(const Processor::AutoRef<Processor::RefObject>& data) {
  if (auto* user = dynamic_cast<CompressData*>(data.get())) {
    files_ = user->files;
    disks_ = user->disks;
    level_ = user->level;
    no_estimate_ = user->noEstimate;
  }
}

bool CvBackupCompressPage::setup(const CvWizardPageSetup& setup) {
  if (!CvWizardPage::setup(setup)) return false;
  if (!files_ && !disks_ && no_estimate_) *no_estimate_ = 1;
  if (auto* frame = dynamic_cast<UiPacker*>(setup.frame)) frame->setPadLeft(0);
  auto* outer = new UiVerticalFrame(setup.frame, LAYOUT_FILL, {}, {}, 4, 4);
  auto* intro = new CvTextView(outer, nullptr, 0, kIntroOptions);
  intro->setText(UiString(texts::kCompressionIntroduction));
  if (level_) level_target_ = new UiDataTarget(*level_, this, 0);
  auto* choice = new UiVerticalFrame(outer, LAYOUT_FILL_X, {}, {40, 0, 10, 10}, 0, 4);
  for (int level = 0; level < kLevels; ++level) {
    buttons_[level] = new UiRadioButton(choice, UiString(kLevelTable[level].label), level_target_,
                                        UiDataTarget::ID_DATA_OPTION + level,
                                        UiMarkButton::kUsualOptions, {}, UiPadding::all(2));
    registerHelp(kHintKeys[level], buttons_[level], UiString(kLevelTable[level].hint));
  }
  if (level_) {
    const int current = *level_ >= 0 && *level_ < kLevels - 1 ? *level_ : kLevels - 1;
    for (int level = 0; level < kLevels; ++level) {
      buttons_[level]->setCheck(level == current ? CHECK_ON : CHECK_OFF);
    }
    // The arrows move on from the level chosen.
    buttons_[current]->setInitial();
  }
  description_box_ = new UiGroupBox(outer, UiString(texts::kWizardDescription),
                                    FRAME_LINE | LAYOUT_FILL, {}, UiPadding::all(4), 4, 4);
  description_view_ = new CvTextView(description_box_, nullptr, 0, kDescriptionOptions);
  updateDescription();
  return true;
}

UiResult CvBackupCompressPage::onCmdLevel() {
  updateDescription();
  return 0;
}

double CvBackupCompressPage::compressorSpeed(int level, UiApp* owner) {
  if (level < 1 || level > 3) return 1.0;
  if (g_compressor_speed[1] == 0) {
    auto* app = dynamic_cast<UiCorvaneApp*>(owner);
    if (app && app->isGuiThread() && !app->isAwaitingWorker()) {
      app->runOnWorker([] {
        measure();
        return intptr_t(1);
      });
    } else {
      measure();
    }
  }
  return g_compressor_speed[level];
}

UiApp* CvBackupCompressPage::app() const {
  CvWizardDialog* dialog = getDialog();
  return dialog ? dialog->getApp() : nullptr;
}

int32_t CvBackupCompressPage::targetMediaKind() {
  const CvBrowserItem* current = files_ ? files_->getCurrent() : nullptr;
  if (dynamic_cast<const CvBackupPlaceItem*>(current)) return MEDIA_LOCAL;
  auto* file = files_ ? files_->getCurrentFileItem() : nullptr;
  if (!file) return MEDIA_LOCAL;
  if (!file->getItemDirectory()) return MEDIA_NONE;
  return file->getVolumeKind();
}

double CvBackupCompressPage::effectiveSpeed(int level) {
  double target = 0;
  if (files_ && files_->getCurrent()) {
    const int32_t kind = targetMediaKind();
    if (kind == MEDIA_FLOPPY || kind == MEDIA_REMOVABLE) {
      target = kRemovableSpeed;
    } else if (kind >= MEDIA_FIRST_SLOW && kind <= MEDIA_LAST_SLOW) {
      target = kSlowMediaSpeed;
    } else {
      const DaProcessor::PushSelection selection;
      da_api_set(DaId::id, uint32_t(0));
      auto* file = files_->getCurrentFileItem();
      const auto* place = dynamic_cast<const CvBackupPlaceItem*>(files_->getCurrent());
      if (file && file->getItemDirectory()) {
        da_api_set(DaId::find_dir, static_cast<file_object*>(file->getItemDirectory().get()));
      } else if (place && place->place()) {
        place->place()->Select();
      }
      if (uint32_t(da_api_get(DaId::id)) != 0) {
        target = double(uint32_t(da_api_get(DaId::disk_speed))) / 2;
      }
    }
  }
  g_effective_speed[0] = target;
  for (int l = 1; l < kLevels; ++l)
    g_effective_speed[l] = std::min(target, compressorSpeed(l, app()));
  const double result = level >= 0 && level < kLevels ? g_effective_speed[level] : target;
  if (uint32_t(uint64_t(result)) != 0) da_api_set(DaId::backup_speed, uint32_t(uint64_t(result)));
  return result;
}

UiString CvBackupCompressPage::durationText(uint64_t seconds) {
  if (seconds > kDay) return UiString(texts::kMoreThanADay);
  if (seconds < kMinute) return UiString(texts::kLessThanAMinute);
  uint64_t number = seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60;
  // Only the leading one or two digits count.
  uint64_t power = 100;
  for (int step = 0; step < 5; ++step, power *= 10) {
    const uint64_t quotient = number / power;
    if (quotient <= 9) {
      number = quotient == 1 ? number / (power / 10) * (power / 10) : quotient * power;
      break;
    }
  }
  const uint64_t parts[3] = {number / 10000, number / 100 % 100, number % 100};
  constexpr TextId kUnits[3] = {texts::kHours, texts::kMinutes, texts::kSeconds};
  UiString text;
  for (int part = 0; part < 3; ++part) {
    if (parts[part] == 0) continue;
    if (!text.empty()) text += u" ";
    text += formatMessage(UiString(kUnits[part]), VariantPtr(int32_t(parts[part])));
  }
  return text;
}

UiString CvBackupCompressPage::estimateText(int level, double used, double speed) {
  const double ratio = level >= 0 && level < kLevels ? kLevelTable[level].ratio : 1.0;
  const double archive = used * ratio;
  const UiString size(DaProcessor::FormatSize(archive));
  uint64_t seconds = 0;
  if (uint32_t(uint64_t(speed)) != 0) {
    da_api_set(DaId::backup_speed, uint32_t(uint64_t(speed)));
    seconds = static_cast<uint64_t>(used / speed);
  }
  const VariantPtr arguments[] = {VariantPtr(size), VariantPtr(durationText(seconds))};
  UiString text = formatMessage(UiString(texts::kCompressionEstimate), arguments);
  auto* file = files_ ? files_->getCurrentFileItem() : nullptr;
  const int32_t kind = file ? file->getVolumeKind() : MEDIA_NONE;
  if (kind == MEDIA_CD || kind == MEDIA_DVD) {
    const double cds = archive / kCd + 1;
    const double dvds = archive / kDvd + 1;
    if (cds > 1) {
      const VariantPtr counts[] = {VariantPtr(int32_t(cds)), VariantPtr(int32_t(dvds))};
      text += formatMessage(UiString(texts::kDiscCount), counts);
    }
  } else if (kind == MEDIA_FLOPPY || kind == MEDIA_REMOVABLE) {
    // Media of one size each: as many as the archive fills, by the medium's own capacity.
    const double capacity = double(file->getItemDirectory()->GetSpaceInfo().total);
    if (capacity > 0) {
      const double count = archive / capacity + 1;
      if (count > 1)
        text += formatMessage(UiString(texts::kMediaCount), VariantPtr(int32_t(count)));
    }
  }
  return text;
}

void CvBackupCompressPage::updateDescription() {
  if (!description_view_) return;
  const int level = level_ ? *level_ : kLevels - 1;
  if ((no_estimate_ && *no_estimate_) || !files_ || !disks_) {
    const int shown = level >= 0 && level < kLevels - 1 ? level : kLevels - 1;
    description_view_->setText(UiString(kLevelTable[shown].text));
    return;
  }
  if (!level_) return;
  std::vector<std::unique_ptr<CvBrowserItem>> chosen;
  disks_->getMarked(CvBrowser::MARK_CHECKED, chosen);
  if (chosen.empty()) return;
  if (description_box_) description_box_->show();
  // A disk ticked whole, or an extended partition, stands for the partitions in it; each
  // partition counts once.
  std::set<const DaProcessor::Partition*> counted;
  double used = 0;
  const std::function<void(const CvBrowserItem&)> count = [&](const CvBrowserItem& item) {
    if (item.isContainer()) {
      for (auto walk = disks_->createIterator(&item); walk && walk->isValid(); walk->next()) {
        count(*walk->current());
      }
      return;
    }
    const auto partition = Processor::Query<DaProcessor::Partition>(CvDaBrowser::holderOf(item));
    if (partition && counted.insert(partition.get()).second) {
      used += partition->GetSizeBytes() - partition->GetFreeBytes();
    }
  };
  for (const auto& item : chosen) {
    if (CvDaBrowser::isDisk(*item) || CvDaBrowser::isPartition(*item)) count(*item);
  }
  const double speed = effectiveSpeed(level);
  description_view_->setText(estimateText(level, used, speed));
}
