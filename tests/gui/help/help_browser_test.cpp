// The browser of help topics and the processor of its navigation buttons, without a window.
#include "gui/help/help_browser.h"

#include <gtest/gtest.h>

#include "gui/help/help_processor.h"
#include "gui/widgets/control.h"
#include "help_files.h"
#include "runtime/xml/document.h"
#include "support/ui/corvane_ui.h"
#include "texts/help.h"

namespace {

constexpr char kSheet[] = R"(<transform>
  <tag name="article" context="1"/>
  <tag name="section" context="1">
    <switch by="attribute" name="role"><case value="para" block="1"/></switch>
  </tag>
  <tag name="title" block="1"/>
  <tag name="para" block="1" before="&lt;p&gt;" after="&lt;/p&gt;"/>
  <tag name="b"/>
</transform>)";

// A: the root. B and C are chapters; C.1 and C.2 lie in C, C.1.a in C.1. D sits in a para, so it
// is no topic that the walk finds; E is a section of role "para", no topic either.
constexpr char kDocument[] = R"(<article id="A"><title>Справка</title>
  <section id="ID:1"><title>Глава <b>жирная</b> один</title><para>b</para></section>
  <section id="C"><title>Глава два</title>
    <section id="ID:2"><title>Раздел</title>
      <section id="ID:3"><title>Подраздел</title></section>
    </section>
    <section id="C2"><title>Второй</title></section>
    <para>after C2</para>
    <section id="C3"><title>Третий</title></section>
  </section>
  <para><section id="D"><title>Внутри</title></section></para>
  <section id="E" role="para"><title>Абзац</title></section>
  <section id="F"></section>
</article>)";

class HelpBrowserTest : public testing::Test {
 protected:
  HelpBrowserTest() {
    files.Set("help-text.xml", kSheet);
    files.Set("help.xml", kDocument);
    browser = Processor::MakeRef<CvHelpBrowser>(ui.app(), nullptr);
  }

  std::unique_ptr<CvHelpItem> Topic(const char16_t* id) {
    auto item = browser->findById(id);
    EXPECT_NE(item, nullptr) << UiString(id).toUtf8();
    return item;
  }
  std::string Title(const CvBrowserItem* item) {
    return item ? browser->getText(*item).toUtf8() : "(none)";
  }

  support::ScopedHelpFiles files;
  support::CorvaneUi ui;
  Processor::AutoRef<CvHelpBrowser> browser;
};

TEST_F(HelpBrowserTest, FindsTopicsByIdAndContext) {
  EXPECT_EQ(Title(browser->findByContext(0).get()), "Справка");
  EXPECT_EQ(Title(browser->findByContext(1).get()), "Глава  один");  // its own text only
  EXPECT_EQ(Title(browser->findByContext(3).get()), "Подраздел");    // two levels down
  EXPECT_EQ(browser->findByContext(4), nullptr);
  EXPECT_EQ(browser->findById(u"D"), nullptr);  // inside a para, which the walk does not enter
  EXPECT_EQ(Title(Topic(u"F").get()), UiString(texts::kHelpUntitled).toUtf8());
  EXPECT_TRUE(cvSameItem(browser->getCurrent(), browser->getRoot()));
}

TEST_F(HelpBrowserTest, ItemsKnowWhereTheyStand) {
  const CvBrowserItem& root = *browser->getRoot();
  const auto chapter = Topic(u"C");
  const auto deep = Topic(u"ID:3");
  const auto first = Topic(u"ID:1");
  EXPECT_EQ(root.relation(*deep), REL_CONTAINS);
  EXPECT_EQ(chapter->relation(*deep), REL_CONTAINS);
  EXPECT_EQ(deep->relation(*chapter), REL_UNRELATED);
  EXPECT_EQ(first->relation(*deep), REL_UNRELATED);
  EXPECT_EQ(deep->relation(*deep->clone()), REL_SAME);
  // The browser's walk down to an item goes through every level.
  EXPECT_TRUE(cvSameItem(browser->locate(root, *deep).get(), Topic(u"ID:2").get()));

  EXPECT_TRUE(root.isContainer());
  EXPECT_TRUE(chapter->isContainer());
  EXPECT_FALSE(first->isContainer());
  const auto paragraph = Topic(u"E");
  EXPECT_FALSE(paragraph->isTopic());  // its case makes it none
  EXPECT_FALSE(paragraph->isContainer());
  EXPECT_EQ(browser->getIcon(*chapter, 0) == browser->getIcon(*first, 0), false);
  EXPECT_EQ(browser->getOpenIcon(*first, 0), browser->getIcon(*first, 0));
}

TEST_F(HelpBrowserTest, PagesKeepSubTopicsOut) {
  EXPECT_EQ(browser->pageOf(*Topic(u"ID:1")).toUtf8(),
            "<anchor id=\"ID:1\">Глава жирная один<p>b</p></anchor>");
  EXPECT_EQ(browser->pageOf(*Topic(u"C")).toUtf8(),
            "<anchor id=\"C\">Глава два <p>after C2</p></anchor>");
}

TEST(HelpBrowserFiles, ASheetThatCannotBeReadGivesNoTopics) {
  support::ScopedHelpFiles files;
  files.Set("help-text.xml", "<transform><tag name=");
  files.Set("help.xml", kDocument);
  support::CorvaneUi ui;
  auto browser = Processor::MakeRef<CvHelpBrowser>(ui.app(), nullptr);
  ASSERT_NE(browser->getRoot(), nullptr);
  const auto root = browser->findByContext(0);
  EXPECT_FALSE(root->isTopic());
  EXPECT_EQ(browser->getText(*root), UiString(texts::kHelpUntitled));
  // The root's children are still found, but nothing below them.
  ASSERT_NE(browser->findByContext(1), nullptr);
  EXPECT_FALSE(browser->findByContext(1)->isTopic());
  EXPECT_EQ(browser->findByContext(3), nullptr);
  EXPECT_TRUE(browser->pageOf(*root).startsWith(u"<anchor id=\"A\">"));
}

TEST(HelpBrowserFiles, AMissingDocumentGivesNoRoot) {
  support::ScopedHelpFiles files;
  files.Set("help.xml", std::nullopt);
  support::CorvaneUi ui;
  auto browser = Processor::MakeRef<CvHelpBrowser>(ui.app(), nullptr);
  EXPECT_EQ(browser->getRoot(), nullptr);
  EXPECT_EQ(browser->findByContext(0), nullptr);
  EXPECT_EQ(browser->findById(u"ID:1"), nullptr);
}

// ---- Navigation.

// What a navigation button is told.
class ButtonState : public UiObject {
 public:
  UiResult onDefault(const UiMessage& message) override {
    if (message.type() != SEL_COMMAND) return 0;
    if (message.id() == ID_ENABLE) enabled = true;
    if (message.id() == ID_DISABLE) enabled = false;
    if (message.id() == ID_SETSTRINGVALUE) text = message.as<UiString>().toUtf8();
    return 1;
  }
  bool enabled = false;
  std::string text;
};

class HelpNavigation : public HelpBrowserTest {
 protected:
  HelpNavigation() : processor(*browser) {}

  struct Reply {
    bool enabled;
    std::string text;
  };
  Reply Ask(UiMessageId id) {
    ButtonState button;
    processor.handle(&button, uiSelector(SEL_UPDATE, id), nullptr);
    return {button.enabled, button.text};
  }
  void Press(UiMessageId id) {
    processor.handle(nullptr, uiSelector(SEL_COMMAND, id), nullptr);
    ui.RunToIdle();
  }
  void Choose(const char16_t* id) {
    browser->selectItem(*Topic(id), 0, 0, true);
    ui.RunToIdle();
  }
  std::string Shown() { return Title(browser->getCurrent()); }

  CvHelpProcessor processor;
};

TEST_F(HelpNavigation, StepsThroughTopicsInDocumentOrder) {
  const struct {
    const char16_t* from;
    const char* next;
    const char* previous;
  } cases[] = {
      {u"A", "Глава  один", "(none)"},
      {u"ID:1", "Глава два", "Справка"},
      {u"C", "Раздел", "Глава  один"},
      {u"ID:2", "Подраздел", "Глава два"},  // the first sub-section goes back to its parent
      {u"ID:3", "Второй", "Раздел"},
      {u"C2", "(none)", "Подраздел"},  // a para after it: on to C's next, a para, the end
      {u"C3", "(none)", "Второй"},     // Previous skips the para between them
  };
  for (const auto& step : cases) {
    const auto item =
        step.from == std::u16string_view(u"A") ? browser->findByContext(0) : Topic(step.from);
    EXPECT_EQ(Title(processor.nextTopic(item.get(), false).get()), step.next)
        << UiString(step.from).toUtf8();
    EXPECT_EQ(Title(processor.previousTopic(item.get()).get()), step.previous)
        << UiString(step.from).toUtf8();
  }
  // Previous from a topic after one with sub-topics goes one level down only.
  EXPECT_EQ(Title(processor.lastTopicChild(*Topic(u"C"), nullptr).get()), "Третий");
}

TEST_F(HelpNavigation, ButtonsNameWhereTheyLead) {
  const Reply back = Ask(CvHelpProcessor::ID_BACK);
  EXPECT_FALSE(back.enabled);
  EXPECT_EQ(back.text, "");
  EXPECT_FALSE(Ask(CvHelpProcessor::ID_FORWARD).enabled);
  const Reply home = Ask(CvHelpProcessor::ID_HOME);
  EXPECT_TRUE(home.enabled);
  EXPECT_EQ(home.text, "В начало\tПерейти: Справка");
  EXPECT_EQ(Ask(CvHelpProcessor::ID_NEXT).text, "След\tПерейти к следующему разделу: Глава  один");
  EXPECT_FALSE(Ask(CvHelpProcessor::ID_PREVIOUS).enabled);
  EXPECT_EQ(Ask(CvHelpProcessor::ID_PRINT).text, "Печать\tОтправить текущую статью на печать");

  Choose(u"C2");
  EXPECT_EQ(Ask(CvHelpProcessor::ID_BACK).text, "Назад\tВернуться к: Справка");
  EXPECT_FALSE(Ask(CvHelpProcessor::ID_NEXT).enabled);
  EXPECT_EQ(Ask(CvHelpProcessor::ID_PREVIOUS).text,
            "Пред\tПерейти к предыдущему разделу: Подраздел");
}

TEST_F(HelpNavigation, BackAndForwardRetraceTheWay) {
  Choose(u"ID:1");
  Choose(u"C");
  Choose(u"C2");
  Press(CvHelpProcessor::ID_BACK);
  EXPECT_EQ(Shown(), "Глава два");
  EXPECT_EQ(Ask(CvHelpProcessor::ID_FORWARD).text, "Далее\tПерейти к: Второй");
  Press(CvHelpProcessor::ID_BACK);
  EXPECT_EQ(Shown(), "Глава  один");
  EXPECT_EQ(Ask(CvHelpProcessor::ID_BACK).text, "Назад\tВернуться к: Справка");
  Press(CvHelpProcessor::ID_FORWARD);
  EXPECT_EQ(Shown(), "Глава два");
  Press(CvHelpProcessor::ID_FORWARD);
  EXPECT_EQ(Shown(), "Второй");
  EXPECT_FALSE(Ask(CvHelpProcessor::ID_FORWARD).enabled);
  EXPECT_EQ(processor.backRecords().size(), 4u);

  // A new way after Back forgets the way forward.
  Press(CvHelpProcessor::ID_BACK);
  EXPECT_TRUE(Ask(CvHelpProcessor::ID_FORWARD).enabled);
  Choose(u"ID:3");
  EXPECT_FALSE(Ask(CvHelpProcessor::ID_FORWARD).enabled);
  EXPECT_EQ(Ask(CvHelpProcessor::ID_BACK).text, "Назад\tВернуться к: Глава два");

  // Home, Next and Previous take the history along too; a refresh of the views adds nothing.
  Press(CvHelpProcessor::ID_HOME);
  EXPECT_EQ(Shown(), "Справка");
  Press(CvHelpProcessor::ID_NEXT);
  EXPECT_EQ(Shown(), "Глава  один");
  Press(CvHelpProcessor::ID_PREVIOUS);
  EXPECT_EQ(Shown(), "Справка");
  const size_t records = processor.backRecords().size();
  browser->refreshViews();
  ui.RunToIdle();
  EXPECT_EQ(processor.backRecords().size(), records);
}

TEST(HelpShippedNavigation, NextVisitsEveryTopicOnceInDocumentOrder) {
  support::CorvaneUi ui;
  auto browser = Processor::MakeRef<CvHelpBrowser>(ui.app(), nullptr);
  CvHelpProcessor processor(*browser);
  // Document order: the topics depth first, as the elements stand.
  std::vector<UiString> expected;
  std::vector<const CvXMLParser::tag*> pending{browser->content().document.get()};
  while (!pending.empty()) {
    const CvXMLParser::tag* at = pending.back();
    pending.pop_back();
    if (HelpSheet::isTopicRule(browser->sheet().effectiveRule(*at))) {
      expected.push_back(UiString(at->GetAttribute("id")));
      for (size_t i = at->child_count(); i-- > 0;) pending.push_back(&at->child(i));
    }
  }
  std::vector<UiString> visited;
  for (auto topic = browser->findByContext(0); topic;
       topic = processor.nextTopic(topic.get(), false)) {
    visited.push_back(topic->getId());
    ASSERT_LE(visited.size(), expected.size());
  }
  EXPECT_EQ(visited, expected);
  EXPECT_GE(visited.size(), 90u);
}

}  // namespace
