/*
 * Compares the digests and encodings with md5sum, openssl and base64, run as commands on the same
 * input. Noise supplies repeatable data, while LowerHex and CryptText bring results into the form
 * those tools print. Cutting the data into pieces, or hashing several inputs side by side, must
 * not change a digest.
 */
#include <random>

#include "runtime/utilities/base64.h"
#include "runtime/utilities/md5.h"
#include "runtime/utilities/number_text.h"
#include "support/command.h"

namespace {

using support::OutputOf;

Bytes Noise(size_t size) {
  Bytes bytes(size);
  // Seeded with the size, so equal sizes give equal bytes in every run.
  std::ranges::generate(bytes, std::mt19937(size));
  return bytes;
}

std::string LowerHex(ConstByteSpan bytes) {
  std::string text;
  for (const uint8_t byte : bytes) text += FormatHex8(byte);
  for (char& digit : text) digit = static_cast<char>(std::tolower(digit));
  return text;
}

// How the "$1$" scheme prints a digest: shuffled triples, six bits at a time from the lowest.
std::string CryptText(const MD5::Digest& digest) {
  constexpr std::string_view kDigits =
      "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::vector<std::vector<int>> groups = {{0, 6, 12}, {1, 7, 13}, {2, 8, 14},
                                                {3, 9, 15}, {4, 10, 5}, {11}};
  std::string text;
  for (const auto& group : groups) {
    uint32_t bits = 0;
    for (const int index : group) bits = bits << 8 | digest[index];
    // One digit more than there are bytes: three bytes fill four digits and the lone last byte
    // two, 22 in all. Bytes 0, 0, 1 make the number 1 and print as "/...".
    for (size_t digit = 0; digit <= group.size(); ++digit, bits /= 64) text += kDigits[bits % 64];
  }
  return text;
}

TEST(Md5, AgreesWithMd5sumHoweverTheDataIsCut) {
  MD5 reused;
  // MD5 padding needs nine bytes, so 55 is the longest input that fits one 64-byte block and 119
  // the longest for two.
  for (const size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 100'003}) {
    const Bytes data = Noise(size);
    const std::string expected = OutputOf({"md5sum"}, BytesAsText(data)).substr(0, 32);
    EXPECT_EQ(LowerHex(MD5::Of(data)), expected) << size;

    for (size_t at = 0, piece = 0; at < size; at += piece) {
      // Pieces grow from 1 to 150 bytes and start again at 1, the last cut to what is left.
      // `reused` serves all sizes, so Final must leave it ready for a new message.
      piece = std::min(piece % 150 + 1, size - at);
      reused.Update(std::span(data).subspan(at, piece));
    }
    EXPECT_EQ(LowerHex(reused.Final()), expected) << size;
  }
}

// Side by side, lanes start part-way into a block and end apart: each must come out as alone.
TEST(Md5, UpdatesSeveralDigestsAsEachAlone) {
  const std::vector<std::pair<size_t, size_t>> lanes = {
      // (bytes given before, bytes given then)
      {0, 0},   {0, 64}, {8, 262'144}, {8, 262'144}, {8, 258'048}, {0, 4'096},
      {63, 65}, {1, 10}, {0, 1'000},   {5, 2'000},   {0, 2'000},   {0, 130}};
  for (const size_t count : {1UL, 2UL, 3UL, 4UL, 5UL, 7UL, 8UL, 9UL, lanes.size()}) {
    std::vector<Bytes> data;
    std::vector<MD5> digests(count);
    std::vector<ConstByteSpan> rests;
    for (size_t lane = 0; lane < count; ++lane) {
      const auto [before, then] = lanes[lane];
      // The extra `lane` bytes give lanes with equal table entries different data and lengths.
      data.push_back(Noise(before + then + lane));
      digests[lane].Update(std::span(data.back()).first(before));
    }
    for (size_t lane = 0; lane < count; ++lane) {
      rests.push_back(std::span(data[lane]).subspan(lanes[lane].first));
    }
    MD5::UpdateEach(digests, rests);
    for (size_t lane = 0; lane < count; ++lane) {
      EXPECT_EQ(digests[lane].Final(), MD5::Of(data[lane])) << count << " lanes, lane " << lane;
    }
  }
}

TEST(Md5Crypt, AgreesWithOpenssl) {
  // Empty, short, exactly one 16-byte digest long, and 72 bytes in UTF-8, more than an MD5 block.
  for (const std::string password :
       {"", "a", "sixteen letters!", "пароль длиннее двух блоков заполнителя"}) {
    PasswordHash hash{.salt = {'s', 'a', 'L', 't'}};
    md5_crypt(hash, TextBytes(password));
    EXPECT_EQ("$1$saLt$" + CryptText(hash.digest) + "\n",
              OutputOf({"openssl", "passwd", "-1", "-salt", "saLt", password}));
  }
}

TEST(Base64, AgreesWithTheStandardTool) {
  for (const size_t size : {0, 1, 2, 3, 1000}) {
    const Bytes data = Noise(size);
    const std::string one_line = OutputOf({"base64", "-w0"}, BytesAsText(data));
    EXPECT_EQ(base64_encode(data), std::u16string(one_line.begin(), one_line.end()));
    const std::string wrapped = OutputOf({"base64"}, BytesAsText(data));
    EXPECT_EQ(base64_decode(std::u16string(wrapped.begin(), wrapped.end())), data);
  }
}

TEST(Base64, IsStrictAboutEverythingButWhiteSpace) {
  EXPECT_EQ(base64_decode(u" Q\tQ= =\r\n"), Bytes{'A'});
  // Covers missing, surplus and early padding, data after the padding, and a foreign alphabet.
  // U+014A has the low byte of 'J', so cutting units to bytes would wrongly accept the last one.
  for (const std::u16string_view bad :
       {u"QQ", u"QQ=", u"QQ==A", u"QQ==QQ==", u"Q===", u"QUJD=", u"====", u"QU-D", u"QU\u014AD"}) {
    EXPECT_EQ(base64_decode(bad), std::nullopt) << std::string(bad.begin(), bad.end());
  }
}

}  // namespace
