/*
 * Checks that GetDetails, which fills a whole EntryDetails in one call, agrees with the iterator's
 * single getters on FAT16, NTFS and ext2 volumes. Both readings are turned into text of the same
 * form, so that one string comparison covers each field and the error code alike. A second test
 * covers an iterator that already holds an error, a request for some fields only, and the end of
 * the listing.
 */
#include <optional>

#include "runtime/base/file_request.h"
#include "runtime/base/unit_text.h"
#include "support/mounted_volume.h"

namespace support {
namespace {

// The details as the iterator's calls give them one by one, or the first error that they meet.
std::string OneByOne(i_dir::iterator& at) {
  std::ostringstream text;
  const auto id = at.GetIdentifier();
  text << Utf16ToUtf8(at.GetName()) << " " << Utf16ToUtf8(at.GetLongName()) << " kind "
       << uint32_t(at.GetKind()) << " size " << at.GetSize();
  text << " written " << at.GetWriteTime() << " allocated " << at.GetAllocatedSize();
  // A folder counts as one link without being asked, and the id is read only where links exceed 1.
  // Otherwise the text says 0, which GetDetails has to match.
  const uint32_t links = at.GetKind() == EntryKind::kFile ? at.GetLinkCount() : 1;
  text << " links " << links << " id " << (links > 1 ? at.GetFileId() : 0) << " mode "
       << at.GetMode() << " attributes " << at.GetAttributes();
  if (at.failed() || !id) return "error " + std::to_string(at.last_error().Code());
  GetSecurityRequest security;
  at.QueryExtension(security);
  if (at.failed_with(FileError::kNotSupported)) {
    // Missing support for security is an answer here, not a failure. Left in place, the error
    // would be returned by the check below and would end the caller's loop, which runs while the
    // iterator is ok.
    at.ClearError();
    text << " no security";
  } else {
    text << " security " << security.data.size() << " bytes";
  }
  if (at.failed()) return "error " + std::to_string(at.last_error().Code());
  return text.str();
}

std::string AtOnce(i_dir::iterator& at) {
  EntryDetails details;
  // What an earlier entry left must not show through.
  details.name = u"stale";
  // Security appended to these 100 bytes instead of replacing them would show as a size 100 too
  // large.
  details.security.assign(100, 7);
  at.GetDetails(details, EntryDetails::kAll);
  if (at.failed() || !details.id) return "error " + std::to_string(at.last_error().Code());
  std::ostringstream text;
  text << Utf16ToUtf8(details.name) << " " << Utf16ToUtf8(details.long_name) << " kind "
       << uint32_t(details.kind) << " size " << details.size;
  text << " written " << details.write_time << " allocated " << details.allocated_size;
  text << " links " << details.link_count << " id " << details.file_id << " mode " << details.mode
       << " attributes " << details.attributes;
  if (details.has_security) {
    text << " security " << details.security.size() << " bytes";
  } else {
    text << " no security";
  }
  return text.str();
}

// Each entry of the folder and below, read both ways by two listings side by side.
void ExpectTheSameDetails(i_dir& folder, int depth = 0) {
  const auto one_by_one = folder.CreateIterator();
  const auto at_once = folder.CreateIterator();
  ASSERT_NE(one_by_one, nullptr);
  ASSERT_NE(at_once, nullptr);
  size_t entries = 0;
  // Stops as soon as either listing ends or fails. The at_end checks below then tell an error from
  // an end, and catch one listing being shorter than the other.
  for (; one_by_one->ok() && at_once->ok(); one_by_one->Next(), at_once->Next(), ++entries) {
    EXPECT_EQ(AtOnce(*at_once), OneByOne(*one_by_one));
    if (depth < 4 && IsDirectory(one_by_one->GetKind())) {
      if (const auto below = folder.OpenDirAt(one_by_one.get()))
        ExpectTheSameDetails(*below, depth + 1);
    }
  }
  EXPECT_TRUE(one_by_one->at_end()) << one_by_one->last_error();
  EXPECT_TRUE(at_once->at_end()) << at_once->last_error();
  // Guards against two empty listings that agree on nothing. Only the root is sure to pass 3, with
  // three files and a folder in it.
  if (depth == 0) {
    EXPECT_GT(entries, 3u);
  }
}

class EntryDetailsOfADriver : public testing::TestWithParam<VolumeType> {
 protected:
  MountedVolume volume;
};

TEST_P(EntryDetailsOfADriver, AreAtOnceWhatTheCallsGiveOneByOne) {
  FileTree tree = {{"empty.txt", {}},
                   {"small.bin", Bytes(100, 1)},
                   {"a name longer than the short strings hold.dat", Bytes(5000, 2)},
                   {"folder/inner", Bytes(70000, 3)},
                   {"folder/deeper/last", Bytes(1, 4)}};
  volume.Make(GetParam(), tree);
  ASSERT_NE(volume.root, nullptr);
  ExpectTheSameDetails(*volume.root);
}

TEST_P(EntryDetailsOfADriver, LeaveTheFirstErrorInTheIterator) {
  volume.Make(GetParam(), {{"folder/inner", Bytes(10, 1)}});
  ASSERT_NE(volume.root, nullptr);
  const auto folder = volume.root->OpenDir(u"folder");
  ASSERT_NE(folder, nullptr);
  const auto at = folder->CreateIterator();
  ASSERT_NE(at, nullptr);
  // With an error already set, GetDetails must keep that error and leave the details untouched, so
  // the name stays "before".
  at->SetError(FileError::kRead);
  EntryDetails details;
  details.name = u"before";
  at->GetDetails(details, EntryDetails::kAll);
  EXPECT_TRUE(at->failed_with(FileError::kRead));
  EXPECT_EQ(details.name, u"before");
  at->ClearError();
  at->GetDetails(details, EntryDetails::kName | EntryDetails::kKindAndSize);
  EXPECT_TRUE(at->ok()) << at->last_error();
  EXPECT_EQ(details.name, u"inner");
  EXPECT_EQ(details.size, 10u);
  EXPECT_EQ(details.id, nullptr);  // Not asked for.
  // The folder's one entry is passed, so this reaches the end, and asking for details there must
  // not turn the end into an error.
  at->Next();
  ASSERT_TRUE(at->at_end());
  at->GetDetails(details, EntryDetails::kAll);
  EXPECT_TRUE(at->at_end());
}

INSTANTIATE_TEST_SUITE_P(Drivers, EntryDetailsOfADriver,
                         testing::Values(VolumeType::kFat16, VolumeType::kNtfs, VolumeType::kExt2),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << info.param;
                           return name.str();
                         });

}  // namespace
}  // namespace support
