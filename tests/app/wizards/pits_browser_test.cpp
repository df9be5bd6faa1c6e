// The points of an archive as browser items.
#include "app/wizards/pits_browser.h"

#include <gmock/gmock.h>

#include "app/disks/da_browser.h"
#include "app/shell/archive_opener.h"
#include "app/shell/quillon_app.h"
#include "archive_machine.h"
#include "engine/core/da_api.h"
#include "gui/browser/icon_list.h"
#include "operations/backup/backup_place.h"
#include "product_ui.h"
#include "support/ui/test_ui.h"

namespace wizards_test {
namespace {

// Unix time in milliseconds, as the clock takes it; the points carry seconds, hence the divisions
// by 1000 below.
constexpr int64_t kFirstDay = 1'709'283'600'000;
constexpr int64_t kDay = 86'400'000;

// A copy of what the browser gives for one point, kept because the iterator moves on from its
// items.
struct Shown {
  std::string time;
  std::string description;
  // The point's time in Unix seconds.
  uint32_t key;
  int32_t number;
};

// The machine with the archives is declared before the UI, so it is built first and destroyed
// last.
class PitsBrowserTest : public testing::Test {
 protected:
  PitsBrowserTest() : archives_({{"docs/a.txt", {1}}}), ui_(wizards_test::ProductUiOptions()) {}

  // Three points in one image of the Keepvault, the first described.
  void MakeImage() {
    // The tag is left open here. Each entry below begins with a space, adds its own attribute and
    // closes the tag.
    const std::string options = "<options " + kVaultOptions;
    const std::string backups[] = {options + R"( description="Первый"/>)",
                                   options + R"( incremental="true"/>)",
                                   options + R"( incremental="true"/>)"};
    for (const std::string& more : backups) {
      // The clock is set before each backup, so the points fall on days 0, 1 and 2, which
      // ExpectMadeOn later takes as its argument.
      ui_.clock().SetUnixTimeMs(kFirstDay + day_++ * kDay);
      ASSERT_TRUE(archives_.BackUp(Vault() + kDiskSource + more));
    }
  }

  // Walks from the root, in the browser's own order. A null iterator, or one that is invalid from
  // the start, yields an empty result.
  std::vector<Shown> Points(CvPitsBrowser& browser) {
    std::vector<Shown> shown;
    for (auto walk = browser.createIterator(nullptr); walk && walk->isValid(); walk->next()) {
      const auto* item = dynamic_cast<const CvPitItem*>(walk->current());
      // The function returns a value, so the fatal ASSERT macros cannot be used; an item of
      // another class is reported and then skipped.
      EXPECT_NE(item, nullptr);
      if (!item) continue;
      EXPECT_TRUE(browser.getTypeText(*item).empty());
      shown.push_back({browser.getText(*item).toUtf8(), browser.getLabel(*item).toUtf8(),
                       item->time(), item->pit()->GetNumber()});
    }
    return shown;
  }
  // The point was made on `day`, and shows its time. The hand-driven clock moves on while the
  // test's threads wait, the more the longer a backup takes on a loaded machine (over two hours
  // has been seen), so the point's time lies somewhere in the day after the time that the test set.
  static void ExpectMadeOn(const Shown& point, int day) {
    // In seconds: for day 1 this is 1,709,283,600 + 86,400 = 1,709,370,000.
    const int64_t set = (kFirstDay + day * kDay) / 1000;
    EXPECT_GE(point.key, set);
    // The range is half open and exactly one day long, so a point cannot satisfy the check for two
    // different days.
    EXPECT_LT(point.key, set + kDay / 1000);
    EXPECT_EQ(point.time, UiString(DaProcessor::PitTimeText(point.key)).toUtf8());
  }

  ArchiveMachine archives_;
  support::TestUi ui_;
  int day_ = 0;
};

TEST_F(PitsBrowserTest, WithoutAnArchiveThereIsNoPoint) {
  CvPitsBrowser browser(ui_.app());
  EXPECT_TRUE(Points(browser).empty());
  // The fallback to the last point has nothing to fall back to here, so -1 gives null just as a
  // real number does.
  EXPECT_EQ(findPit(browser, -1), nullptr);
  EXPECT_EQ(findPit(browser, 1), nullptr);
  // The root's texts are empty.
  EXPECT_TRUE(browser.getText(*browser.getRoot()).empty());
  EXPECT_TRUE(browser.getLabel(*browser.getRoot()).empty());
}

// Items of every model of the wrapped browsers share one record, found by its name.
TEST_F(PitsBrowserTest, PointItemsAndDiskItemsShareTheRecordOfWrappedItems) {
  const UiMetaClass* family = UiMetaClass::getMetaClassFromName("CvBrowserWrapItem<_BrowserItem>");
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->getBaseClass(), &CvBrowserItem::metaClass);
  EXPECT_EQ(CvPitItem::metaClass.getBaseClass(), family);
  EXPECT_EQ(CvDaBrowserItem::metaClass.getBaseClass(), family);
  // The shared record serves as a common base for type checks; it makes no instance.
  EXPECT_EQ(family->makeInstance(), nullptr);
  EXPECT_TRUE(CvPitItem().getMetaClass().isSubClassOf(*family));
}

TEST_F(PitsBrowserTest, ListsThePointsOfTheImageTheEngineHasSelected) {
  MakeImage();
  const auto place = DaProcessor::FindKeepvaultPlace();
  ImageArchiveOpener opener(QuillonApp::of(ui_.app()));
  ASSERT_TRUE(opener.open(*place->GetDir(), u"AAA.SVB"));
  // Opening the image makes its computer the engine's current one. The browser below is given no
  // archive and finds its points through that selection, so the opener stays open until the
  // browser is finished with.
  ASSERT_EQ(da_api_get(DaId::computer).As<uint32_t>(), opener.computer());

  // Held by reference count because the icon list further down takes a share in it.
  const auto shared = Processor::MakeRef<CvPitsBrowser>(ui_.app());
  CvPitsBrowser& browser = *shared;
  const std::vector<Shown> points = Points(browser);
  ASSERT_EQ(points.size(), 3u);
  for (size_t day = 0; day < points.size(); ++day) ExpectMadeOn(points[day], static_cast<int>(day));
  EXPECT_EQ(points[0].description, "Первый");
  EXPECT_EQ(points[1].description, "");
  // Numbers rise, and findPit falls back to the last point.
  EXPECT_LT(points[0].number, points[1].number);
  EXPECT_LT(points[1].number, points[2].number);
  // Known numbers find their own point. Both -1 and a number 1000 past the end give the third
  // point.
  const struct {
    int32_t asked;
    int32_t found;
  } cases[] = {{points[1].number, points[1].number},
               {points[0].number, points[0].number},
               {-1, points[2].number},
               {points[2].number + 1000, points[2].number}};
  for (const auto& test : cases) {
    const std::unique_ptr<CvPitItem> found = findPit(browser, test.asked);
    ASSERT_NE(found, nullptr) << test.asked;
    EXPECT_EQ(found->pit()->GetNumber(), test.found) << test.asked;
  }

  // The root contains every point; a point is the same only as itself.
  const std::unique_ptr<CvPitItem> first = findPit(browser, points[0].number);
  const std::unique_ptr<CvPitItem> last = findPit(browser, -1);
  const CvBrowserItem& root = *browser.getRoot();
  EXPECT_EQ(root.relation(*first), REL_CONTAINS);
  // Relations go by what an item stands for and not by its address, so a clone is the same as its
  // source.
  EXPECT_EQ(root.relation(*root.clone()), REL_SAME);
  EXPECT_EQ(first->relation(*first->clone()), REL_SAME);
  EXPECT_EQ(first->relation(*last), REL_UNRELATED);
  // Containment is not mirrored: the root contains the point, but seen from the point the root is
  // unrelated.
  EXPECT_EQ(first->relation(root), REL_UNRELATED);
  EXPECT_EQ(first->relation(CvBrowserItem()), REL_UNRELATED);
  AbstractProxyInterface* proxy = first->object();
  // Asking the proxy for the interface it is already held by must give back the identical pointer.
  EXPECT_EQ(Processor::Query<AbstractProxyInterface>(proxy).get(), proxy);
  EXPECT_NE(Processor::Query<DaProcessor::ArchivePit>(proxy), nullptr);

  auto* view = new CvIconList(ui_.shell(), shared, CvIconList::ICONLIST_DEFAULT_COLUMNS);
  view->position(0, 0, 400, 300);
  view->addViewStyle(VIEW_STYLE_DETAILS);
  browser.setFolderItem(&root, true);
  ui_.Show();
  ui_.RunToIdle();
  ui_.Screenshot("archive-points");
  // The window is destroyed before the object is deleted, and both happen while the image is still
  // open.
  view->destroy();
  delete view;
  opener.close();
}

TEST_F(PitsBrowserTest, ListsThePointsOfAnArchiveOfFiles) {
  for (int point = 0; point < 2; ++point) {
    ui_.clock().SetUnixTimeMs(kFirstDay + point * kDay);
    // The first pass makes the described point, the second an incremental one in the same file.
    ASSERT_TRUE(archives_.BackUp(FileArchive("C:\\f.svb") + FilesSource("C:\\docs") +
                                 (point ? kIncremental : R"(<options description="Файлы"/>)")));
  }
  auto archive = Processor::MakeRef<DaProcessor::ImageArchive>();
  ASSERT_TRUE(archive->SetFileLocation(u"C:\\f.svb"));
  // Here the archive is passed in, so the list does not depend on what the engine has selected.
  CvPitsBrowser browser(ui_.app(), archive);
  const std::vector<Shown> points = Points(browser);
  ASSERT_EQ(points.size(), 2u);
  ExpectMadeOn(points[0], 0);
  EXPECT_EQ(points[0].description, "Файлы");
  ExpectMadeOn(points[1], 1);
  // The numbers in this archive are 1 and 2, so -1 has to give 2.
  EXPECT_EQ(findPit(browser, 1)->pit()->GetNumber(), 1);
  EXPECT_EQ(findPit(browser, -1)->pit()->GetNumber(), 2);
}

}  // namespace
}  // namespace wizards_test
