// One element of an XML document. Its text lies in pieces around its children:
//
//   <name attributes> piece 0  child 0  piece 1  ...  child n-1  piece n </name>
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/file.h"
#include "runtime/base/string.h"

namespace CvXMLParser {

class tag {
 public:
  using String = Processor::String;
  using AttributeMap = std::map<std::string, String, std::less<>>;

  explicit tag(std::string name) : name_(std::move(name)) {}
  // Copies the whole subtree. The copy has no parent.
  tag(const tag& other);
  tag& operator=(const tag&) = delete;
  // Null for null.
  static std::unique_ptr<tag> Clone(const tag* root);

  // Compares the subtrees.
  bool operator==(const tag& other) const;

  const std::string& name() const { return name_; }
  tag* parent() const { return parent_; }

  const AttributeMap& attributes() const { return attributes_; }
  // Null when absent.
  const String* FindAttribute(std::string_view name) const;
  String GetAttribute(std::string_view name, const String& otherwise = {}) const;
  // The low byte of each unit.
  std::string GetNarrowAttribute(std::string_view name, std::string_view otherwise = {}) const;
  // The leading decimal number of the value; 0 when it has none.
  int32_t GetAttribute(std::string_view name, int32_t otherwise) const;
  uint32_t GetAttribute(std::string_view name, uint32_t otherwise) const;
  void SetAttribute(std::string name, String value);
  template <std::integral Integer>
  void SetAttribute(std::string name, Integer value) {
    SetAttribute(std::move(name), String(std::to_string(value)));
  }

  // An element without children has all of its text in piece 0.
  const String& text(size_t piece = 0) const { return pieces_.at(piece); }
  String& text(size_t piece = 0) { return pieces_.at(piece); }

  size_t child_count() const { return children_.size(); }
  const tag& child(size_t index) const { return *children_.at(index); }
  tag& child(size_t index) { return *children_.at(index); }
  // for (const tag& child : element.children())
  auto children() const { return children_ | std::views::transform(Dereference<const tag>); }
  auto children() { return children_ | std::views::transform(Dereference<tag>); }

  // The first such child, or null.
  tag* FindChild(std::string_view name) const;
  tag* FindChild(std::string_view name, std::string_view attribute, const String& value) const;

  // These return the child, which is followed by a new empty piece.
  tag& AppendChild(std::string name) { return AppendChild(std::make_unique<tag>(std::move(name))); }
  tag& AppendChild(std::unique_ptr<tag> child);
  tag& InsertChild(size_t index, std::unique_ptr<tag> child);
  // Inserts the child, and an empty piece beside it, in front of the text of `piece`.
  tag& InsertChildBeforeText(size_t piece, std::unique_ptr<tag> child);
  // Joins the pieces around the child. Null when it is not a child of this element.
  std::unique_ptr<tag> RemoveChild(const tag* child);

  // Bytes are kept in piece 0 as base64. Null when the piece is not that.
  std::unique_ptr<rio_file> GetBinary() const;
  // Takes the rest of the file; false when it could not be read.
  [[nodiscard]] bool SetBinary(i_file& file);

 private:
  template <typename Element>
  static Element& Dereference(const std::unique_ptr<tag>& child) {
    return *child;
  }

  tag& Insert(size_t index, size_t piece, std::unique_ptr<tag> child);

  std::string name_;
  AttributeMap attributes_;
  std::vector<std::unique_ptr<tag>> children_;
  std::vector<String> pieces_{String()};
  tag* parent_ = nullptr;
};

}  // namespace CvXMLParser
