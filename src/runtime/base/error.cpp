/*
 * Builds, reads, prints and frees chains of error records. Publish puts a finished record under a
 * shared pointer that frees it through DeleteChain, and nothing alters it afterwards, so SetCause
 * works on a copy.
 */
#include "runtime/base/error.h"

#include <new>
#include <ostream>

namespace {

template <typename Value>
const Value* FindParameter(const ErrorRecord& record, std::string_view name) {
  for (const ErrorParameter& parameter : record.parameters) {
    // The first parameter of that name decides: if it holds another type, the answer is null even
    // when a later one would fit.
    if (parameter.name == name) return std::get_if<Value>(&parameter.value);
  }
  return nullptr;
}

// Frees the causes in a loop, since a chain may be longer than the stack is deep.
void DeleteChain(ErrorRecord* record) {
  std::shared_ptr<const ErrorRecord> cause = std::move(record->cause);
  // The cause is already taken out, so this delete cannot recurse. The loop copies the next cause
  // before it drops the current record; that second reference stops the nested DeleteChain at
  // once. It ends at null or at a record that someone else holds.
  delete record;
  while (cause.use_count() == 1) cause = std::shared_ptr<const ErrorRecord>(cause->cause);
}

std::shared_ptr<const ErrorRecord> Publish(ErrorRecord record) {
  return {new ErrorRecord(std::move(record)), DeleteChain};
}

}  // namespace

int64_t ErrorRecord::GetNumber(std::string_view name) const {
  const auto* number = FindParameter<int64_t>(*this, name);
  return number != nullptr ? *number : 0;
}

const char* ErrorRecord::GetTextA(std::string_view name) const {
  const auto* value = FindParameter<std::string>(*this, name);
  return value != nullptr ? value->c_str() : nullptr;
}

const char16_t* ErrorRecord::GetTextW(std::string_view name) const {
  const auto* value = FindParameter<std::u16string>(*this, name);
  return value != nullptr ? value->c_str() : nullptr;
}

std::string ErrorRecord::GetNames() const {
  std::string names;
  for (const ErrorParameter& parameter : parameters) {
    if (&parameter != &parameters.front()) names += ',';
    names += parameter.name;
  }
  return names;
}

void ErrorRef::SetCause(const ErrorRef& cause) noexcept {
  if (!record_) {
    record_ = cause.record_;
    return;
  }
  try {
    // A new record points only to older ones, so no cycle forms even when `cause` is this error.
    // An earlier cause is replaced: A caused by B becomes A caused by C.
    ErrorRecord copy = *record_;
    copy.cause = cause.record_;
    record_ = Publish(std::move(copy));
  } catch (const std::bad_alloc&) {
    // The failure itself matters more than its cause.
  }
}

ErrorRef ErrorRef::CausedBy(const ErrorRef& cause) const noexcept {
  ErrorRef error = *this;
  error.SetCause(cause);
  return error;
}

ErrorRef make_error(ErrorOrigin origin) noexcept { return make_error_wtext(origin, {}); }

ErrorRef make_error_text(ErrorOrigin origin, const char* text) noexcept {
  return make_error_wtext(origin, text);
}

ErrorRef make_error_wtext(ErrorOrigin origin, const Processor::String& text,
                          std::vector<ErrorParameter> parameters) noexcept {
  if (origin.code == 0) return {};
  try {
    return ErrorRef(Publish({origin.code, origin.location.id(), text, std::move(parameters)}));
  } catch (const std::bad_alloc&) {
    return out_of_memory_error();
  }
}

ErrorRef out_of_memory_error() noexcept {
  // Static, so that it needs no allocation. Its pointer has a use count of 0, which also ends
  // DeleteChain's loop.
  static const ErrorRecord record{.code = kOutOfMemoryCode};
  // The pointer owns nothing, so making it allocates nothing.
  return ErrorRef(std::shared_ptr<const ErrorRecord>(std::shared_ptr<void>(), &record));
}

std::ostream& operator<<(std::ostream& stream, const ErrorRef& error) {
  if (!error) return stream << "no error";
  for (const ErrorRecord* record = error.Record(); record; record = record->cause.get()) {
    // std::hex would stick to the caller's stream, hence std::dec.
    stream << "error 0x" << std::hex << record->code << std::dec;
    if (!record->text.isEmpty()) stream << " \"" << record->text << '"';
    if (record->cause) stream << ", caused by ";
  }
  return stream;
}
