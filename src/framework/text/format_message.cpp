/*
 * Expands a message pattern in one pass from left to right. Format() collects literal text and
 * hands each opening brace to FormatPlaceholder(), which splits the placeholder into up to four
 * fields, expands nested ones first and lets Expand() pick the subformat and apply it to the
 * argument. Both loops read through Take(), so the position and the quotation state carry over
 * between levels, and a parser serves for one Format() call.
 */
#include "framework/text/format_message.h"

#include "framework/text/subformat.h"

namespace Processor {
namespace {

constexpr char16_t kQuote = u'\uF800';
// Bounds the recursion; a brace nested deeper than this is plain text.
constexpr int kDeepestNesting = 64;

class PatternParser {
 public:
  PatternParser(std::u16string_view pattern, std::span<const Variant> arguments)
      : rest_(pattern), arguments_(arguments) {}

  String Format() {
    String output;
    String literal;
    while (const auto unit = Take()) {
      if (quoted_ || *unit != u'{') {
        literal.append(*unit);
        continue;
      }
      const String text = FormatPlaceholder(0);
      // A placeholder that is never closed leaves only its last field.
      if (unclosed_) return output + text;
      output += std::exchange(literal, {}) + text;
    }
    return output + literal;
  }

 private:
  // The next unit that is not a quotation mark.
  std::optional<char16_t> Take() {
    for (; rest_.starts_with(kQuote); rest_.remove_prefix(1)) quoted_ = !quoted_;
    if (rest_.empty()) return std::nullopt;
    const char16_t unit = rest_.front();
    rest_.remove_prefix(1);
    return unit;
  }

  // Reads from behind the opening brace to behind the closing one.
  String FormatPlaceholder(int depth) {
    PlaceholderFields fields;
    const std::array order{&fields.argument, &fields.type, &fields.style, &fields.extra};
    size_t current = 0;
    while (const auto unit = Take()) {
      PatternField& field = *order[current];
      if (quoted_) {
        field.Append(*unit, true);
      } else if (*unit == u'}') {
        return Expand(fields, current > 0);
      } else if (*unit == u'{' && depth < kDeepestNesting) {
        const String nested = FormatPlaceholder(depth + 1);
        // The nested result goes in as literal units, so a "|" or "#" from an argument does not
        // act as part of a choice.
        for (const char16_t nested_unit : nested.View()) field.Append(nested_unit, true);
      } else if (*unit == u',' && current + 1 < order.size()) {
        // After the third comma the extra field takes the rest, further commas included.
        ++current;
      } else {
        field.Append(*unit, false);
      }
    }
    unclosed_ = true;
    return order[current]->text();
  }

  String Expand(const PlaceholderFields& fields, bool typed) const {
    const int64_t index = fields.argument.Number();
    // With two arguments "{5,number}" shows as "{5}".
    if (index < 0 || index >= std::ssize(arguments_)) return u'{' + fields.argument.text() + u'}';
    const Subformat subformat =
        typed ? FindSubformat(String(fields.type.text()).trim()) : SubformatSimple;
    try {
      return subformat ? subformat(arguments_[index], fields) : String();
    } catch (const Variant::Error&) {
      return {};  // The argument does not suit the placeholder.
    }
  }

  std::u16string_view rest_;
  std::span<const Variant> arguments_;
  bool quoted_ = false;
  bool unclosed_ = false;
};

}  // namespace

String vformat_message(const String& pattern, std::span<const Variant> arguments) {
  return PatternParser(pattern.View(), arguments).Format();
}

}  // namespace Processor
