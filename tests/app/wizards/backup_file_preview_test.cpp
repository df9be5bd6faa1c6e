#include "app/wizards/backup_file_preview.h"

#include <gmock/gmock.h>

#include "app/shell/quillon_app.h"
#include "engine/core/da_api.h"
#include "files/fat/create_fat_driver.h"
#include "gui/browser/file_browser.h"
#include "gui/widgets/line_frames.h"
#include "imaging/image/image_builder.h"
#include "imaging/media/multi_file_writer.h"
#include "imaging/resizer/operations.h"
#include "operations/backup/image_texts.h"
#include "product_ui.h"
#include "support/fat_volume.h"
#include "support/machine/test_machine.h"
#include "support/test_disk.h"
#include "support/ui/test_ui.h"
#include "support/volumes.h"
#include "test_images.h"

namespace {

using wizards_test::Bocu;
using wizards_test::WriteImage;

using testing::HasSubstr;
using testing::Not;

void WriteFile(rio_dir& root, std::u16string_view name, const Bytes& bytes) {
  const auto file = root.CreateFile(name, false, 0);
  ASSERT_TRUE(file);
  ASSERT_TRUE(stream_write_exact(*file, bytes));
  file->Flush();
}

// Stands for a view of the file list: notes the items whose rows it is told to redraw.
class RowWatcher : public UiObject {
  UI_CLASS(RowWatcher);

 public:
  explicit RowWatcher(CvBrowser* browser) : browser_(browser) { send(browser_, SEL_CREATE, 0); }
  ~RowWatcher() override { send(browser_, SEL_DESTROY, 0); }
  UiResult onVerify(const UiMessage& message) {
    const auto* item = static_cast<const CvBrowserItem*>(message.data);
    rows.push_back(item ? item->getName().toUtf8() : "none");
    return 1;
  }
  std::vector<std::string> rows;

 private:
  RowWatcher() = default;
  CvBrowser* browser_ = nullptr;
};
UI_DEFINE_CLASS(RowWatcher, UiObject, on<&RowWatcher::onVerify>(SEL_VERIFY, ID_PENDING_CHANGES));

// The file list's preview over a folder in memory, with the engine open, as in a wizard.
class BackupFilePreviewTest : public testing::Test {
 protected:
  BackupFilePreviewTest() {
    da_api_init();
    da_api_open(DaOpen::kNoLocalComputer);
  }
  ~BackupFilePreviewTest() override {
    if (holder_) {
      holder_->destroy();
      delete holder_;
    }
    browser_ = nullptr;
    ui_.reset();
    da_api_close();
  }

  void Show() {
    ui_ = std::make_unique<support::TestUi>(wizards_test::ProductUiOptions());
    browser_ = CvFileBrowser::create(volume_.root->OpenDir(u"."), ui_->app());
    browser_->addFileType(cvArchiveFileType(ui_->app()));
    holder_ = new UiVerticalFrame(ui_->shell(), LAYOUT_FILL);
    panel_ = new CvFilePreviewPanel(holder_, browser_.get(), LAYOUT_FILL);
    ui_->Show();
  }

  CvBackupFilePreview* Choose(std::u16string_view name) {
    auto item = browser_->makeChild(*browser_->getRoot(), UiString(name), false);
    browser_->setCurrentItem(item.get(), true);
    ui_->app()->refresh();
    ui_->RunToIdle();
    return dynamic_cast<CvBackupFilePreview*>(panel_->preview());
  }

  std::string TextOf(std::u16string_view name) {
    CvBackupFilePreview* preview = Choose(name);
    return preview ? preview->text().toUtf8() : "no preview";
  }

  support::TestMachine machine_;
  // Made by mkfs.fat, mounted with our driver.
  FatVolume volume_{support::VolumeType::kFat16, {{"readme.txt", {'r'}}}, {}, 24 * kMiB};
  rio_dir& root_ = *volume_.root;
  std::unique_ptr<support::TestUi> ui_;
  Processor::AutoRef<CvFileBrowser> browser_;
  UiVerticalFrame* holder_ = nullptr;
  CvFilePreviewPanel* panel_ = nullptr;
};

TEST_F(BackupFilePreviewTest, TellsWhatTheFileHoldsAndShowsOutsideTextAsText) {
  // A UTF-16 comment that was stored without its closing zero ends where it was stored.
  std::string utf16 = "\xFF\xFE";
  for (char16_t unit : std::u16string(u"Сервер <img src=\"x.png\"/>")) {
    utf16 += char(unit & 0xFF);
    utf16 += char(unit >> 8);
  }
  WriteImage(root_, u"utf16.svb", {.comment = utf16});
  WriteImage(root_, u"plain.svb", {.comment = Bocu(u"Weekly <a href='x'>run</a>")});
  WriteImage(root_, u"empty.svb", {});
  WriteImage(root_, u"locked.svb", {.comment = Bocu(u"Секрет"), .password = "pässword"});
  WriteFile(root_, u"random.svb", support::RandomContent(4096, 9));
  Show();

  const std::string utf16_text = TextOf(u"utf16.svb");
  EXPECT_THAT(utf16_text, HasSubstr("Это дисковый архив."));
  EXPECT_THAT(utf16_text, HasSubstr("\uF800Сервер <img src=\"x.png\"/>\uF800\n"));
  EXPECT_THAT(utf16_text, HasSubstr("Дата: "));
  EXPECT_THAT(utf16_text, HasSubstr("Размер: "));
  CvBackupFilePreview* preview = dynamic_cast<CvBackupFilePreview*>(panel_->preview());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->displayFlags(), CvBackupFilePreview::SHOWS_DISK_MAP);
  EXPECT_TRUE(preview->lowerPacker()->shown());
  EXPECT_FALSE(preview->graphView()->blocks().empty());
  ui_->Screenshot("backup_file_preview_disk");
  // The map was drawn; the archive's computer is closed again.
  EXPECT_EQ(da_api_get(DaId::computer).As<uint32_t>(), 0u);

  // Any other comment is BOCU-1, which keeps ASCII as it is.
  EXPECT_THAT(TextOf(u"plain.svb"), HasSubstr("\uF800Weekly <a href='x'>run</a>\uF800"));
  EXPECT_THAT(TextOf(u"empty.svb"), HasSubstr("Этот архив не содержит описания."));

  const std::string locked = TextOf(u"locked.svb");
  EXPECT_THAT(locked, HasSubstr("<bold>Выбранный архив защищен паролем.</bold>"));
  EXPECT_THAT(locked, Not(HasSubstr("Дата:")));
  EXPECT_THAT(locked, Not(HasSubstr("Размер:")));
  EXPECT_EQ(Choose(u"locked.svb")->displayFlags(), CvBackupFilePreview::PASSWORD_LOCKED);
  EXPECT_FALSE(Choose(u"locked.svb")->lowerPacker()->shown());
  ui_->Screenshot("backup_file_preview_locked");

  EXPECT_EQ(TextOf(u"random.svb"), "Выбранный файл не является архивом образов.");
  EXPECT_EQ(Choose(u"random.svb")->displayFlags(), 0u);
}

TEST_F(BackupFilePreviewTest, MarksTheFileItemWithWhatItHoldsAndRedrawsItsRow) {
  WriteImage(root_, u"disk.svb", {.comment = Bocu(u"D")});
  WriteImage(root_, u"locked.svb", {.password = "x"});
  WriteFile(root_, u"random.svb", support::RandomContent(4096, 3));
  Show();
  RowWatcher watcher(browser_.get());
  const auto flags_of = [&](std::u16string_view name) {
    Choose(name);
    const auto* current = dynamic_cast<const CvFileBrowserItem*>(browser_->getCurrent());
    return current ? current->getFlags() & 0xFFFF0000u : 0xDEADu;
  };
  EXPECT_EQ(flags_of(u"disk.svb"), uint32_t(CvBackupFilePreview::ITEM_DISK_ARCHIVE));
  EXPECT_EQ(flags_of(u"locked.svb"), uint32_t(CvBackupFilePreview::ITEM_LOCKED));
  EXPECT_EQ(flags_of(u"random.svb"), uint32_t(CvBackupFilePreview::ITEM_NOT_ARCHIVE));
  // The rows of the two archives are redrawn once each; a file that is no archive tells the
  // browser's target instead.
  EXPECT_EQ(watcher.rows, (std::vector<std::string>{"disk.svb", "locked.svb"}));
}

TEST_F(BackupFilePreviewTest, NamesTheVolumeOfASplitArchive) {
  WriteImage(root_, u"split.svb", {.comment = Bocu(u"Части"), .volume_size = 24 * 1024});
  Show();
  // The volumes after the first are numbered.
  const std::string first = TextOf(u"split2.svb");
  EXPECT_THAT(first, HasSubstr("том из многотомного архива")) << first;
  EXPECT_THAT(first, HasSubstr("(тип архива: дисковый)"));
  EXPECT_THAT(first, HasSubstr("Части"));
}

TEST_F(BackupFilePreviewTest, ReadsAFileOncePerSelection) {
  WriteImage(root_, u"a.svb", {.comment = Bocu(u"A")});
  WriteFile(root_, u"b.svb", support::RandomContent(4096, 1));
  Show();
  CvBackupFilePreview* preview = Choose(u"a.svb");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->probeCount(), 1);
  // The selector shows its current item again at each change of its views.
  for (int pass = 0; pass < 3; ++pass) {
    browser_->requestUpdate(CvBrowser::UPDATE_CURRENT | CvBrowser::UPDATE_CHILDREN);
    ui_->RunToIdle();
  }
  EXPECT_EQ(preview->probeCount(), 1);
  // A file that is no archive, too, is read once.
  Choose(u"b.svb");
  browser_->requestUpdate(CvBrowser::UPDATE_CURRENT);
  ui_->RunToIdle();
  EXPECT_EQ(preview->probeCount(), 2);
  // Another selection reads again.
  Choose(u"a.svb");
  EXPECT_EQ(preview->probeCount(), 3);
}

TEST_F(BackupFilePreviewTest, ShowingTheSameFileAgainReadsWhatItHoldsNow) {
  WriteImage(root_, u"a.svb", {.comment = Bocu(u"Первый")});
  Show();
  CvBackupFilePreview* preview = Choose(u"a.svb");
  ASSERT_NE(preview, nullptr);
  ASSERT_THAT(preview->text().toUtf8(), HasSubstr("Первый"));
  const auto reselect = [&] {
    browser_->requestUpdate(CvBrowser::UPDATE_CURRENT | CvBrowser::UPDATE_RESELECT);
    ui_->RunToIdle();
    return preview->text().toUtf8();
  };
  // The selector hands no item first; the same archive is described as it was.
  EXPECT_THAT(reselect(), HasSubstr("Первый"));
  EXPECT_EQ(preview->displayFlags(), CvBackupFilePreview::SHOWS_DISK_MAP);
  // The file was written anew meanwhile: the pane tells what it holds now.
  root_.DeleteFile(u"a.svb");
  WriteImage(root_, u"a.svb", {.comment = Bocu(u"Второй")});
  const std::string rewritten = reselect();
  EXPECT_THAT(rewritten, HasSubstr("Второй"));
  EXPECT_THAT(rewritten, Not(HasSubstr("Первый")));
  EXPECT_EQ(preview->displayFlags(), CvBackupFilePreview::SHOWS_DISK_MAP);
  EXPECT_EQ(da_api_get(DaId::computer).As<uint32_t>(), 0u);
  ui_->Screenshot("backup_file_preview_rewritten");
}

}  // namespace
