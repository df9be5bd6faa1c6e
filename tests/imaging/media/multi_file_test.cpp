#include "imaging/media/multi_file_appender.h"
#include "runtime/base/byte_reader.h"
#include "runtime/base/byte_writer.h"
#include "runtime/base/simple_disk.h"
#include "support/errors.h"
#include "support/file_tree.h"
#include "support/memory_directory.h"
#include "support/sweep_stride.h"
#include "texts/file_errors.h"
#include "texts/imaging_errors.h"

namespace backupmedia {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using Name = std::u16string_view;
using Question = std::function<ErrorRef(uint32_t volume, const ErrorRef& reason)>;

constexpr uint64_t kLimit = 2000;
constexpr uint64_t kShare = kLimit - sizeof(VolumeHeader);

std::unique_ptr<MultiFileArchiveCallBack> Asking(Question question) {
  struct Callback : MultiFileArchiveCallBack {
    ErrorRef RequestVolume(uint32_t volume, const ErrorRef& reason) override {
      return question(volume, reason);
    }
    Question question;
  };
  if (!question) return std::make_unique<DummyMultiFileArchiveCallBack>();
  auto callback = std::make_unique<Callback>();
  callback->question = std::move(question);
  return callback;
}

// The reason that a run gives when it leaves a whole new archive in the file `lying_in`.
Processor::String LeftBeside(TextId text, Name lying_in) {
  return Processor::String(text).findAndReplace(u"{0}", Processor::String(lying_in));
}

Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class MultiFile : public testing::Test {
 protected:
  static ErrorRef Finish(o_file& file, const Bytes& data) {
    if (stream_write_exact(file, data)) file.Flush();
    return file.last_error();
  }

  ErrorRef Create(Name name, const Bytes& data, uint64_t limit = kNoSizeLimit, Question ask = {}) {
    ErrorRef error;
    return Finish(*CreateMultiFileArchiveWriter(*root, name, Asking(ask), {false, limit}, error),
                  data);
  }

  ErrorRef Append(Name name, const Bytes& data, uint64_t limit = kNoSizeLimit) {
    ErrorRef error;
    const auto file =
        OpenMultiFileArchiveAppender(*root, name, nullptr, nullptr, {false, limit}, error);
    return file ? Finish(*file, data) : error;
  }

  std::unique_ptr<MultiFileArchiveReader> Open(Name name, Question ask = {}) {
    return MultiFileArchiveReader::Open(*root, name, Asking(ask), read_error);
  }

  Bytes Read(Name name, Question ask = {}) {
    const auto reader = Open(name, ask);
    if (!reader) return {};
    Bytes data(reader->GetSize());
    data.resize(reader->Read(data));
    read_error = reader->last_error();
    return data;
  }

  std::u16string Probe(std::u16string name) {
    uint32_t number = 0;
    return ProbeVolumeHeader(*root, name, number) ? u"" : name;
  }

  // Runs `write` over the files the medium holds now once for each change of the medium that it
  // makes when nothing fails, failing that change alone, then as a power cut would, with every
  // change after it, and hands `check` what the run answered, the cut and the change that failed.
  void FailEachChange(const std::function<ErrorRef()>& write,
                      const std::function<void(const ErrorRef&, bool, int)>& check) {
    const auto before = medium.files;
    int changes = 0;
    medium.fails = [&] { return ++changes < 0; };
    std::ignore = write();
    for (const bool power_cut : {false, true}) {
      for (int failing = 1; failing <= changes; ++failing) {
        medium.files = before;
        int step = 0;
        medium.fails = [&] { return ++step == failing || (power_cut && step > failing); };
        const ErrorRef error = write();
        medium.fails = nullptr;
        check(error, power_cut, failing);
      }
    }
  }

  // Writes a new archive of one volume, then one of two, over what the medium holds now, each
  // under FailEachChange, and hands `check` the new archive's bytes beside the rest.
  void ReplaceFailingEachChange(
      const std::function<void(const Bytes&, const ErrorRef&, bool, int)>& check) {
    const auto before = medium.files;
    const Bytes split = RandomContent(3000, 6);
    for (const auto& [data, limit] : {std::pair(small, kNoSizeLimit), std::pair(split, kLimit)}) {
      medium.files = before;
      FailEachChange([&] { return Create(u"a.vaz", data, limit); },
                     [&](const ErrorRef& error, bool power_cut, int failing) {
                       check(data, error, power_cut, failing);
                     });
    }
    medium.files = before;
  }

  // Each volume goes on a medium of its own, which is put in when asked for.
  Question ChangeMedia() {
    return [this](uint32_t volume, const ErrorRef&) {
      discs[inserted].files = std::move(medium.files);
      medium.files = std::move(discs[inserted = volume].files);
      return NoError;
    };
  }

  Medium medium;
  std::map<uint32_t, Medium> discs;
  uint32_t inserted = 1;
  std::unique_ptr<rio_dir> root = OpenDirectory(medium);
  ErrorRef read_error;
  const Bytes small = RandomContent(500, 1);
  const Bytes large = RandomContent(5000, 2);
};

TEST(ArchiveName, PutsTheNumberBeforeTheExtension) {
  EXPECT_EQ(ArchiveNameGenerator(u"a.b.vaz").GetName(UINT32_MAX), u"a.b4294967295.vaz");
  EXPECT_EQ(ArchiveNameGenerator(u"dir.d/backup").GetName(1), u"dir.d/backup1");
  EXPECT_EQ(ArchiveNameGenerator(u".vaz").GetName(1), u"1.vaz");
  EXPECT_FALSE(ArchiveNameGenerator(u"3.vaz").MatchSuffix(3));
  ArchiveNameGenerator names(u"arc3.vaz");
  EXPECT_FALSE(names.MatchSuffix(13));
  EXPECT_TRUE(names.MatchSuffix(3));
  EXPECT_EQ(names.GetName(5), u"arc5.vaz");
}

TEST_F(MultiFile, OneVolumeHasThePlainNameHoweverLargeItIs) {
  for (const Bytes& data : {Bytes(), small, RandomContent(5 * kMiB, 3)}) {
    ASSERT_TRUE(Succeeded(Create(u"a.vaz", data)));
    ASSERT_THAT(medium.Names(), ElementsAre(u"a.vaz"));
    ByteWriter expected;
    expected.Write<le32>(0x44686EB4);
    expected.Write(LoadRecord<le32>(medium.files[u"a.vaz"], 4));
    expected.Write<le32>(1);
    expected.WriteBytes(data);
    expected.Write<le64>(data.size());
    expected.Write<le32>(0x179631B4);
    EXPECT_TRUE(medium.files[u"a.vaz"] == expected.Take());
  }
}

TEST_F(MultiFile, TheTrailerMayMeetTheSizeLimitAnywhere) {
  for (size_t size = 2 * kShare - 24; size <= 2 * kShare + 2; ++size) {
    const Bytes data = RandomContent(size, size);
    int questions = 0;
    const auto count = [&](uint32_t, const ErrorRef& reason) { return ++questions, reason; };
    ASSERT_TRUE(Succeeded(Create(u"a.vaz", data, kLimit, count)));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(medium.files.size(), size + VolumeTrailerSize(2) <= 2 * kShare ? 2 : 3);
    EXPECT_EQ(medium.files.at(u"a1.vaz").size(), kLimit);
    for (const Name name : {u"a.vaz", u"a1.vaz", u"a2.vaz"})
      EXPECT_TRUE(Read(name) == data) << size;
  }
}

TEST_F(MultiFile, GoesOnWithTheNextMediumAndAsksForItWhenReading) {
  const Bytes data = RandomContent(6 * kMiB, 4);
  const Question change = ChangeMedia();
  medium.capacity = 3 * kMiB;
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", data, kNoSizeLimit, change)));
  EXPECT_EQ(discs[1].files.at(u"a1.vaz").size(), 2560 * kKiB);
  EXPECT_TRUE(Read(u"a3.vaz", change) == data);

  std::ignore = change(2, {});
  EXPECT_EQ(Open(u"a2.vaz"), nullptr);
  EXPECT_TRUE(FailedWith(read_error, FileError::kNotLastVolume));
}

// Written as a backup writes its chunks: pieces of any size, most of them past the window's first
// fill, which go to the volume without waiting in the window, and a stretch of small ones, which
// fill the window up again.
TEST_F(MultiFile, PiecesFillEachMediumAndAFailedWriteLeavesNoArchive) {
  const Bytes data = RandomContent(12 * kMiB, 7);
  const auto create = [&](Question ask) {
    ErrorRef error;
    const auto file =
        CreateMultiFileArchiveWriter(*root, u"a.vaz", Asking(ask), {false, kNoSizeLimit}, error);
    for (size_t at = 0, piece = 0; at < data.size() && file->ok(); at += piece) {
      piece = std::min<size_t>(at >= 5 * kMiB && at < 9 * kMiB ? 999 : 200'001, data.size() - at);
      stream_write_exact(*file, ConstByteSpan(data).subspan(at, piece));
    }
    if (file->ok()) file->Flush();
    return file->last_error();
  };

  const Question change = ChangeMedia();
  medium.capacity = 6 * kMiB;
  ASSERT_TRUE(Succeeded(create(change)));
  EXPECT_EQ(discs[1].files.at(u"a1.vaz").size(), 5632 * kKiB);
  EXPECT_TRUE(Read(u"a3.vaz", change) == data);

  // Pieces too small to pass the window by leave it a few bytes of room; a large one still fits.
  medium = {};
  ErrorRef error;
  auto file =
      CreateMultiFileArchiveWriter(*root, u"b.vaz", Asking({}), {false, kNoSizeLimit}, error);
  const ConstByteSpan bytes(data);
  stream_write_exact(*file, bytes.first(4 * kMiB + 1));
  for (size_t at = 4 * kMiB + 1; at < 8 * kMiB - 5; at += 60'000) {
    stream_write_exact(*file, bytes.subspan(at, std::min<size_t>(60'000, 8 * kMiB - 5 - at)));
  }
  stream_write_exact(*file, bytes.subspan(8 * kMiB - 5));
  file->Flush();
  ASSERT_TRUE(Succeeded(file->last_error()));
  file.reset();
  EXPECT_TRUE(Read(u"b.vaz") == data);

  medium = {};
  for (int failing = 1, step = 1; failing <= step; ++failing) {
    step = 0;
    medium.fails = [&] { return ++step == failing; };
    const ErrorRef error = create({});
    medium.fails = nullptr;
    if (error) {
      EXPECT_THAT(medium.files, IsEmpty()) << failing;
    } else {
      EXPECT_TRUE(Read(u"a.vaz") == data) << failing;
    }
    medium.files.clear();
  }
}

TEST_F(MultiFile, AFullMediumEndsTheJobAndKeepsOnlyWhatWasThere) {
  medium.capacity = kMiB;
  for (const size_t size : {kMiB, 5 * kMiB}) {
    EXPECT_TRUE(FailedWith(Create(u"a.vaz", Bytes(size)), FileError::kDiskFull));
    EXPECT_THAT(medium.files, IsEmpty());
  }
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  const auto before = medium.files;
  EXPECT_TRUE(FailedWith(Append(u"a.vaz", Bytes(kMiB)), FileError::kDiskFull));
  EXPECT_TRUE(medium.files == before);
}

TEST_F(MultiFile, AnAppendThatFailsOrIsCutLeavesTheOldStateOrTheNew) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  const auto before = medium.files;
  FailEachChange([&] { return Append(u"a.vaz", large, kLimit); },
                 [&](const ErrorRef& error, bool power_cut, int failing) {
                   const Bytes state = Read(u"a.vaz");
                   const bool complete = state == Joined(small, large);
                   EXPECT_TRUE(complete || (error && state == small)) << failing;
                   EXPECT_TRUE(power_cut || !error || medium.files == before) << failing;
                   // Whatever was left behind does not stand in the way.
                   EXPECT_TRUE(Succeeded(Append(u"a.vaz", small))) << failing;
                   EXPECT_TRUE(Read(u"a.vaz") == Joined(state, small)) << failing;
                   EXPECT_TRUE(medium.files[u"a.vaz"] == before.at(u"a.vaz"));
                 });
}

TEST_F(MultiFile, LeavesTheFilesOfOtherArchivesAlone) {
  ASSERT_TRUE(Succeeded(Create(u"a1.vaz", small)));
  ASSERT_TRUE(Succeeded(Create(u"a2.vaz", large)));
  EXPECT_EQ(Probe(u"a1.vaz"), u"a.vaz");

  EXPECT_TRUE(FailedWith(Create(u"a.vaz", large, kLimit), FileError::kCreate));
  const Bytes data = RandomContent(5 * kMiB, 5);
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", data)));
  EXPECT_TRUE(FailedWith(Append(u"a.vaz", small), FileError::kCreate));

  EXPECT_EQ(Probe(u"a1.vaz"), u"a1.vaz");
  EXPECT_TRUE(Read(u"a.vaz") == data);
  EXPECT_EQ(Read(u"a1.vaz"), small);
  EXPECT_EQ(Read(u"a2.vaz"), large);
}

TEST_F(MultiFile, ANewArchiveReplacesEveryVolumeOfItsNamesake) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit)));
  ASSERT_TRUE(Succeeded(Append(u"a1.vaz", small)));
  EXPECT_EQ(Probe(u"a1.vaz"), u"a1.vaz");
  EXPECT_EQ(Probe(u"a4.vaz"), u"a.vaz");
  EXPECT_TRUE(FailedWith(Create(u"a2.vaz", small), FileError::kCreate));

  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  EXPECT_THAT(medium.Names(), ElementsAre(u"a.vaz"));

  ASSERT_TRUE(Succeeded(Create(u"a1.vaz", small)));
  ASSERT_TRUE(Succeeded(Append(u"a1.vaz", large)));
  ASSERT_TRUE(Succeeded(Create(u"a1.vaz", small)));
  EXPECT_THAT(medium.Names(), ElementsAre(u"a.vaz", u"a1.vaz"));
}

// Until the new archive is whole, the one that had the name stays as it was, so that whatever ends
// the run there is a whole archive under the name: the old one, or the new one, under its name or,
// when the run was cut while it took the name over, beside it or, between the renames of its
// volumes, under both kinds of name, where readers find it and the next run lets it take the name.
TEST_F(MultiFile, ANewArchiveTakesTheNameOnlyOnceItIsWhole) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit)));
  const auto before = medium.files;
  ReplaceFailingEachChange(
      [&](const Bytes& data, const ErrorRef& error, bool power_cut, int failing) {
        const Bytes state = Read(u"a.vaz");
        if (state == large) {
          EXPECT_TRUE(error && (power_cut || medium.files == before)) << failing;
        } else {
          ASSERT_TRUE(state == data) << failing;
        }
        const std::vector<std::u16string> names = medium.Names();
        const auto beside = [](Name name) { return name.ends_with(u".partial"); };
        if (std::ranges::any_of(names, beside) && state == data) {
          // The run fails, and says where the whole new archive lies: only a failed rename
          // leaves it with no old file beside it, a failed removal what is left of the old one.
          if (!power_cut) {
            const TextId said = std::ranges::all_of(names, beside)
                                    ? texts::kErrorNewArchiveLeftBesideName
                                    : texts::kErrorNewArchiveLeftBesideRemoval;
            const Name lying_in = *std::ranges::find_if(names, beside);
            EXPECT_EQ(error.GetText(), LeftBeside(said, lying_in)) << failing;
            EXPECT_TRUE(error.Cause()) << failing;
          }
          EXPECT_TRUE(power_cut || Read(u"a.vaz.partial") == data) << failing;
          medium.capacity = kMiB;
          EXPECT_TRUE(FailedWith(Create(u"a.vaz", RandomContent(kMiB, 7)), FileError::kDiskFull));
          medium.capacity = Medium().capacity;
          EXPECT_TRUE(Read(u"a.vaz") == data) << failing;
          EXPECT_FALSE(std::ranges::any_of(medium.Names(), beside)) << failing;
        }
        ASSERT_TRUE(Succeeded(Create(u"a.vaz", small))) << failing;
        EXPECT_THAT(medium.Names(), ElementsAre(u"a.vaz")) << failing;
      });
  // A set of several volumes over one of another number.
  const Bytes split = RandomContent(3000, 6);
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", split, kLimit)));
  EXPECT_THAT(medium.Names(), ElementsAre(u"a1.vaz", u"a2.vaz"));
  EXPECT_TRUE(Read(u"a.vaz") == split);
}

// A stop asked at any question before the new archive takes its place, fresh or over a namesake,
// of one volume or of two, takes back all that the run wrote; once the writer has said that the
// archive takes its place, it is asked no more and the new archive stands.
TEST_F(MultiFile, AStopBeforeTheArchiveTakesItsPlaceLeavesTheMediumAsItWas) {
  struct Asked {
    int stop_at = 0;
    int questions = 0;
    int committed = 0;
  };
  // The writer owns its callback, and the counts outlive it.
  struct Stopping : MultiFileArchiveCallBack {
    explicit Stopping(Asked& counts) : asked(counts) {}
    ErrorRef RequestVolume(uint32_t /*volume*/, const ErrorRef& reason) override { return reason; }
    bool StopsBeforeCommit() override {
      EXPECT_EQ(asked.committed, 0);
      return ++asked.questions == asked.stop_at;
    }
    void OnCommitted() override { ++asked.committed; }
    Asked& asked;
  };
  const Bytes split = RandomContent(3000, 6);
  for (const bool over_namesake : {false, true}) {
    medium.files.clear();
    if (over_namesake) {
      ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit)));
    }
    const auto before = medium.files;
    for (const auto& [data, limit] : {std::pair(small, kNoSizeLimit), std::pair(split, kLimit)}) {
      bool stood = false;
      for (int stop_at = 1; !stood && stop_at <= 16; ++stop_at) {
        SCOPED_TRACE(testing::Message() << "namesake " << over_namesake << ", " << data.size()
                                        << " bytes, stop at question " << stop_at);
        medium.files = before;
        Asked asked{.stop_at = stop_at};
        ErrorRef error;
        {
          const auto writer = CreateMultiFileArchiveWriter(
              *root, u"a.vaz", std::make_unique<Stopping>(asked), {false, limit}, error);
          ASSERT_TRUE(writer);
          error = Finish(*writer, data);
        }
        if (asked.committed == 0) {
          EXPECT_TRUE(FailedWith(error, FileError::kCancelled));
          EXPECT_TRUE(medium.files == before);
          continue;
        }
        EXPECT_TRUE(Succeeded(error));
        EXPECT_EQ(asked.committed, 1);
        EXPECT_TRUE(Read(u"a.vaz") == data);
        // Every question came before the commit, and the last one let it go.
        EXPECT_GE(asked.questions, 2);
        EXPECT_LT(asked.questions, stop_at);
        stood = true;
      }
      EXPECT_TRUE(stood);
    }
  }
}

// An archive of several states reads as an earlier one without its later volumes. Removing it
// once the new archive is whole must not leave that earlier state to be read under the name while
// the new archive lies beside it.
TEST_F(MultiFile, ARemovalCutShortLeavesNoEarlierStateOfTheOldArchive) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  ASSERT_TRUE(Succeeded(Append(u"a.vaz", large, kLimit)));
  const Bytes old = Joined(small, large);
  ASSERT_TRUE(Read(u"a.vaz") == old);
  ReplaceFailingEachChange(
      [&](const Bytes& data, const ErrorRef& error, bool power_cut, int failing) {
        const Bytes state = Read(u"a.vaz");
        EXPECT_TRUE(state == old || state == data)
            << failing << (power_cut ? " cut" : " failed") << " read " << state.size();
        EXPECT_TRUE(state == data || error) << failing;
        // A point added meanwhile joins the archive that the name reads as, or is
        // refused where a volume of the old one holds the name that it needs; a new
        // archive with no room beside it keeps that.
        const auto kept = medium.files;
        const Bytes appended = Succeeded(Append(u"a.vaz", large)) ? Joined(state, large) : state;
        EXPECT_TRUE(Read(u"a.vaz") == appended) << failing;
        medium.capacity = kMiB;
        EXPECT_TRUE(FailedWith(Create(u"a.vaz", RandomContent(kMiB, 7)), FileError::kDiskFull));
        medium.capacity = Medium().capacity;
        EXPECT_TRUE(Read(u"a.vaz") == appended) << failing;
        medium.files = kept;
        ASSERT_TRUE(Succeeded(Create(u"a.vaz", small))) << failing;
        EXPECT_THAT(medium.Names(), ElementsAre(u"a.vaz")) << failing;
      });
}

// A delete may fail after the file system has dropped the entry, when the write of its allocation
// table fails, say: the old archive has lost a file all the same, so the new one must stay, and
// the name reads as it. The run still fails, and the next one lets the new archive take the name.
TEST_F(MultiFile, ADeleteThatFailsAfterTheEntryIsGoneKeepsTheNewArchive) {
  const std::function<void()> old_archives[] = {
      [&] { ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit))); },
      [&] {
        ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
        ASSERT_TRUE(Succeeded(Append(u"a.vaz", large, kLimit)));
      },
  };
  // Neither reads as a state of an old archive.
  const Bytes whole = RandomContent(500, 9);
  const Bytes split = RandomContent(3000, 6);
  for (const auto& make_old : old_archives) {
    medium = {};
    make_old();
    const auto before = medium.files;
    for (const auto& [data, limit] : {std::pair(whole, kNoSizeLimit), std::pair(split, kLimit)}) {
      // Each file of the old archive in turn.
      for (size_t failing = 1; failing <= before.size(); ++failing) {
        const std::string what = std::to_string(before.size()) + " old files, delete " +
                                 std::to_string(failing) + ", new volumes of " +
                                 std::to_string(limit);
        medium.files = before;
        size_t deletes = 0;
        medium.fails_once_deleted = [&](Name) { return ++deletes == failing; };
        const ErrorRef error = Create(u"a.vaz", data, limit);
        medium.fails_once_deleted = nullptr;
        EXPECT_TRUE(error.Is(FileError::kWrite)) << what;
        EXPECT_EQ(error.GetText(),
                  LeftBeside(texts::kErrorNewArchiveLeftBesideRemoval,
                             limit == kNoSizeLimit ? u"a.vaz.partial" : u"a.vaz1.partial"))
            << what;
        EXPECT_TRUE(Read(u"a.vaz") == data) << what;
        ASSERT_TRUE(Succeeded(Create(u"a.vaz", small))) << what;
        EXPECT_THAT(medium.Names(), ElementsAre(u"a.vaz")) << what;
        EXPECT_TRUE(Read(u"a.vaz") == small) << what;
      }
    }
  }
}

// A cut while the volumes that had taken the name went back to their own names leaves the first
// beside the name and later ones under it. The next run puts them together before it clears what
// lies beside the name, and the set takes the name.
TEST_F(MultiFile, AVolumeThatWentBackToItsOwnNameTakesTheOthersWithIt) {
  const Bytes data = RandomContent(3000, 6);
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", data, kLimit)));
  ASSERT_THAT(medium.Names(), ElementsAre(u"a1.vaz", u"a2.vaz"));
  medium.files[u"a.vaz1.partial"] = std::move(medium.files[u"a1.vaz"]);
  medium.files.erase(u"a1.vaz");
  medium.capacity = kMiB;
  EXPECT_TRUE(FailedWith(Create(u"a.vaz", RandomContent(kMiB, 7)), FileError::kDiskFull));
  EXPECT_THAT(medium.Names(), ElementsAre(u"a1.vaz", u"a2.vaz"));
  EXPECT_TRUE(Read(u"a.vaz") == data);
}

// A medium that would take the new archive in the room of the old one, but not beside it.
TEST_F(MultiFile, ANewArchiveThatDoesNotFitBesideItsNamesakeFailsAndKeepsIt) {
  const Bytes old = RandomContent(2 * kMiB, 8);
  for (const uint64_t limit : {kNoSizeLimit, uint64_t{kMiB}}) {
    medium = {};
    medium.capacity = 3 * kMiB + 512 * kKiB;
    ASSERT_TRUE(Succeeded(Create(u"a.vaz", old, limit)));
    const auto before = medium.files;
    int asked = 0;
    const ErrorRef error =
        Create(u"a.vaz", RandomContent(2 * kMiB, 9), limit, [&](uint32_t, const ErrorRef& reason) {
          asked += reason ? 1 : 0;
          return reason;
        });
    EXPECT_TRUE(FailedWith(error, FileError::kDiskFull)) << limit;
    EXPECT_EQ(error.GetText(), Processor::String(texts::kErrorNoRoomBesideOldArchive)) << limit;
    EXPECT_LE(asked, 1) << limit;
    EXPECT_TRUE(medium.files == before) << limit;
    EXPECT_TRUE(Read(u"a.vaz") == old) << limit;
  }
}

TEST_F(MultiFile, AnAppendDoesNotFillAGapBelowALaterState) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  ASSERT_TRUE(Succeeded(Append(u"a.vaz", large, kLimit)));
  medium.files.erase(u"a2.vaz");
  EXPECT_TRUE(FailedWith(Append(u"a.vaz", small), FileError::kCreate));
  EXPECT_TRUE(Open(u"a.vaz")->LostLaterState());
  // Nor one below a volume whose end cannot be read, which may be finished.
  medium.unreadable = [](Name name, uint64_t position) {
    return name == u"a4.vaz" && position >= sizeof(VolumeHeader);
  };
  EXPECT_TRUE(Open(u"a.vaz")->LostLaterState());
  const ErrorRef refusal = Append(u"a.vaz", small);
  EXPECT_TRUE(FailedWith(refusal, FileError::kCreate));
  EXPECT_TRUE(FailedWith(refusal.Cause(), FileError::kRead));
  EXPECT_THAT(medium.Names(), ElementsAre(u"a.vaz", u"a3.vaz", u"a4.vaz"));
}

// An append's volumes take their own names only once the set is finished again, so a volume of
// the set past its end under its own name is one whose end was cut off or deleted: the reader
// names it, and no append writes over it.
TEST_F(MultiFile, AnAppendRefusesASetWhoseEndIsCutOff) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  ASSERT_TRUE(Succeeded(Append(u"a.vaz", large, kLimit)));
  ASSERT_THAT(medium.Names(), ElementsAre(u"a.vaz", u"a2.vaz", u"a3.vaz", u"a4.vaz"));
  const Processor::String cut_off = Processor::String(texts::kArchiveEndCutOff)
                                        .findAndReplace(u"{0}", u"a3.vaz")
                                        .findAndReplace(u"{1}", u"a4.vaz");
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted);
    auto files = medium.files;
    if (deleted) {
      files.erase(u"a4.vaz");
    } else {
      files[u"a3.vaz"].resize(files[u"a3.vaz"].size() - 1);
      files.erase(u"a4.vaz");
    }
    medium.files = files;
    EXPECT_EQ(Read(u"a.vaz"), small);
    EXPECT_EQ(Open(u"a.vaz")->LostLaterState().GetText(), cut_off);
    const ErrorRef refusal = Append(u"a.vaz", small);
    EXPECT_TRUE(FailedWith(refusal, FileError::kDamaged));
    EXPECT_EQ(refusal.GetText(), cut_off);
    EXPECT_TRUE(medium.files == files);
  }
}

// A volume missing in the middle leaves the set reading as its earlier state, until a reader that
// can do without the volume takes the later one: a read there names the volume that it needs,
// and nothing is lost before or past it. A later volume whose end cannot be read is no state.
TEST_F(MultiFile, TheStatePastAGapIsTakenOnlyWhenAsked) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  ASSERT_TRUE(Succeeded(Append(u"a.vaz", large, kLimit)));
  ASSERT_THAT(medium.Names(), ElementsAre(u"a.vaz", u"a2.vaz", u"a3.vaz", u"a4.vaz"));
  medium.files.erase(u"a2.vaz");
  const auto reader = Open(u"a.vaz");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->GetSize(), small.size());
  ASSERT_TRUE(reader->TakeLaterState());
  EXPECT_FALSE(reader->TakeLaterState());
  EXPECT_EQ(reader->GetSize(), small.size() + large.size());
  EXPECT_FALSE(reader->LostLaterState());
  EXPECT_EQ(reader->VolumeProblem(2).GetText(),
            Processor::String(texts::kArchiveVolumeMissing).findAndReplace(u"{0}", u"a2.vaz"));
  EXPECT_FALSE(reader->VolumeProblem(3));
  Bytes head(small.size());
  EXPECT_EQ(reader->Read(head), head.size());
  EXPECT_EQ(head, small);
  Bytes tail(large.size() - kShare);
  reader->SeekSet(small.size() + kShare);
  EXPECT_EQ(reader->Read(tail), tail.size());
  EXPECT_TRUE(std::ranges::equal(tail, std::span(large).last(tail.size())));
  Bytes gap(10);
  reader->SeekSet(small.size() + 10);
  reader->Read(gap);
  EXPECT_TRUE(FailedWith(reader->last_error(), FileError::kNotFound));

  medium.unreadable = [](Name name, uint64_t position) {
    return name == u"a4.vaz" && position >= sizeof(VolumeHeader);
  };
  const auto unread = Open(u"a.vaz");
  ASSERT_TRUE(unread);
  EXPECT_FALSE(unread->TakeLaterState());
  EXPECT_EQ(unread->GetSize(), small.size());
}

// The newest state does not read an earlier volume, but a state added to a set that cannot be read
// back would be one more that nothing restores. One that is not at hand may be on another medium.
TEST_F(MultiFile, AnAppendRefusesASetWithAnEarlierVolumeCutShort) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit)));
  const auto sound = medium.files;
  // By its plain name, and by its last volume, which opens no other.
  for (const Name picked : {u"a.vaz", u"a3.vaz"}) {
    SCOPED_TRACE(picked.size());
    medium.files = sound;
    medium.files[u"a2.vaz"].resize(kLimit / 2);
    const auto cut = medium.files;
    const ErrorRef refusal = Append(picked, small);
    EXPECT_TRUE(FailedWith(refusal, FileError::kDamaged));
    EXPECT_EQ(refusal.GetText(), Processor::String(texts::kArchiveVolumeCut)
                                     .findAndReplace(u"{0}", Processor::String(u"a2.vaz")));
    EXPECT_TRUE(medium.files == cut);
  }
  medium.files = sound;
  medium.files.erase(u"a2.vaz");
  ASSERT_TRUE(Succeeded(Append(u"a3.vaz", small)));
  medium.files[u"a2.vaz"] = sound.at(u"a2.vaz");
  EXPECT_TRUE(Read(u"a.vaz") == Joined(large, small));
}

// With someone to ask, an earlier volume on another medium is asked for and checked, and then the
// medium with the last one, after which the append goes on; with nobody to answer, it changes
// nothing.
TEST_F(MultiFile, AnAppendAsksForTheEarlierVolumesOnOtherMedia) {
  const Bytes data = RandomContent(6 * kMiB, 4);
  const Question change = ChangeMedia();
  medium.capacity = 3 * kMiB;
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", data, kNoSizeLimit, change)));
  ASSERT_EQ(inserted, 3u);
  const auto append = [&](Question ask) {
    ErrorRef error;
    const auto file = OpenMultiFileArchiveAppender(*root, u"a3.vaz", Asking(ask), Asking(change),
                                                   {false, kNoSizeLimit}, error);
    return file ? Finish(*file, small) : error;
  };

  const auto last_medium = medium.files;
  const ErrorRef refusal = append([](uint32_t, const ErrorRef& reason) { return reason; });
  EXPECT_TRUE(FailedWith(refusal, FileError::kNotFound));
  // A first volume may have either name.
  EXPECT_EQ(refusal.GetText(), Processor::String(texts::kArchiveFirstVolumeMissing)
                                   .findAndReplace(u"{0}", u"a.vaz")
                                   .findAndReplace(u"{1}", u"a1.vaz"));
  EXPECT_TRUE(medium.files == last_medium);

  std::vector<uint32_t> asked;
  ASSERT_TRUE(Succeeded(append([&](uint32_t volume, const ErrorRef& reason) {
    asked.push_back(volume);
    return change(volume, reason);
  })));
  EXPECT_THAT(asked, ElementsAre(1, 2, 3));
  // The new volume went on a medium of its own.
  EXPECT_THAT(medium.Names(), ElementsAre(u"a4.vaz"));
  EXPECT_TRUE(Read(u"a4.vaz", change) == Joined(data, small));
}

// The volume that finishes the newest state, but cannot be read from its start or only at its end:
// the set does not read as the state before it, and an append does not take that volume's place.
TEST_F(MultiFile, AVolumeThatCannotBeReadIsNoEarlierState) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", small)));
  ASSERT_TRUE(Succeeded(Append(u"a.vaz", large, kLimit)));
  ASSERT_TRUE(Succeeded(Append(u"a.vaz", small)));
  ASSERT_THAT(medium.Names(), ElementsAre(u"a.vaz", u"a2.vaz", u"a3.vaz", u"a4.vaz", u"a5.vaz"));
  const auto sound = medium.files;
  for (const uint64_t unreadable_from : {uint64_t{0}, uint64_t{sizeof(VolumeHeader)}}) {
    medium.unreadable = [&](Name name, uint64_t position) {
      return name == u"a5.vaz" && position >= unreadable_from;
    };
    EXPECT_THAT(Read(u"a.vaz"), IsEmpty()) << unreadable_from;
    EXPECT_TRUE(FailedWith(read_error, FileError::kRead)) << unreadable_from;
    EXPECT_TRUE(FailedWith(Append(u"a.vaz", large), FileError::kRead)) << unreadable_from;
    EXPECT_TRUE(medium.files == sound) << unreadable_from;
    medium.unreadable = nullptr;
  }
  EXPECT_TRUE(Read(u"a.vaz") == Joined(Joined(small, large), small));
}

TEST_F(MultiFile, ADamagedOrMissingVolumeIsAnError) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit)));
  ASSERT_TRUE(Succeeded(Create(u"b.vaz", large, kLimit)));
  const auto sound = medium.files;
  const std::pair<std::function<void()>, FileError> cases[] = {
      {[&] { medium.files.erase(u"a2.vaz"); }, FileError::kNotFound},
      // Under the name that a new set has beside its namesake lies one of another set.
      {[&] {
         medium.files.erase(u"a2.vaz");
         medium.files[u"a.vaz2.partial"] = medium.files.at(u"b2.vaz");
       },
       FileError::kNotFound},
      {[&] { medium.files[u"a2.vaz"].pop_back(); }, FileError::kDamaged},
      {[&] { medium.files[u"a2.vaz"][4] ^= 1; }, FileError::kDamaged},
      {[&] { medium.files[u"a2.vaz"] = medium.files[u"a1.vaz"]; }, FileError::kDamaged},
      {[&] { medium.files[u"a3.vaz"].end()[-11] += 1; }, FileError::kDamaged},
      {[&] { medium.files[u"a3.vaz"].end()[-13] = 0xFF; }, FileError::kDamaged},
      {[&] { medium.files[u"a3.vaz"].pop_back(); }, FileError::kNotLastVolume},
  };
  for (const auto& [damage, expected] : cases) {
    medium.files = sound;
    damage();
    const Bytes read = Read(u"a3.vaz");
    EXPECT_TRUE(FailedWith(read_error, expected));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), large.begin()));
  }
}

// A read that may ask nothing, as one that only measures, fails where its volume is not at hand,
// unasked, and keeps the volume that is open; a later read asks for the volume as before.
TEST_F(MultiFile, AReadThatMayAskNothingFailsWhereItsVolumeIsNotAtHand) {
  const Bytes data = RandomContent(6 * kMiB, 4);
  const Question change = ChangeMedia();
  medium.capacity = 3 * kMiB;
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", data, kNoSizeLimit, change)));
  std::vector<uint32_t> asked;
  const auto reader = Open(u"a3.vaz", [&](uint32_t volume, const ErrorRef& reason) {
    asked.push_back(volume);
    return change(volume, reason);
  });
  ASSERT_NE(reader, nullptr);
  asked.clear();
  const uint32_t at_hand = inserted;
  const uint64_t end = reader->GetSize();
  Bytes read(4096);
  {
    const Fdisk::UnaskedReads unasked;
    reader->SeekSet(at_hand == 1 ? end - read.size() : 0);
    EXPECT_LT(reader->Read(read), read.size());
    EXPECT_TRUE(reader->failed_with(FileError::kNotFound));
  }
  EXPECT_THAT(asked, IsEmpty());
  EXPECT_EQ(inserted, at_hand);
  reader->ClearError();
  reader->SeekSet(0);
  Bytes whole(end);
  EXPECT_EQ(reader->Read(whole), end);
  EXPECT_TRUE(whole == data);
  EXPECT_THAT(asked, testing::Not(IsEmpty()));
}

TEST_F(MultiFile, TellsWhichVolumesAreOpen) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit)));
  const auto reader = Open(u"a3.vaz");
  const auto open_range = [&](uint64_t position) {
    OpenRangeRequest request;
    reader->SeekSet(position);
    reader->QueryExtension(request);
    return std::pair(request.start, request.start + request.length);
  };
  EXPECT_EQ(open_range(4999), std::pair(2 * kShare, large.size()));
  PreloadRequest preload;
  preload.start = kShare;
  preload.length = 1;
  reader->QueryExtension(preload);
  EXPECT_EQ(open_range(4999), std::pair(kShare, large.size()));
  open_range(5000);
  EXPECT_TRUE(reader->failed_with(FileError::kEndOfFile));
}

TEST_F(MultiFile, ReadsFormatBButDoesNotContinueIt) {
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", large, kLimit)));
  root->MoveDirectory(u"a3.vaz", u"a.vaz");
  for (auto& [name, bytes] : medium.files) StoreRecord<le32>(bytes, 0, 0x8F5C36C6);
  EXPECT_EQ(Read(u"a.vaz"), large);
  EXPECT_EQ(Read(u"a2.vaz"), large);
  EXPECT_TRUE(FailedWith(Append(u"a.vaz", small), FileError::kNotSupported));
}

TEST_F(MultiFile, AnUncachedWriterGetsWholeUnits) {
  struct Uncached : UncachedWriter {
    std::unique_ptr<o_file> CreateFile(Name name) override { return root->CreateFile(name, false); }
    uint32_t GetUnit() const override { return 512; }
    rio_dir* root;
  };
  medium.answers = [&](FileRequest& request) {
    auto writer = std::make_unique<Uncached>();
    writer->root = root.get();
    auto* uncached = request.As<UncachedWriterRequest>();
    if (uncached) uncached->writer = std::move(writer);
    return uncached != nullptr;
  };
  const Bytes data = RandomContent(5 * kMiB + 1, 6);
  ASSERT_TRUE(Succeeded(Create(u"a.vaz", data, 2'000'000)));
  for (const auto& [name, bytes] : medium.files) EXPECT_EQ(bytes.size() % 512, 0);
  EXPECT_TRUE(Read(u"a.vaz") == data);
}

// A fault of one volume file that lies at a byte of the file, not at a count of calls, so that a
// stream meets it alike whether it comes in small pieces or in large ones.
struct Fault {
  enum Kind { kNone, kShort, kOnce, kForGood, kFlush };
  Kind kind = kNone;
  uint32_t file = 0;  // The one it strikes, counted from 1 in the order the files are made.
  uint64_t at = 0;    // kShort: the file ends here; kOnce, kForGood: the write of this byte fails.
  bool struck = false;
  uint32_t files = 0;  // Made so far.
};

// Made through an uncached writer of one-byte units, which the archive writer uses as it uses a
// plain directory.
class FaultyVolume final : public o_file {
 public:
  FaultyVolume(std::unique_ptr<o_file> file, Fault& fault)
      : file_(std::move(file)), fault_(fault), chosen_(++fault.files == fault.file) {}

  size_t Write(ConstByteSpan data) override {
    if (failed()) return 0;
    const bool reaches = position_ <= fault_.at && fault_.at - position_ < data.size();
    const bool strikes = chosen_ && reaches && !fault_.struck &&
                         (fault_.kind == Fault::kOnce || fault_.kind == Fault::kForGood);
    if (strikes) fault_.struck = true;
    if (strikes || (fault_.kind == Fault::kForGood && fault_.struck)) {
      SetError(FileError::kWrite);
      return 0;
    }
    if (chosen_ && fault_.kind == Fault::kShort) {
      data =
          data.first(std::min<uint64_t>(data.size(), fault_.at - std::min(fault_.at, position_)));
    }
    const size_t count = data.empty() ? 0 : file_->Write(data);
    SetError(file_->last_error());
    position_ += count;
    return count;
  }

  void Flush() override {
    if (failed()) return;
    if (chosen_ && fault_.kind == Fault::kFlush && !std::exchange(fault_.struck, true)) {
      return SetError(FileError::kWrite);
    }
    file_->Flush();
    SetError(file_->last_error());
  }

 private:
  std::unique_ptr<o_file> file_;
  Fault& fault_;
  const bool chosen_;
  uint64_t position_ = 0;
};

struct Volumes {
  uint64_t limit;     // The size limit of the set.
  uint64_t capacity;  // Of each medium.
  bool discs;         // A full medium is taken out for an empty one.
  size_t length;      // Of the stream.
};

std::ostream& operator<<(std::ostream& stream, const Volumes& volumes) {
  return stream << "limit " << volumes.limit << ", capacity " << volumes.capacity
                << (volumes.discs ? ", discs" : "") << ", stream " << volumes.length;
}

// A stream written in large pieces, which a volume takes straight from the caller's bytes, makes
// the same volume files, or meets the same failure, as one written in pieces too small for that,
// which all go through the window, wherever a volume fails or ends early; a complete set reads
// back.
TEST_F(MultiFile, BytesHandedStraightToAVolumeMakeTheSameSetAsCopiedOnes) {
  const std::vector<Volumes> table = {
      {2000, 64 * kGiB, false, 300'000},                        // tiny volumes
      {1'000'003, 64 * kGiB, false, 3 * kMiB + 5},              // smaller than the window
      {5 * kMiB + 12'345, 64 * kGiB, false, 12 * kMiB},         // larger, no multiple of a unit
      {6 * kMiB + 64 * kKiB, 64 * kGiB, false, 12 * kMiB + 5},  // a multiple of it
      {kNoSizeLimit, 64 * kGiB, false, 12 * kMiB + 5},          // one volume
      {kNoSizeLimit, 5 * kMiB + 777, true, 12 * kMiB + 5},      // removable media that fill up
      {kNoSizeLimit, 7 * kMiB, false, 12 * kMiB + 5},           // a medium that fills up for good
  };

  // Bytes of a volume: at once, in its first fill, just past it, in the runs after it, in its last
  // unit and at its last byte.
  const auto places = [](const Volumes& volumes) {
    std::vector<uint64_t> at = {0, 100'000, 4 * kMiB + 5000, 4 * kMiB + 300'007, 5 * kMiB - 1};
    if (volumes.limit != kNoSizeLimit) {
      at.push_back(volumes.limit - 1);
      at.push_back(volumes.limit - std::min<uint64_t>(volumes.limit, 40'000));
    }
    return at;
  };

  const Bytes data = RandomContent(12 * kMiB + 5, 8);
  Fault fault;
  // All that the media hold at the end, by disc and name.
  using Files = std::map<std::pair<uint32_t, std::u16string>, Bytes>;
  const auto create = [&](const Volumes& volumes, bool in_large_pieces) {
    medium = {.capacity = volumes.capacity};
    discs.clear();
    inserted = 1;
    fault.struck = false;
    fault.files = 0;
    medium.answers = [&](FileRequest& request) {
      struct Faulty : UncachedWriter {
        std::unique_ptr<o_file> CreateFile(Name name) override {
          std::unique_ptr<o_file> file = root->CreateFile(name, false);
          if (!file) SetError(ReasonOf(*root));
          return file ? std::make_unique<FaultyVolume>(std::move(file), *fault) : nullptr;
        }
        uint32_t GetUnit() const override { return 1; }
        rio_dir* root;
        Fault* fault;
      };
      auto* uncached = request.As<UncachedWriterRequest>();
      if (uncached == nullptr) return false;
      auto writer = std::make_unique<Faulty>();
      writer->root = root.get();
      writer->fault = &fault;
      uncached->writer = std::move(writer);
      return true;
    };
    // A failed volume is tried again on the same medium, a few times.
    int retries = 0;
    const Question change = ChangeMedia();
    const auto ask = [&](uint32_t volume, const ErrorRef& reason) {
      if (volumes.discs) std::ignore = change(volume, reason);
      return reason && ++retries > 3 ? reason : NoError;
    };

    ErrorRef error;
    auto file =
        CreateMultiFileArchiveWriter(*root, u"a.vaz", Asking(ask), {false, volumes.limit}, error);
    const ConstByteSpan stream = ConstByteSpan(data).first(volumes.length);
    constexpr size_t kLargePieces[] = {200'001, 65'536, 999, 3 * kMiB + 5, 131'072, 70'000};
    for (size_t at = 0, piece = 0, turn = 0; at < stream.size() && file->ok(); at += piece) {
      piece = in_large_pieces ? kLargePieces[turn++ % std::size(kLargePieces)] : 1000;
      stream_write_exact(*file, stream.subspan(at, std::min(piece, stream.size() - at)));
    }
    if (file->ok()) file->Flush();
    error = file->last_error();
    file.reset();
    medium.answers = nullptr;

    discs[inserted].files = std::move(medium.files);
    Files files;
    for (auto& [disc, held] : discs) {
      for (auto& [name, bytes] : held.files) files[{disc, name}] = std::move(bytes);
    }
    return std::pair(error, std::move(files));
  };
  // Each set has an identifier of its own.
  const auto same_but_identifiers = [](const Files& files, const Files& others) {
    constexpr size_t kFrom = offsetof(VolumeHeader, set_identifier);
    constexpr size_t kEnd = kFrom + sizeof(le32);
    return std::ranges::equal(files, others, [&](const auto& file, const auto& other) {
      const Bytes& bytes = file.second;
      const Bytes& others = other.second;
      if (file.first != other.first || bytes.size() != others.size()) return false;
      if (bytes.size() < kEnd) return bytes == others;
      return std::equal(bytes.begin(), bytes.begin() + kFrom, others.begin()) &&
             std::equal(bytes.begin() + kEnd, bytes.end(), others.begin() + kEnd);
    });
  };

  for (const Volumes& volumes : table) {
    std::vector<Fault> faults = {{}};
    for (const uint32_t file : {1, 2}) {
      for (const uint64_t at : places(volumes)) {
        for (const auto kind : {Fault::kShort, Fault::kOnce, Fault::kForGood}) {
          faults.push_back({kind, file, at});
        }
      }
    }
    for (const uint32_t file : {1, 2, 3}) faults.push_back({Fault::kFlush, file});

    // Under the sanitizers every second fault alone.
    for (size_t index = 0; index < faults.size(); index += SweepStride(2)) {
      const Fault& planned = faults[index];
      const std::string what = testing::PrintToString(volumes) + ", fault " +
                               std::to_string(planned.kind) + " in file " +
                               std::to_string(planned.file) + " at " + std::to_string(planned.at);
      fault = planned;
      const auto [copied_error, copied] = create(volumes, false);
      const bool struck = fault.struck;
      fault = planned;
      const auto [error, files] = create(volumes, true);
      EXPECT_EQ(testing::PrintToString(error), testing::PrintToString(copied_error)) << what;
      EXPECT_EQ(fault.struck, struck) << what;
      EXPECT_TRUE(same_but_identifiers(files, copied)) << what;
      if (error) {
        // What the writer could reach, it has taken back.
        EXPECT_TRUE(volumes.discs || files.empty()) << what;
        continue;
      }
      medium = {};
      for (const auto& [name, bytes] : files) medium.files[name.second] = bytes;
      EXPECT_TRUE(Read(u"a.vaz") == Bytes(data.begin(), data.begin() + volumes.length)) << what;
    }
  }
}

}  // namespace
}  // namespace backupmedia
