/*
 * Error references are exercised as values: copying, chaining causes, reading parameters and
 * freeing. A reference tests false when it holds no error, and code zero means just that.
 * Locations are compared as hashed numbers, and a last test covers the string type that carries
 * the texts.
 */
#include "runtime/base/error.h"

#include <gtest/gtest.h>

#include <source_location>
#include <utility>

namespace {

TEST(Error, CodeZeroIsNoError) {
  EXPECT_FALSE(make_error_text(0, "ignored"));
  EXPECT_EQ(NoError.Code(), 0u);
  EXPECT_TRUE(NoError.GetText().isEmpty());
  EXPECT_FALSE(NoError.Cause());
}

TEST(Error, ACopyKeepsItsOldCause) {
  const ErrorRef original = make_error_text(0x40003, "caf\xE9").CausedBy(make_error(1));
  ErrorRef changed = original;
  // Setting a cause on the copy must not reach the original, while text and location stay equal in
  // both.
  changed.SetCause(make_error(2));

  EXPECT_EQ(original.Cause().Code(), 1u);
  EXPECT_EQ(changed.Cause().Code(), 2u);
  EXPECT_EQ(changed.GetText(), u"café");
  EXPECT_EQ(changed.Location(), original.Location());
  // There is no error to attach a cause to, so the cause itself is the result.
  EXPECT_EQ(NoError.CausedBy(original).Code(), 0x40003u);
}

TEST(Error, PlacesOfOneFileShareTheHighWord) {
  const Common::Error first(1);
  const Processor::Error second(1);
  EXPECT_NE(first.Location(), second.Location());
  EXPECT_EQ(first.Location() >> 32, second.Location() >> 32);
}

// Default arguments are evaluated for the place of the call, so a caller that passes none gives
// both parameters the same file, line and function.
std::pair<uint64_t, uint64_t> BothHashes(ErrorSite built = std::source_location::current(),
                                         ErrorLocation run = std::source_location::current()) {
  return {built.location().id(), run.id()};
}

// The tag of a place, which logs and stored errors keep, is the same whether it is hashed while the
// program is built or as it runs.
TEST(Error, APlaceIsHashedAlikeWhenBuiltAndWhenRun) {
  const auto [built, run] = BothHashes();
  EXPECT_EQ(built, run);
}

// Asking for a parameter as another type gives the same kind of answer as having none: a null
// pointer for text, 0 for a number.
TEST(Error, ParametersAnswerOnlyTheirOwnType) {
  const Common::Error error(1, u"", {{"Path", std::u16string(u"C:")}, {"Size", int64_t{-5}}});
  const ErrorRecord& record = *error.Record();
  EXPECT_EQ(record.GetNames(), "Path,Size");
  EXPECT_EQ(std::u16string(record.GetTextW("Path")), u"C:");
  EXPECT_EQ(record.GetTextA("Path"), nullptr);
  EXPECT_EQ(record.GetNumber("Path"), 0);
  EXPECT_EQ(record.GetNumber("Size"), -5);
}

TEST(Error, AVeryLongChainIsFreedWithoutRecursion) {
  ErrorRef chain;
  // Each error owns the chain before it. Freeing that by nested destructors would take a stack
  // frame or more per link, too many for 500,000 links.
  for (int i = 0; i < 500'000; ++i) chain = make_error(1).CausedBy(chain);
}

TEST(String, NarrowsEveryAsciiCharacter) {
  const char* punctuation = "\n`@\\[]{}|~$#!^";
  EXPECT_EQ(Processor::String(punctuation).ToAscii(), punctuation);
  EXPECT_EQ(Processor::String::FromUtf8("я😀").ToUtf8(), "я😀");
  EXPECT_TRUE(Processor::String(static_cast<const char*>(nullptr)).isEmpty());
}

}  // namespace
