#include "framework/script/vocabulary.h"

#include "framework/text/trace_dispatcher.h"
#include "runtime/base/memory_file.h"
#include "runtime/base/scope_exit.h"
#include "runtime/xml/document.h"
#include "support/main/test_runtime.h"

namespace Processor {
namespace {

using CvXMLParser::tag;

constexpr ElementRule kRules[] = {
    {"job", "", "where|place step* options"},
    {"where", "user", "", TextRule::kRead},
    {"place", ""},
    {"step", "kind size"},
    {"options", "fast", "mask*"},
    {"mask", "", "", TextRule::kRead},
};

struct Case {
  const char* document;
  const char* refusal;  // the one line traced; empty where the document keeps to the rules
};

std::ostream& operator<<(std::ostream& stream, const Case& each) { return stream << each.document; }

constexpr Case kCases[] = {
    {"<job><where user='u'>D:\\a</where><step kind='x'/><step size='1'/>\n"
     "  <options fast='1'><mask>*.a</mask><mask>*.b</mask></options></job>",
     ""},
    {"<job><options fst='1'/></job>",
     "Сценарий: у элемента <options> нет атрибута fst; допустимы: fast."},
    {"<job bad='1'/>", "Сценарий: у элемента <job> нет атрибута bad: атрибутов у него нет."},
    {"<job><steps/></job>",
     "Сценарий: в элементе <job> не может стоять элемент <steps>; допустимы: <where>, <place>, "
     "<step>, <options>."},
    {"<job><step><step/></step></job>",
     "Сценарий: в элементе <step> не может стоять элемент <step>: вложенных элементов у него нет."},
    {"<job><options/><step/><options/></job>",
     "Сценарий: элемент <options> задан в элементе <job> дважды, а читается только один."},
    {"<job><place/><where/></job>",
     "Сценарий: в элементе <job> заданы и <place>, и <where>; допустим только один из них."},
    {"<job><step>2</step></job>", "Сценарий: у элемента <step> нет текста, а задан \"2\"."},
    {"<job><options> <mask/> x </options></job>",
     "Сценарий: у элемента <options> нет текста, а задан \"x\"."},
};

class Vocabularies : public testing::TestWithParam<Case> {};

TEST_P(Vocabularies, RefuseTheFirstNameOutOfPlaceInOneLine) {
  static std::vector<std::string> traces;
  traces.clear();
  const TraceTextHandler sink = [](int, int, int, const String& text) {
    traces.push_back(text.ToUtf8());
  };
  trace_register_sink(sink);
  const ScopeExit unregister([&] { trace_unregister_sink(sink); });

  std::unique_ptr<tag> root;
  ASSERT_TRUE(load_xml_document(root, *NewMemoryFile(TextBytes(GetParam().document))));
  const std::string refusal = GetParam().refusal;
  const ScriptResult result = CheckVocabulary(*root, JoinRules({kRules}));
  EXPECT_EQ(result, refusal.empty() ? ScriptResult::kPassed : ScriptResult::kFailed);
  EXPECT_EQ(traces, refusal.empty() ? std::vector<std::string>{} : std::vector{refusal});
}

INSTANTIATE_TEST_SUITE_P(, Vocabularies, testing::ValuesIn(kCases));

}  // namespace
}  // namespace Processor
