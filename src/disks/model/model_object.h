// What every object of the storage model has: an id, and most of them named properties.
#pragma once

#include "disks/model/property_keys.h"

namespace Fdisk {

// One counter serves every kind of object, from 1 on; an id is never handed out twice in a run.
ObjectId NewId();

class IdObject {
 public:
  IdObject() : id_(NewId()) {}
  explicit IdObject(ObjectId id) : id_(id) {}
  IdObject(const IdObject&) = default;
  IdObject& operator=(const IdObject&) = default;
  virtual ~IdObject() = default;

  ObjectId GetId() const { return id_; }
  void SetId(ObjectId id) { id_ = id; }

  bool operator==(const IdObject& other) const { return id_ == other.id_; }

 private:
  ObjectId id_;
};

class PropertyObject {
 public:
  PropertyObject() = default;
  PropertyObject(const PropertyObject&) = default;
  PropertyObject& operator=(const PropertyObject&) = default;
  virtual ~PropertyObject() = default;

  NamedVars::VarContainer& GetVars() { return vars_; }
  const NamedVars::VarContainer& GetVars() const { return vars_; }

 private:
  NamedVars::VarContainer vars_;
};

}  // namespace Fdisk
