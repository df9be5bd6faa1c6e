// Times the file-name box's completion in a folder of 10,000 files on a FAT32 and on an ext2
// image, made and filled by the file systems' own tools: a prefix that many names share, whose
// search stops at the 16th candidate, and a prefix that one name has, whose search walks the whole
// folder one entry a turn of the event loop before it shows its list. The time runs from the
// start of the resolution to the end of the search.
//
//   build/release/bin/bench_file_name_completion [FILES]
//
// Prints the time of each search in milliseconds.
#include <cstdio>
#include <string>

#include "files/driver/mount_manager.h"
#include "files/factory/driver_factory.h"
#include "gui/browser/file_browser.h"
#include "gui/browser/file_name_field.h"
#include "many_files.h"
#include "runtime/scheduler/scheduler.h"
#include "support/test_disk.h"

namespace {

using many_files::Clock;
using many_files::Since;

class Drive final : public MountManager::DriveHandler {
 public:
  explicit Drive(std::unique_ptr<rio_dir> root) : root_(std::move(root)) {}
  std::unique_ptr<rio_dir> OpenPath(std::u16string_view path) override {
    return root_->OpenDir(path);
  }
  EntryKind GetKind() override { return EntryKind::kVolumeRoot; }

 private:
  std::unique_ptr<rio_dir> root_;
};

// From the start of the resolution until the search has ended, one way or the other.
double Complete(support::TestUi& ui, CvFileNameField& field, const std::u16string& text,
                size_t& shown) {
  field.setText(UiString(text));
  const auto start = Clock::now();
  field.handle(&field, uiSelector(SEL_CHORE, CvFileNameField::ID_RESOLVE_COMPLETE), nullptr);
  bool searching = false;
  for (int turn = 0; turn < 2'000'000; ++turn) {
    ui.RunToIdle();
    if (field.listMode() == CvFileNameField::LIST_COMPLETIONS) searching = true;
    if (field.isPaneShown() || (searching && field.listMode() == CvFileNameField::LIST_HISTORY)) {
      break;
    }
    ThreadSleep(0);
  }
  const double took = Since(start);
  shown = field.isPaneShown() ? size_t(field.getNumItems()) : 0;
  field.handle(&field, uiSelector(SEL_CHORE, CvFileNameField::ID_CLOSE_POPUP), nullptr);
  ui.RunToIdle();
  return took;
}

void Run(support::VolumeType type, int files) {
  const support::FileTree tree = many_files::Files(files);
  const support::ScratchDir scratch;
  const support::Path image = scratch / "volume.img";
  many_files::MakeVolume(image, type, tree);
  support::FileDisk disk(image);
  const auto driver = create_fs_driver(disk, 0, disk.sector_count());
  if (!driver) std::exit(2);
  MountManager letters;
  letters.SetHandler(u'C', std::make_shared<Drive>(driver->GetRoot()));
  {
    support::TestUi ui(many_files::PlainApp());
    auto browser = CvFileBrowser::create(letters.CreateObject(EntryKind::kNameSpaceRoot), ui.app());
    browser->addFilterText(u"All files (*)");
    browser->openFolderByPath(u"C:\\many", false);
    auto* field = new CvFileNameField(ui.shell(), browser.get(), FILENAMEFIELD_COMPLETE);
    field->position(0, 0, 300, 24);
    ui.Show();
    size_t common_shown = 0;
    const double common = Complete(ui, *field, u"C:\\many\\file1", common_shown);
    size_t rare_shown = 0;
    const double rare = Complete(
        ui, *field,
        u"C:\\many\\file" + std::u16string(UiString::fromUtf8(std::to_string(files - 1)).view()),
        rare_shown);
    std::printf(
        "%s, %d files: common prefix %.0f ms (%zu shown), rare prefix %.0f ms (%zu shown)\n",
        type == support::VolumeType::kExt2 ? "ext2" : "FAT32", files, common, common_shown, rare,
        rare_shown);
    field->destroy();
    delete field;
  }
}

}  // namespace

int main(int argc, char** argv) { return many_files::MainOverFatAndExt2(argc, argv, Run); }
