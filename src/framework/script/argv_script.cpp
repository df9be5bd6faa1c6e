/*
 * Turns program arguments into name and value pairs and gives them to a script until one fails.
 * ArgvScriptProcessor passes the arguments in order to an ArgumentReader, which converts the bytes
 * to Unicode and calls process_argument. A name may wait there for the next argument, so Finish
 * must follow the last one.
 */
#include "framework/script/argv_script.h"

#include <optional>

#include "framework/text/converter.h"
#include "framework/text/trace.h"
#include "texts/scripts.h"

namespace Processor {
namespace {

constexpr int kTraceArgumentFailed = 100;

std::unique_ptr<Converter> CreateArgumentConverter() {
  if (CodePage().IsOpen()) return Converter::Create(ConverterKind::kDefault);
  trace_message(kTraceDebug, 0, 0, "ArgvScriptProcessor: filed to create defaut converter");
  return Converter::Create(ConverterKind::kLatin1);
}

// What follows the switch characters; nothing if the argument is a plain value.
std::optional<std::string_view> SwitchBody(std::string_view argument) {
  if (argument.starts_with("--")) return argument.substr(2);
  if (argument.starts_with('-') || argument.starts_with('/')) return argument.substr(1);
  return std::nullopt;
}

class ArgumentReader {
 public:
  explicit ArgumentReader(BaseScript& script) : script_(script) {}

  // For `--size:` and then `10`, the first call finds nothing after the colon and keeps `size`;
  // the second sees a plain value and hands over size = 10. If a switch comes instead, Finish
  // first gives `size` an empty value.
  bool Take(std::string_view argument) {
    const auto body = SwitchBody(argument);
    if (!body) return HandOver(TakePendingName(), argument);
    if (!Finish()) return false;

    // Only the first colon divides, so `-path:c:x` gives path = c:x.
    const size_t colon = body->find(':');
    if (colon == body->npos) return HandOver(*body, {});
    const std::string_view name = body->substr(0, colon);
    const std::string_view value = body->substr(colon + 1);
    if (!value.empty()) return HandOver(name, value);
    pending_name_ = name;
    return true;
  }

  // A name that still waits for its value gets an empty one.
  bool Finish() { return !pending_name_ || HandOver(TakePendingName(), {}); }

 private:
  std::string_view TakePendingName() {
    return std::exchange(pending_name_, std::nullopt).value_or(std::string_view());
  }

  bool HandOver(std::string_view name, std::string_view bytes) {
    const std::optional<String> value = bytes.empty() ? String() : converter_->ToUnicode(bytes);
    // A script that passes the pair over does not stop the reading; a failed conversion does.
    return value && process_argument(script_, name, *value) != ScriptResult::kFailed;
  }

  BaseScript& script_;
  const std::unique_ptr<Converter> converter_ = CreateArgumentConverter();
  // Points into the argument itself, which must outlive the reader.
  std::optional<std::string_view> pending_name_;
};

}  // namespace

bool ArgvScriptProcessor(BaseScript& script, std::span<const char* const> arguments) {
  ArgumentReader reader(script);
  for (size_t index = 1; index < arguments.size(); ++index) {
    if (!reader.Take(arguments[index])) return false;
  }
  return reader.Finish();
}

ScriptResult process_argument(BaseScript& script, std::string_view name, String value) {
  if (value.charAt(0) == u'"') {
    value.remove(0, 1);
    // `"abc"` is `abc"` by now and becomes `abc`; a lone quote is already empty and has nothing
    // more to lose.
    if (!value.isEmpty()) value.truncate(value.length() - 1);
  }
  CvXMLParser::tag element("");
  element.SetAttribute(std::string(name), value);

  const ScriptResult result = script.Process(element);
  if (result == ScriptResult::kFailed) {
    trace_format(kTraceWarning, kTraceFramework, kTraceArgumentFailed, texts::kCannotSetPair,
                 String(name), TraceableValue(element, name, value));
  }
  return result;
}

}  // namespace Processor
