#include <gtest/gtest.h>

#include "disks/model/master.h"
#include "model_fixture.h"
#include "support/errors.h"

namespace {

using Fdisk::ErrorCode;
using Fdisk::ObjectId;
using support::ErrorOf;
using support::FailedWith;
namespace keys = Fdisk::keys;

// Hides every portion of the layer below behind a reserved one of its own.
void ReserveAll(Fdisk::PSDriver& self, const Fdisk::PortionMap& head, Fdisk::PortionMap& out,
                int /*serial*/) {
  out.clear();
  for (const auto& [id, portion] : head) {
    Fdisk::PSPortion hidden(self.GetId(), portion.GetLocation().Clone(), true);
    out.emplace(hidden.GetId(), std::move(hidden));
  }
}

class ManagerRequests : public model_test::ModelTest {
 protected:
  Fdisk::NamedVars::VarContainer RequestFor(ObjectId portion) const {
    Fdisk::NamedVars::VarContainer request;
    request.Set(keys::PortionID, portion);
    return request;
  }
  ObjectId TopPortion() { return computer().GetPSManager().GetTopLayer().begin()->first; }
};

TEST_F(ManagerRequests, ADriverWithoutTheRequestIsReportedAsTheManagersFailure) {
  AddDisk(1, 100);
  Fdisk::PSManager& manager = computer().GetPSManager();
  manager.Refresh(Fdisk::PSManager::RefreshMode::kFull);
  const auto request = RequestFor(TopPortion());

  const Fdisk::IdResult created = manager.CreatePortion(request);
  EXPECT_TRUE(FailedWith(created.error, ErrorCode::kCreateFailed));
  EXPECT_EQ(created.error.GetText().ToUtf8(), "manager can not create portion");
  EXPECT_TRUE(FailedWith(created.error.Cause(), ErrorCode::kNotSupported));
  EXPECT_EQ(created.id, ObjectId{});
  const ErrorRef deleted = manager.DeletePortion(request);
  EXPECT_TRUE(FailedWith(deleted, ErrorCode::kDeleteFailed));
  EXPECT_TRUE(FailedWith(deleted.Cause(), ErrorCode::kNotSupported));
  const ErrorRef changed = manager.ChangePortion(request);
  EXPECT_TRUE(FailedWith(changed, ErrorCode::kChangeFailed));
  EXPECT_TRUE(FailedWith(changed.Cause(), ErrorCode::kNotSupported));
}

TEST_F(ManagerRequests, LookupsFailBeforeAnyDriverIsAsked) {
  model_test::UseDrivers({{ReserveAll}});
  AddDisk(1, 100);
  Fdisk::PSManager& manager = computer().GetPSManager();
  manager.Refresh(Fdisk::PSManager::RefreshMode::kFull);

  EXPECT_TRUE(FailedWith(ErrorOf([&] { (void)manager.CreatePortion({}); }),
                         Fdisk::NamedVars::ErrorCode::kRequiredMissing));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { (void)manager.ChangePortion(RequestFor(ObjectId{9999})); }),
                         ErrorCode::kNoPortion));
  // Only the top layer counts: the raw portion below is not found.
  const ObjectId raw = manager.GetRawLayer().begin()->first;
  EXPECT_TRUE(FailedWith(ErrorOf([&] { (void)manager.CreatePortion(RequestFor(raw)); }),
                         ErrorCode::kNoPortion));
  try {
    (void)manager.DeletePortion(RequestFor(TopPortion()));
    ADD_FAILURE() << "a reserved portion was deleted";
  } catch (const Fdisk::Error& error) {
    EXPECT_TRUE(FailedWith(error, ErrorCode::kNoPortion));
  }
}

class CountingRequests : public Fdisk::StageRequests {
 public:
  Fdisk::IdResult Create(const Fdisk::NamedVars::VarContainer&) override {
    ++calls;
    throw Fdisk::Stage::Error(ErrorCode::kNoComputer);
  }
  ErrorRef Delete(const Fdisk::NamedVars::VarContainer&) override {
    ++calls;
    throw Fdisk::Stage::Error(ErrorCode::kNoComputer);
  }
  ErrorRef Change(const Fdisk::NamedVars::VarContainer&) override {
    ++calls;
    throw Fdisk::Error(ErrorCode::kNoPortion);
  }
  ErrorRef ClearDisk(const Fdisk::NamedVars::VarContainer&) override {
    ++calls;
    return NoError;
  }
  int calls = 0;
};

TEST_F(ManagerRequests, OnlyTheRealStageCarriesOutRequestsAndAnswersItsStageErrors) {
  Fdisk::Stage& real = Fdisk::Utility::GetStage(stage_);
  Fdisk::Stage& virt = Fdisk::Utility::GetStage(Fdisk::Stage::CreateVirtStage());
  EXPECT_TRUE(FailedWith(real.Delete({}), ErrorCode::kNotSupported));

  CountingRequests requests;
  Fdisk::SetStageRequests(&requests);
  const Fdisk::IdResult created = real.Create({});
  EXPECT_TRUE(FailedWith(created.error, ErrorCode::kNoComputer));
  EXPECT_EQ(created.id, ObjectId{});
  EXPECT_TRUE(FailedWith(real.Delete({}), ErrorCode::kNoComputer));
  EXPECT_TRUE(FailedWith(ErrorOf([&] { (void)real.Change({}); }), ErrorCode::kNoPortion));
  EXPECT_FALSE(real.ClearDisk({}));
  EXPECT_EQ(requests.calls, 4);

  EXPECT_TRUE(FailedWith(virt.Create({}).error, ErrorCode::kNotSupported));
  EXPECT_TRUE(FailedWith(virt.ClearDisk({}), ErrorCode::kNotSupported));
  EXPECT_EQ(requests.calls, 4);
  Fdisk::SetStageRequests(nullptr);
}

}  // namespace
