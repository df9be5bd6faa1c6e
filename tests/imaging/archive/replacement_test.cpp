// A restored file takes the place of the old one in steps, each of which the target may fail: at
// every failure one whole copy keeps the file's name, or both copies stay under names that the
// user is told, and a file that was not restored is never reported as restored.
#include "imaging/archive/replacement.h"
#include "imaging/archive/fixture.h"

namespace Archive {
namespace {

using enum Decision;

// The steps by their operation, which copy they act on and how often that has been done: "move a
// 1" sets the old copy aside, "move copy 2" gives the new one its name, "delete aside 1" and
// "delete aside 2" remove the old one (the second after its attributes are cleared), "move a 2"
// gives the new copy its temporary name back and "move aside 1" the old one its own.
using Steps = std::set<std::string>;

struct Case {
  const char* what;
  Steps failing;  // Until the user is first asked.
  std::deque<Decision> answers;
  bool succeeds;
  uint32_t asked;                  // The code of the question's error; zero where none comes.
  const char* named;               // The content under the file's name, if any.
  std::vector<const char*> aside;  // The contents under temporary names.
};

constexpr uint32_t kNone = 0;
constexpr auto kExists = static_cast<uint32_t>(FileError::kAlreadyExists);
constexpr auto kRead = static_cast<uint32_t>(FileError::kRead);
constexpr auto kKeptAside = static_cast<uint32_t>(ErrorCode::kCopyKeptAside);
const Steps kOldStays = {"delete aside 1", "delete aside 2"};
const Steps kNeitherGoesBack = {"delete aside 1", "delete aside 2", "move aside 1", "move copy 3"};

const Case kCases[] = {
    {"the old copy stays, and the run skips the file",
     kOldStays,
     {kSkip},
     true,
     kExists,
     "old",
     {}},
    {"the old copy stays, and Retry replaces it", kOldStays, {kRetry}, true, kExists, "new", {}},
    {"the old copy stays, and the run is cancelled",
     kOldStays,
     {kAbort},
     false,
     kExists,
     "old",
     {}},
    {"the old copy's entry goes, although its delete fails",
     {"after delete aside 1"},
     {},
     true,
     kNone,
     "new",
     {}},
    {"the old copy stays, and the new one cannot go back",
     {"delete aside 1", "delete aside 2", "move a 2"},
     {},
     true,
     kNone,
     "new",
     {"old"}},
    {"the old copy is not set aside", {"move a 1"}, {kSkip}, true, kRead, "old", {}},
    {"the new copy cannot take the name", {"move copy 2"}, {kSkip}, true, kRead, "old", {}},
    {"the new copy cannot take the name, and the old one cannot go back",
     {"move copy 2", "move aside 1", "move copy 3"},
     {kSkip},
     true,
     kKeptAside,
     nullptr,
     {"new", "old"}},
    {"neither goes back, and the run skips the file",
     kNeitherGoesBack,
     {kSkip},
     true,
     kKeptAside,
     nullptr,
     {"new", "old"}},
    {"neither goes back, and the run is cancelled",
     kNeitherGoesBack,
     {kAbort},
     false,
     kKeptAside,
     nullptr,
     {"new", "old"}},
    {"neither goes back, and Retry replaces it",
     kNeitherGoesBack,
     {kRetry},
     true,
     kKeptAside,
     "new",
     {"old"}},
};

class ReplacementFaults : public ArchiveTest,
                          public testing::WithParamInterface<std::tuple<VolumeType, size_t>> {};

TEST_P(ReplacementFaults, LeaveOneWholeCopyUnderANameThatTheUserKnows) {
  const auto [type, index] = GetParam();
  const Case& test = kCases[index];
  SCOPED_TRACE(test.what);
  Mount(u'C', VolumeType::kFat16, {{"a", Text("new")}});
  ASSERT_TRUE(Succeeded(Backup({u"C:"})));
  Volume& target = Mount(u'D', type, {{"Drive(C)/a", Text("old")}});

  Callback callback(test.answers.empty() ? std::deque{kAbort} : test.answers);
  std::u16string copy;
  std::map<std::string, int> done;
  target.faults = [&](std::string_view operation, std::u16string_view path) {
    const std::u16string_view name = path.substr(path.find_last_of(u"/\\") + 1);
    if (!callback.asked.empty() || !name.starts_with(u'a')) return false;
    if (copy.empty() && name != u"a") copy = name;
    const char* role = name == u"a" ? "a" : name == copy ? "copy" : "aside";
    const std::string step = std::string(operation) + " " + role;
    return test.failing.contains(step + " " + std::to_string(++done[step]));
  };
  const ErrorRef error = Restore(0, u"D:\\", &callback);
  target.faults = nullptr;

  EXPECT_EQ(Succeeded(error), test.succeeds) << error;
  if (test.asked == kNone) {
    EXPECT_TRUE(callback.asked.empty()) << callback.last_error;
  } else {
    ASSERT_EQ(callback.asked.size(), 1u);
    EXPECT_TRUE(FailedWith(callback.last_error, test.asked));
  }
  EXPECT_TRUE(VolumeIsClean(target.image, type));
  std::optional<Bytes> named;
  std::vector<Bytes> aside;
  std::vector<std::string> aside_names;
  for (auto& [path, content] : ExtractTree(target.image, type)) {
    ASSERT_TRUE(path.starts_with("Drive(C)/")) << path;
    if (path == "Drive(C)/a") {
      named = content;
    } else {
      aside.push_back(content);
      aside_names.push_back(path.substr(path.find('/') + 1));
    }
  }
  EXPECT_EQ(named, test.named ? std::optional(Text(test.named)) : std::nullopt);
  std::vector<Bytes> expected;
  for (const char* content : test.aside) expected.push_back(Text(content));
  std::ranges::sort(aside);
  EXPECT_EQ(aside, expected);

  // Where the file has no copy under its name, the question names where both of them are.
  if (!named) {
    std::ostringstream told;
    told << callback.last_error;
    for (const std::string& name : aside_names) EXPECT_THAT(told.str(), testing::HasSubstr(name));
  }
}

INSTANTIATE_TEST_SUITE_P(, ReplacementFaults,
                         testing::Combine(testing::Values(VolumeType::kFat16, VolumeType::kExt2,
                                                          VolumeType::kExt3, VolumeType::kNtfs),
                                          testing::Range<size_t>(0, std::size(kCases))));

// A later run knows a copy by its name alone: the stem that it stands for, "~", four random
// characters and four that follow from them. A name of the same form that a user gave is not one.
TEST(TemporaryNames, AreKnownByTheirCheckAndNothingElseIs) {
  const std::u16string long_name(250, u'Я');
  for (const std::u16string_view name : {u"f05300.dat", u"a:b", u"x~", long_name.c_str()}) {
    const std::u16string copy = TemporaryName(name);
    EXPECT_EQ(copy.size(), TemporaryStem(name).size() + 8);
    EXPECT_EQ(StemOfTemporary(copy), TemporaryStem(name));
    EXPECT_NE(TemporaryName(name), copy);
    for (size_t at = copy.size() - 8; at < copy.size(); ++at) {
      std::u16string changed = copy;
      changed[at] = changed[at] == u'0' ? u'1' : u'0';
      EXPECT_EQ(StemOfTemporary(changed), std::nullopt);
    }
  }
  EXPECT_EQ(TemporaryStem(u"a:b"), u"a_b~");
  for (const std::u16string_view name :
       {u"f05300.dat~KOCTR6OP", u"notes.txt~", u"~ABCDEFGH", u"f.dat~abcdefgh", u"f.dat"}) {
    EXPECT_EQ(StemOfTemporary(name), std::nullopt);
  }
}

}  // namespace
}  // namespace Archive
