// The partition-scheme manager of a computer finds its portions in layers: the raw driver makes
// each disk one portion, and the scheme drivers read their structures inside the portions of the
// layer below, pass after pass, until a pass changes nothing. The top layer is what the rest of
// the system works with.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "disks/model/driver.h"

namespace Fdisk {

class PSManager {
 public:
  enum class RefreshMode : uint32_t {
    kFull = 0,
    kNothing = 1,
    kAfterClear = 2,  // The drivers of the layers read the raw layer again.
  };
  // A refresh that does not settle stops after this many passes, keeping the last layer.
  static constexpr int kMaxPasses = 16;

  PSManager(ObjectId stage, ObjectId computer) : stage_(stage), computer_(computer) {}
  virtual ~PSManager() = default;

  void Clear();
  // Throws kBadRefreshMode for an unknown mode, kNoDriver when kAfterClear finds no layers.
  void Refresh(RefreshMode mode);

  // By driver id, the raw driver's included.
  const std::map<ObjectId, PortionMap>& GetLayers() const { return layers_; }
  // The drivers of the layers in the order in which they were made, without the raw driver.
  std::vector<ObjectId> GetLayerList() const { return layer_list_; }
  // These throw kNoLayer.
  const PortionMap& GetLayer(ObjectId driver) const;
  const PortionMap& GetRawLayer() const;
  // The raw layer when no scheme driver ran.
  const PortionMap& GetTopLayer() const;
  // The first portion of that id, in ascending driver id; throws kNoPortion.
  const PSPortion& FindPortion(ObjectId portion) const;

  // The driver of the top-layer portion that the request's "PortionID" names carries out the
  // request and commits it. A missing "PortionID", an unknown portion or driver, and a delete of a
  // reserved portion throw; what fails in the driver or its commit is returned as kCreateFailed,
  // kDeleteFailed or kChangeFailed caused by the driver's error. The layers stay as they were: a
  // refresh shows the change.
  IdResult CreatePortion(const NamedVars::VarContainer& request);
  ErrorRef DeletePortion(const NamedVars::VarContainer& request);
  ErrorRef ChangePortion(const NamedVars::VarContainer& request);

 private:
  const PortionMap& Enter(PSDriver& driver);
  void RefreshAll(PSDriverFactory& factory);
  void RefreshAfterClear(PSDriverFactory& factory);
  const PSPortion& TopPortion(const NamedVars::VarContainer& request) const;
  PSDriver& DriverOf(const PSPortion& portion) const;

  ObjectId stage_;
  ObjectId computer_;
  std::map<ObjectId, PortionMap> layers_;
  std::vector<ObjectId> layer_list_;
  std::optional<ObjectId> raw_layer_;
  std::optional<ObjectId> top_layer_;
};

}  // namespace Fdisk
