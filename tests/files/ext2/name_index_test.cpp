#include "files/ext2/name_index.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include <gtest/gtest.h>

namespace {

using parter_ext2::NameIndex;
using Place = NameIndex::Place;
using Model = std::map<std::u16string, Place, std::less<>>;

// Every answer of the index against a plain tree of strings holding the same names.
void ExpectSame(const NameIndex& index, const Model& model) {
  ASSERT_EQ(index.size(), model.size());
  std::optional<std::u16string> last;
  for (const auto& [name, place] : model) {
    const auto next = index.After(last);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->first, name);
    ASSERT_EQ(next->second, place);
    ASSERT_EQ(index.Find(name), place);
    last = name;
  }
  EXPECT_FALSE(index.After(last));
}

std::u16string NameFor(uint32_t n, int shape) {
  std::u16string digits;
  for (const char c : std::to_string(n)) digits += static_cast<char16_t>(c);
  switch (shape % 5) {
    case 0:
      return u"file " + digits;
    case 1:
      return u"\u0444\u0430\u0439\u043B " + digits;  // Cyrillic: two bytes a unit.
    case 2:
      return digits + u"\uF8A0\uFF01";  // Above the surrogates: three bytes a unit.
    case 3:                             // Long names, and names that are a prefix of another.
      return std::u16string(100 + n % 155, u'a') + (n % 2 ? u"\u00E9" : u"") + digits;
    default:  // Names as long as a folder takes, of three bytes a unit: one fills a run.
      return std::u16string(248, static_cast<char16_t>(0x4E00 + n % 3)) + digits;
  }
}

struct Order {
  const char* name;
  std::vector<uint32_t> (*numbers)(uint32_t count);
};

std::vector<uint32_t> Ascending(uint32_t count) {
  std::vector<uint32_t> numbers(count);
  for (uint32_t i = 0; i < count; ++i) numbers[i] = i;
  return numbers;
}

class NameIndexOrders : public testing::TestWithParam<Order> {};

// Links in one order, unlinks and links again in another: the listing, the lookups of present and
// absent names and the places agree with the model at every stage.
TEST_P(NameIndexOrders, AnswersAsATreeOfStrings) {
  std::mt19937 random(7);
  for (const int shape : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(shape);
    NameIndex index;
    Model model;
    const std::vector<uint32_t> numbers = GetParam().numbers(6000);
    for (const uint32_t n : numbers) {
      const std::u16string name = NameFor(n, shape);
      const Place place{n + 11, n * 3};
      EXPECT_EQ(index.Insert(name, place), model.emplace(name, place).second);
    }
    ExpectSame(index, model);

    // A name held already keeps its place.
    EXPECT_FALSE(index.Insert(NameFor(numbers[0], shape), {1, 1}));
    for (const std::u16string& absent :
         {NameFor(999999, shape), std::u16string(), NameFor(numbers[0], shape) + u'!',
          NameFor(numbers[0], shape).substr(1), NameFor(numbers[0], shape).substr(0, 3)}) {
      EXPECT_EQ(index.Find(absent).has_value(), model.contains(absent));
    }

    for (const uint32_t n : numbers) {
      if (random() % 3 == 0) continue;
      const std::u16string name = NameFor(n, shape);
      const auto held = model.find(name);
      EXPECT_EQ(index.Erase(name), held->second);
      model.erase(held);
      EXPECT_FALSE(index.Erase(name));
    }
    ExpectSame(index, model);
    for (uint32_t i = 0; i < 3000; ++i) {
      const uint32_t n = random() % 9000;
      const std::u16string name = NameFor(n, shape);
      if (random() % 2) {
        EXPECT_EQ(index.Insert(name, {n, i}), model.emplace(name, Place{n, i}).second);
      } else {
        const auto held = model.find(name);
        EXPECT_EQ(index.Erase(name),
                  held == model.end() ? std::nullopt : std::optional(held->second));
        if (held != model.end()) model.erase(held);
      }
    }
    ExpectSame(index, model);

    while (!model.empty()) {
      EXPECT_TRUE(index.Erase(model.begin()->first));
      model.erase(model.begin());
    }
    ExpectSame(index, model);
    EXPECT_FALSE(index.After(std::nullopt));
    EXPECT_FALSE(index.After(u"file 1"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    , NameIndexOrders,
    testing::Values(Order{"Ascending", Ascending},
                    Order{"Descending",
                          [](uint32_t count) {
                            auto numbers = Ascending(count);
                            std::ranges::reverse(numbers);
                            return numbers;
                          }},
                    Order{"Shuffled",
                          [](uint32_t count) {
                            auto numbers = Ascending(count);
                            std::ranges::shuffle(numbers, std::mt19937(3));
                            return numbers;
                          }},
                    // As a listing of another folder brings them: in order of their text.
                    Order{"ByText",
                          [](uint32_t count) {
                            auto numbers = Ascending(count);
                            std::ranges::sort(numbers, [](uint32_t a, uint32_t b) {
                              return std::to_string(a) < std::to_string(b);
                            });
                            return numbers;
                          }}),
    [](const auto& info) { return info.param.name; });

// The even numbers' names below 3,000, in the index and in its model alike.
void FillEveryOther(int shape, NameIndex& index, Model& model) {
  for (uint32_t n = 0; n < 3000; n += 2) {
    const std::u16string name = NameFor(n, shape);
    index.Insert(name, {n, n});
    model.emplace(name, Place{n, n});
  }
}

// Listings that go on side by side, each a name after the one it was given, while names come and
// go between their steps and the names just listed are looked up: each step answers as the model.
TEST(NameIndex, ListingsSideBySideMeetEveryChange) {
  for (const int shape : {0, 1, 3, 4}) {
    SCOPED_TRACE(shape);
    std::mt19937 random(11);
    NameIndex index;
    Model model;
    FillEveryOther(shape, index, model);
    std::array<std::optional<std::u16string>, 3> at;
    for (uint32_t step = 0; step < 20000; ++step) {
      std::optional<std::u16string>& listing = at[random() % at.size()];
      const auto expected = listing ? model.upper_bound(*listing) : model.begin();
      const auto next = index.After(listing);
      ASSERT_EQ(next.has_value(), expected != model.end());
      if (next) {
        ASSERT_EQ(next->first, expected->first);
        ASSERT_EQ(next->second, expected->second);
        ASSERT_EQ(index.Find(next->first), expected->second);
        listing = next->first;
      } else {
        listing.reset();
      }
      if (random() % 4 != 0) continue;
      // A change near where some listing stands, often the very name that it stands on.
      const uint32_t n = random() % 3000;
      const std::u16string name = random() % 2 && listing ? *listing : NameFor(n, shape);
      if (model.erase(name)) {
        ASSERT_TRUE(index.Erase(name));
      } else {
        ASSERT_TRUE(index.Insert(name, {n, step}));
        model.emplace(name, Place{n, step});
      }
    }
    ExpectSame(index, model);
  }
}

// The same with listings that step by their cursors, which need no search while nothing changes:
// after any change each finds its next name by the one it stands on.
TEST(NameIndex, ListingsByCursorsMeetEveryChange) {
  for (const int shape : {0, 2, 4}) {
    SCOPED_TRACE(shape);
    std::mt19937 random(13);
    NameIndex index;
    Model model;
    FillEveryOther(shape, index, model);
    struct Listing {
      NameIndex::Cursor cursor;
      std::u16string name;
      bool started = false;
    };
    std::array<Listing, 3> at;
    for (uint32_t step = 0; step < 20000; ++step) {
      Listing& listing = at[random() % at.size()];
      const auto expected = listing.started ? model.upper_bound(listing.name) : model.begin();
      const std::u16string before = listing.name;
      const auto next = listing.started ? index.Next(listing.cursor, listing.name)
                                        : index.First(listing.cursor, listing.name);
      ASSERT_EQ(next.has_value(), expected != model.end());
      if (next) {
        ASSERT_EQ(listing.name, expected->first);
        ASSERT_EQ(*next, expected->second);
        ASSERT_TRUE(index.Holds(listing.cursor));
        listing.started = true;
      } else {
        ASSERT_EQ(listing.name, before);
        listing = {};
      }
      if (random() % 4 != 0) continue;
      const uint32_t n = random() % 3000;
      const std::u16string name =
          random() % 2 && listing.started ? listing.name : NameFor(n, shape);
      if (model.erase(name)) {
        ASSERT_TRUE(index.Erase(name));
      } else {
        ASSERT_TRUE(index.Insert(name, {n, step}));
        model.emplace(name, Place{n, step});
      }
      if (listing.started) {
        ASSERT_FALSE(index.Holds(listing.cursor));
      }
    }
    ExpectSame(index, model);
  }
}

// The index of a folder of many short names stays compact, however they came.
TEST(NameIndex, TakesTensOfBytesAName) {
  for (const bool shuffled : {false, true}) {
    std::vector<std::u16string> names;
    for (uint32_t n = 0; n < 200000; ++n) names.push_back(NameFor(n, 0));
    if (shuffled) {
      std::ranges::shuffle(names, std::mt19937(5));
    } else {
      std::ranges::sort(names);
    }
    NameIndex index;
    for (const std::u16string& name : names) index.Insert(name, {1, 2});
    // 8 bytes of place, a byte of length and a name of 11 or 12 bytes.
    EXPECT_LT(index.Capacity() / index.size(), shuffled ? 40u : 24u) << shuffled;
  }
}

}  // namespace
