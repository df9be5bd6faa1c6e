/*
 * Keeps an element's children and the text pieces around them in step: there is one piece more
 * than there are children, and piece i stands in front of child i. Insertions end in Insert(),
 * which adds one child and one piece, and RemoveChild() takes one of each away. Parents own their
 * children, while parent_ is a plain pointer back. The attribute getters go through
 * FindAttribute() and use the caller's fallback only when the attribute is absent.
 */
#include "runtime/xml/tag.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/base/memory_file.h"
#include "runtime/base/unit_text.h"
#include "runtime/utilities/base64.h"

namespace CvXMLParser {
namespace {

// Without a number in front strtoll gives 0, and one beyond 64 bits stops at the int64_t limits,
// so the callers only have to narrow the result.
int64_t LeadingNumber(const Processor::String& text) {
  return std::strtoll(text.ToAscii().c_str(), nullptr, 10);
}

}  // namespace

tag::tag(const tag& other) : name_(other.name_), attributes_(other.attributes_) {
  for (const tag& child : other.children()) AppendChild(Clone(&child));
  // Comes after the children because each AppendChild() adds an empty piece. The counts agree by
  // now, and the copied texts replace the empty ones.
  pieces_ = other.pieces_;
}

std::unique_ptr<tag> tag::Clone(const tag* root) {
  return root ? std::make_unique<tag>(*root) : nullptr;
}

bool tag::operator==(const tag& other) const {
  return name_ == other.name_ && attributes_ == other.attributes_ && pieces_ == other.pieces_ &&
         std::ranges::equal(children(), other.children());
}

const tag::String* tag::FindAttribute(std::string_view name) const {
  const auto found = attributes_.find(name);
  return found != attributes_.end() ? &found->second : nullptr;
}

tag::String tag::GetAttribute(std::string_view name, const String& otherwise) const {
  const String* value = FindAttribute(name);
  return value ? *value : otherwise;
}

std::string tag::GetNarrowAttribute(std::string_view name, std::string_view otherwise) const {
  const String* value = FindAttribute(name);
  return value ? narrow_string(value->View()) : std::string(otherwise);
}

int32_t tag::GetAttribute(std::string_view name, int32_t otherwise) const {
  const String* value = FindAttribute(name);
  // "3000000000" gives 2147483647, and a value without a number gives 0, not `otherwise`.
  return value ? std::clamp<int64_t>(LeadingNumber(*value), INT32_MIN, INT32_MAX) : otherwise;
}

uint32_t tag::GetAttribute(std::string_view name, uint32_t otherwise) const {
  const String* value = FindAttribute(name);
  return value ? std::min<int64_t>(LeadingNumber(*value), UINT32_MAX) : otherwise;
}

void tag::SetAttribute(std::string name, String value) {
  attributes_.insert_or_assign(std::move(name), std::move(value));
}

tag* tag::FindChild(std::string_view name) const {
  const auto found = std::ranges::find(children_, name, &tag::name_);
  return found != children_.end() ? found->get() : nullptr;
}

tag* tag::FindChild(std::string_view name, std::string_view attribute, const String& value) const {
  for (const auto& child : children_) {
    const String* actual = child->name_ == name ? child->FindAttribute(attribute) : nullptr;
    if (actual && *actual == value) return child.get();
  }
  return nullptr;
}

tag& tag::AppendChild(std::unique_ptr<tag> child) {
  return InsertChild(child_count(), std::move(child));
}

tag& tag::InsertChild(size_t index, std::unique_ptr<tag> child) {
  index = std::min(index, child_count());
  // The new piece goes behind the child, so the text of piece `index` stays in front of it: pieces
  // "a", "b" and index 0 give "a", new child, "", old child, "b".
  return Insert(index, index + 1, std::move(child));
}

tag& tag::InsertChildBeforeText(size_t piece, std::unique_ptr<tag> child) {
  piece = std::min(piece, pieces_.size());
  return Insert(piece > 0 ? piece - 1 : 0, piece, std::move(child));
}

// Callers keep index and piece in range, and child must not be null. The returned reference
// survives later growth of the vector, which moves the pointers and not the elements.
tag& tag::Insert(size_t index, size_t piece, std::unique_ptr<tag> child) {
  child->parent_ = this;
  pieces_.emplace(pieces_.begin() + piece);
  return **children_.insert(children_.begin() + index, std::move(child));
}

std::unique_ptr<tag> tag::RemoveChild(const tag* child) {
  const auto found = std::ranges::find(children_, child, &std::unique_ptr<tag>::get);
  if (found == children_.end()) return nullptr;
  // Child i lies between pieces i and i + 1: with "a" and "b" around it, "ab" remains.
  const auto before = pieces_.begin() + (found - children_.begin());
  *before += before[1];
  pieces_.erase(before + 1);
  // Taken out before the erase, which would otherwise destroy the child.
  std::unique_ptr<tag> removed = std::move(*found);
  children_.erase(found);
  removed->parent_ = nullptr;
  return removed;
}

std::unique_ptr<rio_file> tag::GetBinary() const {
  const auto bytes = base64_decode(text().View());
  return bytes ? NewMemoryFile(*bytes) : nullptr;
}

bool tag::SetBinary(i_file& file) {
  text() = base64_encode(stream_read_rest(file));
  return file.ok();
}

}  // namespace CvXMLParser
