/*
 * Error chains are turned into bytes and back, and so is the UTF-16 text they may carry. One test
 * fixes the exact stored bytes, and another cuts a stored chain at each length to show which
 * records survive.
 */
#include "runtime/base/error_bytes.h"

#include <gtest/gtest.h>

#include "runtime/base/unit_text.h"

namespace {

TEST(UnitText, EncodesEachUnitAndMarksBadBytes) {
  // The emoji is two surrogate units, each encoded alone in three bytes; decoding brings the pair
  // back.
  EXPECT_EQ(Utf16ToUtf8(u"aé€😀"), "aé€\xED\xA0\xBD\xED\xB8\x80");
  EXPECT_TRUE(Utf8ToUtf16(Utf16ToUtf8(u"aé€😀")).text == u"aé€😀");
  // Each bad byte gives its own question mark: three for E0 80 80, one for the unfinished C3.
  const DecodedText bad = Utf8ToUtf16("\xE0\x80\x80x\xC3");
  EXPECT_TRUE(bad.text == u"???x?");
  EXPECT_FALSE(bad.valid);
}

TEST(ErrorBytes, APlainRecordHasItsStoredForm) {
  // After the leading 1 come the code 0x4000E in four bytes and the location in eight, both low
  // byte first.
  const Bytes stored = {1, 0x0E, 0, 4, 0, 0x15, 0xFF, 0xE7, 0x7D, 0x8E, 0xE1, 0x0C, 0xB9, 0, 0};
  EXPECT_EQ(serialize_error_chain(make_error({0x4000E, ErrorLocation(0xB90CE18E7DE7FF15)})),
            stored);
  EXPECT_EQ(deserialize_error_chain(stored).Location(), 0xB90CE18E7DE7FF15);
  EXPECT_EQ(serialize_error_chain({}), Bytes{1});
  EXPECT_FALSE(deserialize_error_chain(Bytes{2}));
}

TEST(ErrorBytes, KeepsEveryWholeRecord) {
  const ErrorRef head = make_error_wtext(
      0x10001, u"Сбой", {{"Path", u"C:\\я"}, {"Kind", "fat"}, {"Sector", int64_t{-5}}});
  const Bytes bytes = serialize_error_chain(head.CausedBy(make_error_text(0x40002, "short")));

  const ErrorRef copy = deserialize_error_chain(bytes);
  EXPECT_EQ(copy.GetText(), u"Сбой");
  EXPECT_EQ(Processor::String(copy.Record()->GetTextW("Path")), u"C:\\я");
  EXPECT_STREQ(copy.Record()->GetTextA("Kind"), "fat");
  EXPECT_EQ(copy.Record()->GetNumber("Sector"), -5);
  EXPECT_EQ(copy.Cause().GetText(), u"short");

  const size_t head_size = serialize_error_chain(head).size();
  // A record cut anywhere is dropped whole. From head_size on, the head is complete and is
  // returned without its cause.
  for (size_t size = 0; size < bytes.size(); ++size) {
    const ErrorRef cut = deserialize_error_chain(std::span(bytes).first(size));
    EXPECT_EQ(cut.Code(), size < head_size ? 0 : 0x10001) << size;
    EXPECT_FALSE(cut.Cause()) << size;
  }
}

}  // namespace
