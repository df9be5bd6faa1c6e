/*
 * Tests a directory that shows several member directories as one, over a small FAT volume, and how
 * it passes on change notices. The order in which the members are given decides which of them
 * answers for a name, while the listing of the union itself repeats a name that two members share.
 * The last test needs no volume: it uses a fake member and a fake sink to watch the notices.
 */
#include "files/layer/union_dir.h"

#include "files/layer/host_dir.h"
#include "support/fat_volume.h"

namespace support {
namespace {

using testing::ElementsAre;

struct UnionDir : testing::Test {
  UnionDir() {
    volume.root->CreateDirectory(u"empty");
    volume.root->CreateDirectory(u"a/sub");
  }

  // The order of `names` is the order of precedence; no names give a union without members.
  std::unique_ptr<list_union_dir> Unite(std::initializer_list<std::u16string_view> names) {
    DirList members;
    for (const auto name : names) members.push_back(volume.root->OpenDir(name));
    return std::make_unique<list_union_dir>(std::move(members));
  }

  FatVolume volume{VolumeType::kFat12, {{"a/both", {1}}, {"b/both", {2}}, {"b/sub/deep", {3}}}};
};

TEST_F(UnionDir, TheFirstUsableAnswerWins) {
  const auto all = Unite({u"empty", u"a", u"b"});
  EXPECT_EQ(GetFile(*all, u"both"), Bytes{1});
  // a/sub exists but is empty, so the answer has to come from b/sub.
  EXPECT_THAT(ListNames(*all->OpenDir(u"sub")), ElementsAre(u"deep"));
  EXPECT_THAT(ListNames(*all->OpenDir(u".")),
              testing::UnorderedElementsAre(u"both", u"sub", u"both", u"sub"));
  EXPECT_THAT(ListNames(*Unite({u"empty", u"empty"})), ElementsAre());

  // With a alone the only `sub` is empty, which counts as not found, just as with no members at
  // all.
  for (const auto& lacking : {Unite({u"a"}), Unite({})}) {
    EXPECT_FALSE(lacking->OpenDir(u"sub"));
    EXPECT_TRUE(lacking->failed_with(FileError::kNotFound));
  }
}

TEST_F(UnionDir, IdentifiersLeadToTheirOwnMember) {
  auto all = Unite({u"a", u"b"});
  std::vector<std::unique_ptr<file_identifier>> ids;
  for (auto entry = all->CreateIterator(); entry->ok(); entry->Next()) {
    if (entry->GetName() == u"both") ids.push_back(entry->GetIdentifier()->Clone());
  }
  // The identifiers come from the first union, which this assignment destroys, so they have to
  // work in its clone.
  all = all->CloneUnion();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(stream_read_rest(*all->OpenFileById(ids[0].get(), true)), Bytes{1});
  // By name a/both would win; the identifier still leads to the file in b.
  EXPECT_EQ(stream_read_rest(*all->OpenFileById(ids[1].get(), true)), Bytes{2});
  EXPECT_EQ(all->CompareIds(*ids[0], *ids[0]), 0);
  EXPECT_NE(all->CompareIds(*ids[0], *ids[1]), 0);

  EXPECT_EQ(all->Compare(Unite({u"a", u"b"}).get()), DirRelation::kSame);
  EXPECT_EQ(all->Compare(Unite({u"a", u"b", u"empty"}).get()), DirRelation::kUnrelated);
  EXPECT_EQ(all->Compare(volume.root->OpenDir(u"b/sub").get()), DirRelation::kInside);
}

TEST_F(UnionDir, ANewFileReplacesItsNamesakesInEveryMember) {
  const auto all = Unite({u"empty", u"a", u"b"});
  PutFile(*all, u"both", Bytes{4});
  // The folder a/sub has no `deep`, so the move has to take place in b.
  all->MoveDirectory(u"sub/deep", u"sub/moved");
  EXPECT_TRUE(all->ok());
  volume.ExpectHolds({{"empty/both", {4}}, {"b/sub/moved", {3}}});

  all->DeleteFile(u"sub/moved");
  EXPECT_TRUE(all->ok());
  all->DeleteFile(u"missing");
  EXPECT_TRUE(all->failed_with(FileError::kNotFound));
  volume.ExpectHolds({{"empty/both", {4}}});
}

TEST(UnionDirChanges, ReachTheSinkOnlyWhileTheUnionLives) {
  struct Member : host_dir {
    Member() : host_dir({}, {}) {}
    void SetNotification(std::shared_ptr<notification> given) override { relay = given; }
    std::unique_ptr<rio_dir> MakeDir(std::u16string_view) const override { return nullptr; }
    std::unique_ptr<rio_file> MakeFile(std::unique_ptr<platform::HostFile>, const std::string&,
                                       platform::FileAccess) const override {
      return nullptr;
    }
    std::shared_ptr<notification> relay;
  };
  struct Sink : i_dir::notification {
    void OnChange(i_dir& directory) override { changed.push_back(&directory); }
    std::vector<i_dir*> changed;
  };

  DirList members;
  auto& member = static_cast<Member&>(*members.emplace_back(std::make_unique<Member>()));
  auto all = std::make_unique<list_union_dir>(std::move(members));
  // The clone keeps the member alive after `all` is gone, so `member` stays a valid reference.
  const auto keeps_members = all->CloneUnion();
  const auto sink = std::make_shared<Sink>();
  all->SetNotification(sink);

  // A copy of its own, since the union's end clears the member's pointer and the late notice below
  // still needs it.
  const auto relay = member.relay;
  relay->OnChange(member);
  EXPECT_THAT(sink->changed, ElementsAre(all.get()));
  all.reset();
  relay->OnChange(member);
  EXPECT_EQ(sink->changed.size(), 1u);
  EXPECT_FALSE(member.relay);
}

}  // namespace
}  // namespace support
