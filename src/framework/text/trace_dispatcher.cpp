/*
 * Passes trace messages on to the registered sinks, on the calling thread. The dispatch functions
 * first drop what lies below the minimum level, then walk the map of sinks, whose key is the plain
 * text handler. A sink with its own handler for parameters or errors gets them as they are; for
 * the others the message is flattened to plain text. TraceParameter carries values from a Variant
 * to the sinks and back by copying their data.
 */
#include "framework/text/trace_dispatcher.h"

#include <map>

#include "framework/text/error_format.h"

namespace Processor {
namespace {

struct RichHandlers {
  TraceParamsHandler params;
  TraceErrorHandler error;
};

int minimum_level = kTraceInfo;

// Never destroyed, so that destructors may trace at exit.
std::map<TraceTextHandler, RichHandlers>& Sinks() {
  static auto* sinks = new std::map<TraceTextHandler, RichHandlers>;
  return *sinks;
}

// text; name="value", name="value"
String PlainText(String text, std::span<const NamedTraceParameter> parameters) {
  const char16_t* separator = u"; ";
  for (const auto& [name, value] : parameters) {
    text += separator + String(name) + u"=\"" + value.ToVariant().ToString() + u'"';
    separator = u", ";
  }
  return text;
}

// The overloads for std::monostate and Bytes win over the generic one, which leaves the choice of
// type to the constructors of Variant: an int32_t becomes a TLong, a std::string a TString.
struct VariantMaker {
  Variant operator()(std::monostate) const { return {}; }
  Variant operator()(const Bytes& bytes) const { return MakeRef<Binary>(bytes); }
  Variant operator()(const auto& value) const { return value; }
};

}  // namespace

TraceParameter TraceParameter::FromVariant(const Variant& variant) {
  switch (variant.GetType()) {
    case Variant::TDate:
      return {variant.GetDate()};
    case Variant::TDouble:
      return {variant.GetDouble()};
    case Variant::TLong:
      return {variant.GetLong()};
    case Variant::TULong:
      return {variant.GetULong()};
    case Variant::TString:
      return {variant.GetString()};
    case Variant::TLong64:
      return {variant.GetLong64()};
    case Variant::TULong64:
      return {variant.GetULong64()};
    case Variant::TIdentifier:
      return {variant.GetIdentifier()};
    case Variant::TBool:
      return {variant.GetBool()};
    // The bytes are copied out of the shared block, so the parameter does not depend on its
    // lifetime.
    case Variant::TBinary: {
      const ConstByteSpan bytes = variant.GetBinary()->bytes();
      return {Bytes(bytes.begin(), bytes.end())};
    }
    default:
      return {};
  }
}

Variant TraceParameter::ToVariant() const { return std::visit(VariantMaker(), value); }

int trace_get_level() { return minimum_level; }

void trace_set_level(int level) { minimum_level = level; }

void trace_register_sink(TraceTextHandler text, TraceParamsHandler params,
                         TraceErrorHandler error) {
  // The text handler is the key and the fallback, so a sink without one is ignored. Registering
  // the same one again replaces both of its other handlers.
  if (text) Sinks()[text] = {params, error};
}

void trace_unregister_sink(TraceTextHandler text) { Sinks().erase(text); }

void trace_dispatch_text(int level, int category, int code, const String& text) {
  if (level < minimum_level) return;
  for (const auto& [plain, rich] : Sinks()) plain(level, category, code, text);
}

void trace_dispatch_params(int level, int category, int code, const String& text,
                           std::span<const NamedTraceParameter> parameters) {
  if (level < minimum_level) return;
  // A handler must not unregister its own sink from here: erasing the entry would invalidate the
  // iterator of this loop.
  for (const auto& [plain, rich] : Sinks()) {
    if (rich.params) {
      rich.params(level, category, code, text, parameters);
    } else {
      plain(level, category, code, PlainText(text, parameters));
    }
  }
}

void trace_dispatch_error(int level, const ErrorRef& error) {
  if (level < minimum_level) return;
  const uint32_t code = error.Code();
  for (const auto& [plain, rich] : Sinks()) {
    if (rich.error) {
      rich.error(level, error);
    } else {
      // A plain sink gets the two parts of the error's code in place of category and number.
      plain(level, error_facility(code), error_number(code), FormatErrorFull(error));
    }
  }
}

}  // namespace Processor
