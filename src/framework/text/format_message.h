// Message patterns: literal text with placeholders {argument,type,style,extra}.
//
//   {0}                                 the argument in the plain form of its type
//   {0,number,hex}                      also `simple`, and `integer,PATTERN`
//   {0,date,long}                       also `time`, `date_time`; short, medium, long, full
//   {0,size,MB}                         bytes, KB, MB, GB, TB, or no style for the best unit
//   {0,error,message}                   also `full`, `code`, `tag`, and `field,NAME`
//   {0,choice,0#none|0<some}            the first case whose limit the argument equals (#),
//                                       exceeds (<) or stays below (>)
//   {0,concord,0#день|1#дня|2#дней}     the form that agrees with the number
//   {0,ellipsis,40} {0,path_ellipsis,40}  shortened to that length
//
// Placeholders nest. Text between two U+F800 is literal, as is the text of every argument.
// Formatting never fails: a missing argument shows as "{5}", what cannot be written is left out.
#pragma once

#include <array>
#include <span>

#include "framework/text/variant.h"

namespace Processor {

// For argument lists that are put together at run time.
String vformat_message(const String& pattern, std::span<const Variant> arguments);

// format_message(texts::kCannotCreateDirectory, name, path, code)
template <typename... Arguments>
String format_message(const String& pattern, const Arguments&... arguments) {
  return vformat_message(pattern, std::array<Variant, sizeof...(Arguments)>{Variant(arguments)...});
}

}  // namespace Processor
