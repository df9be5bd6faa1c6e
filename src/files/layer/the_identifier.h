// The general-purpose entry identifier: a name and, for some providers, a few opaque bytes.

#pragma once

#include <memory>
#include <string>
#include <utility>

#include "runtime/base/bytes.h"
#include "runtime/base/directory.h"

class the_identifier final : public file_identifier {
 public:
  the_identifier() = default;
  explicit the_identifier(std::u16string_view name, ConstByteSpan data = {})
      : name_(name), data_(data.begin(), data.end()) {}

  // Null for a null identifier, and for one that another kind of provider made.
  static const the_identifier* From(const file_identifier* id) {
    return dynamic_cast<const the_identifier*>(id);
  }

  std::unique_ptr<file_identifier> Clone() const override {
    return std::make_unique<the_identifier>(*this);
  }

  // Becomes the identifier of that name and bytes, in the room that it has.
  void Assign(std::u16string_view name, ConstByteSpan data = {}) {
    name_.assign(name);
    data_.assign(data.begin(), data.end());
  }

  const std::u16string& name() const { return name_; }
  ConstByteSpan data() const { return data_; }

 private:
  std::u16string name_;
  Bytes data_;
};
