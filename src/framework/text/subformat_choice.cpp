// The subformats that choose among texts. Their style is a list `LIMIT RELATION MESSAGE|...`.

#include <cmath>
#include <cstdlib>

#include "framework/text/number_format.h"
#include "framework/text/subformat.h"
#include "texts/locale.h"

namespace Processor {
namespace {

constexpr std::u16string_view kRelations = u"#<>≤";

struct Case {
  String limit;
  String relations;
  String message;

  double Limit() const {
    return std::round(NumberFormat::Create(fmt_type::kGeneral)->Parse(limit).value);
  }
};

std::vector<Case> ReadCases(const PatternField& style) {
  std::vector<Case> cases(1);
  for (int32_t i = 0; i < style.text().length(); ++i) {
    Case& current = cases.back();
    const char16_t unit = style.text()[i];
    const bool syntax = !style.IsLiteral(i);
    const bool in_limit = current.relations.isEmpty();
    // A second '<' opens a tag of the message.
    const bool relation = syntax && current.message.isEmpty() &&
                          kRelations.find(unit) != kRelations.npos && (in_limit || unit != u'<');
    if (relation) {
      current.relations.append(unit);
    } else if (in_limit) {
      if (!syntax || unit != u' ') current.limit.append(unit);
    } else if (syntax && unit == u'|') {
      cases.emplace_back();
    } else {
      current.message.append(unit);
    }
  }
  return cases;
}

double ValueToCompare(const Variant& argument) {
  switch (argument.GetType()) {
    case Variant::TString:
      return argument.GetString().length();
    case Variant::TDate:
    case Variant::TDouble:
    case Variant::TLong:
    case Variant::TULong:
    case Variant::TLong64:
    case Variant::TULong64:
    case Variant::TBool:
      return argument.ToDouble();
    default:
      return 0;
  }
}

// Relations read as if the limit stood on their left and the value on their right.
bool Holds(double limit, char16_t relation, double value) {
  if (relation == u'<') return limit < value;
  if (relation == u'>') return limit > value;
  return limit == value;
}

enum PluralForm { kOne, kFew, kMany };

PluralForm PluralFormOf(double value) {
  if (std::atoi(CatalogueText(texts::kPluralRule)) != 0) return value == 1 ? kOne : kFew;
  if (!std::isfinite(value) || value != std::trunc(value)) return kFew;
  const int last_two_digits = static_cast<int>(std::fmod(std::abs(value), 100));
  const int last_digit = last_two_digits % 10;
  if (last_two_digits >= 5 && last_two_digits <= 20) return kMany;
  if (last_digit == 1) return kOne;
  return last_digit >= 2 && last_digit <= 4 ? kFew : kMany;
}

}  // namespace

String SubformatChoice(const Variant& argument, const PlaceholderFields& fields) {
  const double value = ValueToCompare(argument);
  for (const Case& option : ReadCases(fields.style)) {
    for (const char16_t relation : option.relations.View()) {
      if (Holds(option.Limit(), relation, value)) return option.message;
    }
  }
  return {};
}

String SubformatConcord(const Variant& argument, const PlaceholderFields& fields) {
  const int form = PluralFormOf(ValueToCompare(argument));
  const std::vector<Case> cases = ReadCases(fields.style);
  for (const Case& option : cases) {
    if (option.Limit() == form) return option.message;
  }
  return cases.back().message;
}

}  // namespace Processor
