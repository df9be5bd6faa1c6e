#include <gmock/gmock.h>

#include <set>

#include "gui/base/stream.h"
#include "gui/desktop/mdi.h"
#include "gui/toolkit/font.h"
#include "gui/widgets/label.h"
#include "gui/widgets/scrollbar.h"
#include "support/ui/test_ui.h"

namespace {

using support::TestUi;
using testing::ElementsAre;

class MdiClient : public testing::Test {
 protected:
  MdiClient() : ui({.parts = {.make_root = uiMakeRootWindow}}), client(uiRootMDIClient(ui.app())) {}

  std::vector<UiMDIChild*> MakeChildren(int count) {
    std::vector<UiMDIChild*> children;
    for (int i = 0; i < count; ++i) {
      auto* child = new UiMDIChild(client, UiString::fromUtf8("Окно " + std::to_string(i + 1)),
                                   nullptr, nullptr, 0, {10 * i, 10 * i, 200, 150});
      child->create();
      children.push_back(child);
    }
    ui.RunToIdle();
    return children;
  }

  static std::vector<UiRectangle> Bounds(const std::vector<UiMDIChild*>& children) {
    std::vector<UiRectangle> bounds;
    for (UiMDIChild* child : children) bounds.push_back(child->bounds());
    return bounds;
  }

  TestUi ui;
  UiRootMDIClient* client;
};

TEST_F(MdiClient, TilesInRowsAndColumnsByTheTruncatedSquareRoot) {
  auto children = MakeChildren(3);
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_ARRANGE_ROWS));
  EXPECT_THAT(Bounds(children),
              ElementsAre(UiRectangle{0, 0, 800, 200}, UiRectangle{0, 200, 800, 200},
                          UiRectangle{0, 400, 800, 200}));
  auto more = MakeChildren(2);
  children.insert(children.end(), more.begin(), more.end());
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_ARRANGE_ROWS));  // 2 columns, 3 rows
  EXPECT_EQ(children[4]->bounds(), (UiRectangle{0, 400, 400, 200}));
  EXPECT_EQ(children[1]->bounds(), (UiRectangle{400, 0, 400, 200}));
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_ARRANGE_COLUMNS));  // 2 rows, 3 columns
  EXPECT_EQ(children[4]->bounds(), (UiRectangle{266, 300, 266, 300}));
  more = MakeChildren(3);
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_ARRANGE_ROWS));  // 8: 2 columns, 4 rows
  EXPECT_EQ(more[2]->bounds(), (UiRectangle{400, 450, 400, 150}));
}

TEST_F(MdiClient, CascadesFromTheCornerAndWrapsAtTheRightEdge) {
  const auto children = MakeChildren(12);
  client->setActiveChild(children[0]);
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CASCADE));
  EXPECT_EQ(children[1]->bounds(), (UiRectangle{5, 5, 533, 400}));
  EXPECT_EQ(children[2]->bounds(), (UiRectangle{29, 29, 533, 400}));
  // 5 + 24 * 11 + 533 > 800: the twelfth window starts again in the corner.
  EXPECT_EQ(children[11]->getX(), 245);
  EXPECT_EQ(children[0]->bounds(), (UiRectangle{5, 5, 533, 400}));  // the active one, last
}

TEST_F(MdiClient, ActivationCarriesTheMaximisedState) {
  const auto children = MakeChildren(2);
  client->setActiveChild(children[0]);
  children[0]->maximize();
  EXPECT_EQ(children[0]->bounds(), (UiRectangle{0, 0, 800, 600}));
  client->setActiveChild(children[1]);
  EXPECT_FALSE(children[0]->isMaximized());
  EXPECT_TRUE(children[1]->isMaximized());
  EXPECT_EQ(children[0]->bounds(), (UiRectangle{0, 0, 200, 150}));
}

TEST_F(MdiClient, ClosesAllOrNothing) {
  auto children = MakeChildren(3);
  support::MessageLog log;
  children[1]->setTarget(&log);
  log.answer = [](const UiMessage& message) { return message.type() == SEL_DELETE ? 0 : 1; };
  EXPECT_EQ(client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CLOSE_ALL)), 0);
  EXPECT_EQ(client->getMDIChildFirst(), children[0]);
  log.answer = [](const UiMessage&) { return 1; };
  EXPECT_EQ(client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CLOSE_ALL)), 1);
  EXPECT_EQ(client->getMDIChildFirst(), nullptr);
  EXPECT_EQ(client->getActiveChild(), nullptr);
}

// Whether the child's window is stacked above all its siblings.
bool OnTop(const UiWindow& child) { return child.node() && !child.node()->previous; }

TEST_F(MdiClient, ArrangingRestoresTheMaximisedChildAndKeepsTheActiveOneOnTop) {
  const auto children = MakeChildren(3);
  client->setActiveChild(children[0]);
  children[0]->maximize();
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CASCADE));
  EXPECT_FALSE(children[0]->isMaximized());
  EXPECT_EQ(children[0]->bounds(), (UiRectangle{53, 53, 533, 400}));
  EXPECT_TRUE(OnTop(*children[0]));
  children[1]->raise();
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_ARRANGE_COLUMNS));
  EXPECT_TRUE(OnTop(*children[0]));
}

TEST_F(MdiClient, StepsThroughItsChildrenAndClosesTheActiveOne) {
  const auto children = MakeChildren(3);
  children[1]->hide();
  client->setActiveChild(children[0]);
  support::MessageLog entry;
  std::vector<UiMessageId> answers;
  entry.answer = [&](const UiMessage& message) {
    answers.push_back(message.id());
    return 1;
  };
  client->handle(&entry, uiSelector(SEL_UPDATE, ID_MDI_PREVIOUS));
  client->handle(&entry, uiSelector(SEL_UPDATE, ID_MDI_NEXT));
  EXPECT_THAT(answers, ElementsAre(ID_DISABLE, ID_ENABLE));
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_NEXT));  // past the hidden one
  EXPECT_EQ(client->getActiveChild(), children[2]);
  client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_PREVIOUS));
  EXPECT_EQ(client->getActiveChild(), children[0]);

  // The entry of a position beyond the list leaves no child active.
  client->handle(nullptr, uiSelector(SEL_COMMAND, UiMDIClient::ID_MDI_WINDOW_1 + 2));
  EXPECT_EQ(client->getActiveChild(), children[2]);
  client->handle(nullptr, uiSelector(SEL_COMMAND, UiMDIClient::ID_MDI_WINDOW_1 + 5));
  EXPECT_EQ(client->getActiveChild(), nullptr);
  EXPECT_FALSE(children[2]->hasFlag(FLAG_ACTIVE));
  EXPECT_EQ(client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CLOSE_ACTIVE)), 0);

  client->setActiveChild(children[2]);
  support::MessageLog target;
  children[2]->setTarget(&target);
  target.answer = [](const UiMessage&) { return 0; };  // refuses
  EXPECT_EQ(client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CLOSE_ACTIVE)), 0);
  EXPECT_EQ(client->getMDIChildLast(), children[2]);
  // One that agrees goes with every child of the same target; the others stay.
  children[1]->setTarget(&target);
  target.answer = [](const UiMessage&) { return 1; };
  EXPECT_EQ(client->handle(nullptr, uiSelector(SEL_COMMAND, ID_MDI_CLOSE_ACTIVE)), 1);
  EXPECT_EQ(client->getMDIChildFirst(), children[0]);
  EXPECT_EQ(client->getMDIChildLast(), children[0]);
}

// What the buttons and menu entries of the window commands are told, through the client, in each
// state of its active child.
TEST_F(MdiClient, EnablesAndShowsTheWindowCommandsByTheActiveChildsState) {
  support::MessageLog entry;
  std::vector<UiMessageId> answers;
  entry.answer = [&](const UiMessage& message) {
    answers.push_back(message.id());
    return 1;
  };
  const auto ask = [&] {
    std::vector<std::vector<UiMessageId>> all;
    for (UiMessageId id = ID_MDI_MAXIMIZE; id <= ID_MDI_MENU_CLOSE; ++id) {
      answers.clear();
      client->handle(&entry, uiSelector(SEL_UPDATE, id));
      all.push_back(answers);
    }
    return all;
  };
  using Answers = std::vector<std::vector<UiMessageId>>;
  constexpr UiMessageId on = ID_ENABLE, off = ID_DISABLE, show = ID_SHOW, hide = ID_HIDE;
  // 44 maximise, 45 minimise, 46 restore, 47 close, 48 window menu, 49 menu bar's window
  // button, 50-52 the menu bar's minimise, restore and close.
  EXPECT_EQ(ask(), (Answers{{off}, {off}, {off}, {off}, {}, {hide}, {hide}, {hide}, {hide}}));

  const auto children = MakeChildren(1);
  client->setActiveChild(children[0]);
  EXPECT_EQ(ask(), (Answers{{on}, {on}, {off}, {on}, {on}, {hide}, {hide}, {hide}, {hide}}));
  children[0]->maximize();
  EXPECT_EQ(
      ask(),
      (Answers{{off}, {on}, {on}, {on}, {on}, {on, show}, {show, on}, {show, on}, {on, show}}));
  children[0]->minimize();
  EXPECT_EQ(ask(), (Answers{{on}, {off}, {on}, {on}, {on}, {hide}, {hide}, {hide}, {hide}}));
  children[0]->restore();
  children[0]->setDecorations(DECOR_CAPTION | DECOR_BORDER);
  EXPECT_EQ(ask(), (Answers{{off}, {off}, {off}, {off}, {off}, {hide}, {hide}, {hide}, {hide}}));
}

TEST_F(MdiClient, NamesTheFirstTenChildrenInTheWindowMenu) {
  const auto children = MakeChildren(11);
  client->setActiveChild(children[9]);
  support::MessageLog entry;
  std::vector<std::string> answers;
  entry.answer = [&](const UiMessage& message) {
    if (message.id() == ID_SETSTRINGVALUE) {
      answers.push_back(message.as<UiString>().toUtf8());
    } else {
      answers.push_back(std::to_string(message.id()));
    }
    return 1;
  };
  for (UiMessageId id : {UiMDIClient::ID_MDI_WINDOW_1 + 1, UiMDIClient::ID_MDI_WINDOW_10 + 0}) {
    client->handle(&entry, uiSelector(SEL_UPDATE, id));
  }
  EXPECT_THAT(answers,
              ElementsAre("&2 Окно 2", std::to_string(ID_SHOW), std::to_string(ID_UNCHECK),
                          "1&0 Окно 10", std::to_string(ID_SHOW), std::to_string(ID_CHECK)));
  // There is no eleventh entry to fill.
  answers.clear();
  client->handle(&entry, uiSelector(SEL_UPDATE, UiMDIClient::ID_MDI_WINDOW_10 + 1));
  EXPECT_THAT(answers, testing::IsEmpty());
}

TEST_F(MdiClient, TheMouseMovesAndSizesAChildWithinItsLimits) {
  auto* child = MakeChildren(1)[0];
  child->position(100, 100, 300, 200);
  ui.RunToIdle();
  const int caption_y = child->getBorderWidth() + child->captionHeight() / 2;
  const auto at = [&](int x, int y) -> GrPoint { return {child->getX() + x, child->getY() + y}; };

  // A click on the caption that does not move by the drag distance moves nothing.
  const GrPoint title = at(150, caption_y);
  ui.MoveTo(title.x, title.y);
  ui.ButtonDown();
  ui.MoveTo(title.x + 3, title.y + 2);
  ui.ButtonUp();
  EXPECT_EQ(child->bounds(), (UiRectangle{100, 100, 300, 200}));

  // The left edge pulled past the smallest width keeps that width and follows the pointer.
  const int smallest = child->getMinimumWidth();
  ui.Drag(at(2, 100), at(400, 100));
  EXPECT_EQ(child->getWidth(), smallest);
  EXPECT_EQ(child->getX(), 100 + 398);
  // The top edge pulled below the smallest height leaves the outline, and so the child, as it was.
  const UiRectangle before = child->bounds();
  ui.Drag(at(smallest / 2, 1), at(smallest / 2, 400));
  EXPECT_EQ(child->bounds(), before);

  // Minimised, it is moved by its caption, which changes only its iconic place, and its edges do
  // not resize it.
  child->position(100, 100, 300, 200);
  child->minimize();
  ui.RunToIdle();
  const UiRectangle normal = child->getNormalRectangle();
  const UiRectangle small = child->bounds();
  const GrPoint grip = at(small.w / 2, child->getBorderWidth() + 2);
  ui.Drag(grip, {grip.x + 120, grip.y + 60});
  EXPECT_EQ(child->bounds(), (UiRectangle{small.x + 120, small.y + 60, small.w, small.h}));
  EXPECT_EQ(child->getNormalRectangle(), normal);
  ui.Drag(at(small.w - 1, small.h / 2), at(small.w + 100, small.h / 2));
  EXPECT_EQ(child->getWidth(), small.w);
  child->restore();
  EXPECT_EQ(child->bounds(), normal);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// A double click on the caption maximises a child that may be maximised, and a second restores it;
// a right click sends a child below its siblings.
TEST_F(MdiClient, ADoubleClickOnTheCaptionMaximisesAndARightClickLowers) {
  const auto children = MakeChildren(2);
  children[0]->position(100, 100, 300, 200);
  children[1]->position(150, 150, 300, 200);
  children[1]->raise();
  ui.RunToIdle();
  const auto caption = [&](UiMDIChild& child) -> GrPoint {
    return {child.getX() + 150, child.getY() + child.getBorderWidth() + child.captionHeight() / 2};
  };
  GrPoint at = caption(*children[1]);
  ui.Click(at.x, at.y);
  ui.Click(at.x, at.y);
  EXPECT_TRUE(children[1]->isMaximized());
  EXPECT_EQ(children[1]->bounds(), (UiRectangle{0, 0, 800, 600}));
  ui.Wait(1000);
  children[1]->restore();
  EXPECT_EQ(children[1]->bounds(), (UiRectangle{150, 150, 300, 200}));

  children[1]->setDecorations(DECOR_ALL & ~DECOR_MAXIMIZE);
  ui.RunToIdle();
  at = caption(*children[1]);
  ui.Click(at.x, at.y);
  ui.Click(at.x, at.y);
  EXPECT_FALSE(children[1]->isMaximized());
  EXPECT_EQ(children[1]->bounds(), (UiRectangle{150, 150, 300, 200}));
  ui.Wait(1000);

  ASSERT_TRUE(OnTop(*children[1]));
  ui.Click(at.x, at.y, platform::MouseButton::kRight);
  EXPECT_TRUE(OnTop(*children[0]));
}

TEST_F(MdiClient, AFrameIsDrawnWithItsTitleCutToFit) {
  auto* child = new UiMDIChild(client, u"Очень длинное название окна, которое не помещается",
                               nullptr, nullptr, 0, {40, 40, 220, 120});
  auto* wide =
      new UiMDIChild(client, u"Резервная копия диска C:", nullptr, nullptr, 0, {300, 40, 320, 200});
  child->create();
  wide->create();
  ui.RunToIdle();
  client->handle(wide, uiSelector(SEL_CHANGED), wide);
  ui.RunToIdle();
  EXPECT_EQ(client->getActiveChild(), wide);
  EXPECT_TRUE(wide->isActive());
  ui.Screenshot("mdi-frames");
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

TEST(MdiClientInAWindow, ScrollsOverItsChildrenByMovingThem) {
  TestUi ui;
  auto* client = new UiMDIClient(ui.shell(), LAYOUT_FILL);
  auto* near = new UiMDIChild(client, u"Ближнее", nullptr, nullptr, 0, {10, 10, 150, 100});
  auto* far = new UiMDIChild(client, u"Дальнее", nullptr, nullptr, 0, {500, 350, 200, 150});
  ui.Show();
  UiScrollbar& across = *client->horizontalScrollbar();
  UiScrollbar& down = *client->verticalScrollbar();
  ASSERT_TRUE(across.shown() && down.shown());
  EXPECT_EQ(across.getRange(), 700);
  EXPECT_EQ(down.getRange(), 500);
  EXPECT_EQ(across.getPage(), 400 - down.getWidth());

  // Scrolled to the far child: both children move, and stay where they are at the next layout,
  // where the leftmost and topmost child mark where the content begins.
  client->setPosition(-300, -200);
  ui.RunToIdle();
  EXPECT_EQ(far->bounds(), (UiRectangle{200, 150, 200, 150}));
  EXPECT_EQ(near->bounds(), (UiRectangle{-290, -190, 150, 100}));
  client->recalc();
  ui.RunToIdle();
  EXPECT_EQ(far->bounds(), (UiRectangle{200, 150, 200, 150}));
  EXPECT_EQ(across.getPosition(), 290);
  EXPECT_EQ(down.getPosition(), 190);
  EXPECT_EQ(across.getRange(), 690);
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // Maximised, the active child fills the client and the bars go; restored, the two keep their
  // places towards each other.
  client->setActiveChild(far);
  far->maximize();
  ui.RunToIdle();
  EXPECT_EQ(far->bounds(), (UiRectangle{0, 0, 400, 300}));
  EXPECT_FALSE(across.shown());
  far->restore();
  ui.RunToIdle();
  EXPECT_EQ(far->getX() - near->getX(), 490);
  EXPECT_EQ(far->getY() - near->getY(), 340);
  EXPECT_TRUE(across.shown());
  EXPECT_TRUE(ui.ScreenIsUpToDate());

  // The bar's arrows scroll by 20 pixels.
  const int x = near->getX();
  const int end = across.getWidth() - across.getHeight() / 2;
  ui.Click(across, {end, across.getHeight() / 2});
  EXPECT_EQ(near->getX(), x - 20);
  ui.Click(across, {across.getHeight() / 2, across.getHeight() / 2});
  EXPECT_EQ(near->getX(), x);
  EXPECT_EQ(far->getX(), x + 490);

  // A child moved past the left edge is scrolled into: the bar says how far.
  client->setPosition(0, 0);
  near->move(-60, near->getY());
  client->recalc();
  ui.RunToIdle();
  EXPECT_EQ(near->getX(), -60);
  EXPECT_EQ(across.getPosition(), 60);
  client->setPosition(0, 0);
  ui.RunToIdle();
  EXPECT_EQ(near->getX(), 0);
  EXPECT_EQ(far->getX(), 490 + 60);
  EXPECT_TRUE(ui.ScreenIsUpToDate());
}

// Everything that a window tree loaded from a stream refers to and nobody else owns.
class LoadedTree {
 public:
  explicit LoadedTree(UiWindow* window) : top_(window ? window->getTopmostAncestor() : nullptr) {
    if (top_) Collect(*top_);
  }
  ~LoadedTree() {
    delete top_;
    for (UiObject* object : loose_) delete object;
  }

 private:
  void Collect(UiWindow& window) {
    loose_.insert(window.getDefaultCursor());
    loose_.insert(window.getDragCursor());
    loose_.insert(window.getVisual());
    if (auto* child = dynamic_cast<UiMDIChild*>(&window)) loose_.insert(child->getFont());
    if (auto* label = dynamic_cast<UiLabel*>(&window)) loose_.insert(label->getFont());
    for (UiWindow* child : window.children()) Collect(*child);
    loose_.erase(nullptr);
  }

  UiWindow* top_;
  std::set<UiObject*> loose_;
};

// Whether each link among the client, its children and their list of MDI children names a window
// that is still there.
bool LinksAreLive(const UiMDIClient& client) {
  std::vector<const UiObject*> links = {client.getFirst(),        client.getLast(),
                                        client.getFocus(),        client.getMDIChildFirst(),
                                        client.getMDIChildLast(), client.getActiveChild()};
  for (const UiWindow* child = client.getFirst(); child && UiObject::isAlive(child);
       child = child->getNext()) {
    links.insert(links.end(), {child->getNext(), child->getPrev()});
    if (auto* mdi_child = dynamic_cast<const UiMDIChild*>(child)) {
      links.insert(links.end(), {mdi_child->getMDINext(), mdi_child->getMDIPrev()});
    }
  }
  return std::ranges::all_of(links,
                             [](const UiObject* link) { return !link || UiObject::isAlive(link); });
}

std::vector<uint8_t> Saved(UiApp* app, const UiObject* object) {
  UiMemoryStream stream(app);
  stream.open(STREAM_SAVE);
  stream.save(object);
  std::vector<uint8_t> bytes = stream.takeBuffer();
  EXPECT_TRUE(stream.close());
  return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
         uint32_t{bytes.at(at + 3)} << 24;
}

TEST(MdiStream, AWindowTreeComesBackWhole) {
  TestUi ui;
  auto* client = new UiMDIClient(ui.shell(), LAYOUT_FILL);
  auto* first = new UiMDIChild(client, u"Первое окно", nullptr, nullptr, 0, {10, 20, 200, 150});
  auto* second = new UiMDIChild(client, u"Второе", nullptr, nullptr, 0, {120, 90, 220, 160});
  ui.Show();
  client->setActiveChild(second);
  first->minimize();
  first->setNormalRectangle({40000, -70000, 200, 150});  // far out in a large client
  second->setTitleColor(uiRgb(10, 20, 30));
  ui.RunToIdle();

  const std::vector<uint8_t> bytes = Saved(ui.app(), client);
  // The record: its length with the terminating zero, a zero word, the class name, and then the
  // client's own data, beginning with the application, which is the stream's container.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(WordAt(bytes, 0), sizeof("UiMDIClient"));
  EXPECT_EQ(WordAt(bytes, 4), 0u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 20), std::string("UiMDIClient", 12));
  EXPECT_EQ(WordAt(bytes, 20), 0x80000000u);

  UiMemoryStream stream(ui.app());
  stream.openForLoading(bytes);
  auto* loaded = dynamic_cast<UiMDIClient*>(stream.loadObject());
  ASSERT_TRUE(stream.close());
  ASSERT_NE(loaded, nullptr);
  const LoadedTree owner(loaded);
  ASSERT_NE(loaded, client);

  // The copy has the same shape: the same kinds of children in the same order, linked to each
  // other and not to the original.
  ASSERT_EQ(loaded->numChildren(), client->numChildren());
  for (int i = 0; i < client->numChildren(); ++i) {
    UiWindow* copy = loaded->childAtIndex(i);
    EXPECT_STREQ(copy->getClassName(), client->childAtIndex(i)->getClassName());
    EXPECT_EQ(copy->getParent(), loaded);
    EXPECT_EQ(copy->bounds(), client->childAtIndex(i)->bounds());
  }
  UiMDIChild* copy_first = loaded->getMDIChildFirst();
  ASSERT_NE(copy_first, nullptr);
  ASSERT_NE(copy_first, first);
  UiMDIChild* copy_second = copy_first->getMDINext();
  ASSERT_NE(copy_second, nullptr);
  EXPECT_EQ(copy_second->getMDIPrev(), copy_first);
  EXPECT_EQ(loaded->getMDIChildLast(), copy_second);
  EXPECT_EQ(loaded->getActiveChild(), copy_second);
  EXPECT_EQ(copy_first->getTitle(), u"Первое окно");
  EXPECT_TRUE(copy_first->isMinimized());
  EXPECT_EQ(copy_first->getNormalRectangle(), (UiRectangle{40000, -70000, 200, 150}));
  EXPECT_EQ(copy_first->getIconicRectangle(), first->getIconicRectangle());
  EXPECT_EQ(copy_second->getTitle(), u"Второе");
  EXPECT_NE(copy_second->getFont(), second->getFont());
  EXPECT_EQ(copy_second->getFont()->getFontDesc(), second->getFont()->getFontDesc());
  EXPECT_EQ(copy_second->contentWindow(), nullptr);
  EXPECT_EQ(copy_second->getCaptionButton(MDIBUTTON_CLOSE)->getTarget(), copy_second);

  // Saved again, the copy gives as many bytes, and its own copy the same ones: every field came
  // back to its place. (A colour that followed a stock colour comes back as a colour of its own,
  // which the flags word of each colour says.)
  const std::vector<uint8_t> again = Saved(ui.app(), loaded);
  EXPECT_EQ(again.size(), bytes.size());
  stream.openForLoading(again);
  auto* twice = dynamic_cast<UiMDIClient*>(stream.loadObject());
  ASSERT_TRUE(stream.close());
  const LoadedTree twice_owner(twice);
  EXPECT_EQ(Saved(ui.app(), twice), again);

  // Cut anywhere, the stream says so, and what it made can be deleted. Children closed one by one,
  // the last first, leave no link to a closed one behind.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    stream.openForLoading(std::span(bytes).first(cut));
    UiObject* const partial = stream.loadObject();
    EXPECT_FALSE(stream.close()) << cut;
    const LoadedTree partial_owner(dynamic_cast<UiWindow*>(partial));
    auto* const partial_client = dynamic_cast<UiMDIClient*>(partial);
    if (!partial_client) continue;
    std::vector<UiMDIChild*> children;
    for (UiWindow* child : partial_client->children()) {
      if (auto* mdi_child = dynamic_cast<UiMDIChild*>(child)) children.push_back(mdi_child);
    }
    while (!children.empty()) {
      delete children.back();
      children.pop_back();
      ASSERT_TRUE(LinksAreLive(*partial_client)) << cut << " " << children.size();
    }
  }
}

}  // namespace

namespace {

// The handler that a plain walk of the maps finds: the class before its bases, and in each map
// the last entry that covers the selector.
UiResult (*walkedHandler(const UiMetaClass& record, UiSelector selector))(UiObject&,
                                                                          const UiMessage&) {
  for (const UiMetaClass* at = &record; at; at = at->getBaseClass()) {
    const std::vector<UiMapEntry>& entries = at->ownEntries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
      if (entry->low <= selector && selector <= entry->high) return entry->handler;
    }
  }
  return nullptr;
}

TEST(ClassRecords, MergedMapsAnswerAsAWalkOfThemWouldForEveryClass) {
  const std::vector<const UiMetaClass*> classes = UiMetaClass::registeredClasses();
  // The toolkit, its widgets and the desktop classes are all there.
  for (const char* name : {"UiWindow", "UiComposite", "UiMDIChild", "UiTopMDIChild",
                           "UiRootMDIClient", "UiButton", "UiScrollbar", "UiMenuPane"}) {
    EXPECT_NE(UiMetaClass::getMetaClassFromName(name), nullptr) << name;
  }
  int checked = 0;
  for (const UiMetaClass* record : classes) {
    std::set<UiSelector> selectors = {0, 0xFFFFFFFF};
    for (const UiMetaClass* at = record; at; at = at->getBaseClass()) {
      for (const UiMapEntry& entry : at->ownEntries()) {
        for (const UiSelector edge : {entry.low, entry.high}) {
          selectors.insert(edge);
          selectors.insert(edge - 1);
          selectors.insert(edge + 1);
        }
      }
    }
    for (const UiSelector selector : selectors) {
      const UiMapEntry* found = record->findEntry(selector);
      ASSERT_EQ(found ? found->handler : nullptr, walkedHandler(*record, selector))
          << record->getClassName() << " " << std::hex << selector;
      ++checked;
    }
  }
  EXPECT_GT(classes.size(), 60u);
  EXPECT_GT(checked, 5000);
}

}  // namespace
