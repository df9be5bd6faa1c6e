#include "framework/text/trace.h"

#include <gmock/gmock.h>

#include "framework/text/process_guid.h"
#include "framework/text/trace_environment.h"

namespace Processor {
namespace {

using testing::ElementsAre;

class TraceTest : public testing::Test {
 protected:
  TraceTest() { trace_register_sink(OnText); }
  ~TraceTest() override {
    trace_unregister_sink(OnText);
    lines_.clear();
  }

  static void OnText(int level, int category, int code, const String& text) {
    lines_.push_back(format_message(u"{0}/{1}/{2} {3}", level, category, code, text).ToUtf8());
  }

  static inline std::vector<std::string> lines_;
};

TEST_F(TraceTest, APlainSinkGetsEveryFormAsText) {
  trace_format(kTraceDebug, 1, 2, u"dropped {0}", 1);
  trace_format(kTraceInfo, 1, 2, u"kept {0}");
  trace_format(kTraceInfo, 1, 2, u"{1} {0}", "a", 7);
  trace_message(kTraceInfo, 0, 0, "\xC0");
  const NamedVariant arguments[] = {{"n", 7u},
                                    {"id", Identifier{"x"}},
                                    {"bytes", MakeRef<Binary>(Bytes{1, 2, 3})},
                                    {"e", NoError}};
  trace_variant_params(kTraceWarning, 5, 6, u"text", arguments);
  trace_error(kTraceError, make_error_text({0x70002, ErrorLocation(1)}, "bad"));
  EXPECT_THAT(lines_, ElementsAre("2/1/2 kept {0}", "2/1/2 7 a", "2/0/0 À",
                                  R"(3/5/6 text; n="7", id="x", bytes="AQID", e="")",
                                  "4/7/2 bad (0x70002)\n    Tag = 0x1"));
}

TEST_F(TraceTest, RegisteringAgainReplacesTheRichHandlers) {
  trace_register_sink(OnText, nullptr, [](int, const ErrorRef&) { lines_.push_back("error"); });
  trace_error(kTraceError, make_error(1));
  trace_message_params(kTraceInfo, 0, 0, "bare", {});
  EXPECT_THAT(lines_, ElementsAre("error", "2/0/0 bare"));
}

TEST(TraceEnvironment, AnEmptyVariableGivesItsDefault) {
  trace_env_set(TraceVariable::kStorageDir, u"Other");
  EXPECT_EQ(trace_env_get(TraceVariable::kStorageDir), u"Other");
  trace_env_set(TraceVariable::kStorageDir, u"");
  EXPECT_EQ(trace_env_get(TraceVariable::kStorageDir), u"StelvarinDavu");
  trace_env_init();
  EXPECT_EQ(String(std::getenv("ENV_TRACE_PROCESS_GUID")), GetProcessGuid());
}

}  // namespace
}  // namespace Processor
