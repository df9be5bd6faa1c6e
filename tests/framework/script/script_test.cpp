#include "framework/script/script.h"

#include "framework/script/argv_script.h"
#include "framework/script/process_guid_script.h"
#include "framework/script/protected_string.h"
#include "framework/script/script_registry.h"
#include "framework/script/xml_script.h"
#include "framework/text/process_guid.h"
#include "framework/text/trace_dispatcher.h"
#include "runtime/base/scope_exit.h"
#include "support/main/test_runtime.h"

namespace Processor {
namespace {

using CvXMLParser::tag;
using testing::ElementsAre;
using Lines = std::vector<std::string>;

// Records what it is offered, and fails on the value "bad".
struct Recorder : PairProcessor {
  ScriptResult ProcessPair(const tag& element, std::string_view name,
                           const String& value) override {
    pairs.push_back(element.name() + "." + std::string(name) + "=" + value.ToUtf8());
    return value == u"bad" ? ScriptResult::kFailed : ScriptResult::kTaken;
  }

  Lines pairs;
};

TEST(ScriptWalk, OffersAttributesThenTextAndChildrenUntilOneFails) {
  tag root("r");
  root.SetAttribute("a", u"1");
  root.text() = u"x";
  root.AppendChild("c");
  root.text(1) = u"y";

  Recorder script;
  EXPECT_EQ(script.Process(root), ScriptResult::kPassed);
  EXPECT_THAT(script.pairs, ElementsAre("r.a=1", "r.=x", "c.=", "r.=y"));

  root.child(0).SetAttribute("b", u"bad");
  Recorder first;
  Recorder second;
  EXPECT_EQ(BaseScript({&first, &second}).Process(root), ScriptResult::kFailed);
  EXPECT_THAT(first.pairs, ElementsAre("r.a=1", "r.=x", "c.b=bad"));
  EXPECT_THAT(second.pairs, ElementsAre());
}

TEST(ScriptWalk, TracesTheRefusedValueUnlessItIsAPassword) {
  static Lines traces;
  traces.clear();
  const TraceTextHandler sink = [](int, int, int, const String& text) {
    traces.push_back(text.ToUtf8());
  };
  trace_register_sink(sink);
  trace_set_level(kTraceDebug);
  const ScopeExit restore([&] {
    trace_unregister_sink(sink);
    trace_set_level(kTraceInfo);
  });

  Recorder script;
  for (const auto& [element_name, name] :
       {std::pair{"file", "size"}, {"file", "password"}, {"password", ""}}) {
    tag element(element_name);
    XMLScript().SetValue(&element, name, u"bad");
    script.Process(element);
  }
  EXPECT_THAT(traces, ElementsAre(R"(Failed to parse attribute: file:size "bad")",
                                  R"(Failed to parse attribute: file:password "***")",
                                  R"(Failed to parse text: password "***")"));
}

TEST(CommandLine, BecomesPairs) {
  const struct {
    std::vector<const char*> arguments;
    Lines pairs;
    bool accepted;
  } cases[] = {
      {{"p", "/size:10", "-v", "--name:", "value"}, {".size=10", ".v=", ".name=value"}, true},
      {{"p", "/a:", "/b:"}, {".a=", ".b="}, true},
      {{"p", R"(/path:"C:\x")"}, {R"(.path=C:\x)"}, true},
      {{"p", "-x", "value"}, {".x=", ".=value"}, true},
      {{"p", "/a:bad", "/b"}, {".a=bad"}, false},
      {{"p", "/a:", "bad", "/b"}, {".a=bad"}, false},
  };
  for (const auto& [arguments, pairs, accepted] : cases) {
    Recorder recorder;
    BaseScript script(&recorder);
    EXPECT_EQ(ArgvScriptProcessor(script, arguments), accepted) << arguments[1];
    std::erase(recorder.pairs, ".=");  // The empty text of each pair's element.
    EXPECT_EQ(recorder.pairs, pairs);
  }
}

TEST(XmlScript, NestsElementsAndReturnsToTheParent) {
  struct Failing : Recorder {
    bool Unparse(XMLScript& writer) override {
      writer.SetValue(nullptr, "", u"text");
      writer.BeginElement("left_open");
      return false;
    }
  };
  struct Outer : Recorder {
    bool Unparse(XMLScript& writer) override {
      const ScopedElement options(writer, "options");
      Failing failing;
      EXPECT_FALSE(writer.WriteChild("inner", failing));
      EXPECT_TRUE(writer.DetachElement(writer.BeginElement("dropped")));
      writer.SetValue(nullptr, "x", u"1");
      return true;
    }
  } outer;

  XMLScript writer(&outer);
  EXPECT_EQ(writer.BeginElement("too_early"), nullptr);
  tag root("r");
  ASSERT_TRUE(writer.UnparseInto(root));
  EXPECT_EQ(writer.CurrentElement(), &root);

  tag expected("r");
  tag& options = expected.AppendChild("options");
  options.SetAttribute("x", u"1");
  options.AppendChild("inner").text() = u"text";
  options.child(0).AppendChild("left_open");
  EXPECT_TRUE(root == expected);
}

TEST(ProtectedString, ReadsBackOnlyWhatWasEncoded) {
  String stored;
  String plain;
  ASSERT_TRUE(encode_protected_string(stored, u"пароль"));
  ASSERT_TRUE(decode_protected_string(plain, stored));
  EXPECT_FALSE(decode_protected_string(plain, u"secret"));
  EXPECT_FALSE(encode_protected_string(plain, u""));
  EXPECT_EQ(plain, u"пароль");
}

TEST(ProcessGuidScript, TakesOnlyItsAttribute) {
  tag element("description");
  element.SetAttribute("process_guid", u"V");
  element.SetAttribute("task_guid", u"W");
  EXPECT_EQ(PairProcessGUID().Process(element), ScriptResult::kPassed);
  EXPECT_EQ(GetProcessGuid(), u"V");
}

TEST(ScriptRegistry, IsEmptiedByEveryShutDown) {
  for (int run = 0; run < 2; ++run) {
    Recorder script;
    const ScriptRegistry::Entry entry(script);
    static_cast<void>(ScriptRegistry::Entry(script));
    EXPECT_THAT(ScriptRegistry::Owners(), ElementsAre(&script));
    static_cast<void>(support::WithoutRuntime());
    EXPECT_THAT(ScriptRegistry::Owners(), ElementsAre());
  }
}

}  // namespace
}  // namespace Processor
