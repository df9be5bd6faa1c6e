// Markup strings: text with tags in angle brackets. The parser knows only the syntax; each tag's
// meaning is its format's.
#include <algorithm>

#include "gui/richtext/text_format.h"
#include "gui/richtext/text_layout.h"

namespace {

// After a line break and at the start; after text; after a tag that drops the next line feed.
enum LineState { kAfterBreak = 1, kAfterText = 0, kDropLineFeed = 4 };

// Takes the value of the first "name" in the tag: tooltip name='a' gives a. Double quotes count
// only when no single quote follows the word, and a missing name or closing quote gives an empty
// string.
UiString tooltipName(std::u16string_view tag) {
  const size_t name = tag.find(u"name");
  if (name == std::u16string_view::npos) return {};
  const std::u16string_view rest = tag.substr(name);
  char16_t quote = u'\'';
  size_t open = rest.find(quote);
  if (open == std::u16string_view::npos) {
    quote = u'"';
    open = rest.find(quote);
  }
  if (open == std::u16string_view::npos) return {};
  const size_t close = rest.find(quote, open + 1);
  if (close == std::u16string_view::npos) return {};
  return UiString(rest.substr(open + 1, close - open - 1));
}

}  // namespace

bool CvTextLayout::parseMarkup(const UiString& text) { return parseMarkup(text.view()); }

// One pass over the text with two independent modes: in_tag gathers a slice for process, capturing
// copies raw markup for a tooltip. Plain characters reach text_ only when both are off.
bool CvTextLayout::parseMarkup(std::u16string_view text) {
  viewport_ = {};
  clearContent();
  bool literal = false;
  bool in_tag = false;
  size_t tag_start = 0;
  bool capturing = false;
  std::u16string captured;
  UiString tip_name;
  int line_state = kAfterBreak;
  const auto process = [&](std::u16string_view tag) {
    if (tag.starts_with(u"tooltip")) {
      capturing = true;
      tip_name = tooltipName(tag);
      captured.clear();
    } else if (tag.starts_with(u"/tooltip")) {
      // The capture ran up to the end tag's ">"; the tag itself is no part of the tip.
      std::u16string_view tip(captured);
      // With "Hi</tooltip>" captured, the cut at the last "</" leaves "Hi".
      if (const size_t end = tip.rfind(u"</"); end != tip.npos) tip = tip.substr(0, end);
      defineTooltip(tip_name, UiString(tip));
      tip_name = UiString();
      captured.clear();
      capturing = false;
    } else if (!capturing) {
      // Tags inside a tooltip are not applied here; they stay as markup in the captured text.
      CvTextFormatContext context;
      const int result = applyTag(tag, context);
      // Only a line feed directly after the tag is dropped, because the next other character
      // resets line_state. Two line feeds after such a tag therefore give one break.
      if (finishTag(result, context)) line_state = kDropLineFeed;
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (capturing) captured += unit;
    if (unit == u'\n') {
      // In a block with BLOCK_KEEP_LINES a line feed adds nothing to text_ and leaves line_state
      // as it was.
      if (!current_->is(BLOCK_KEEP_LINES)) {
        if (line_state != kDropLineFeed) insertHardBreak(-1);
        line_state = kAfterBreak;
      }
      continue;
    }
    if (unit == kTextLiteral) {
      // Between two of these marks angle brackets are ordinary characters. The mark is left out of
      // text_ but stays in a tag's slice, where applyTag reads it as a quote.
      literal = !literal;
      continue;
    }
    if (unit == u'<' && !literal) {
      if (in_tag) {
        process(text.substr(tag_start, i - tag_start));
        in_tag = false;
        literal = false;
      } else {
        in_tag = true;
        tag_start = i + 1;
      }
      continue;
    }
    if (unit == u'>' && !literal && in_tag) {
      process(text.substr(tag_start, i - tag_start));
      in_tag = false;
      literal = false;
      continue;
    }
    line_state = kAfterText;
    if (!in_tag && !capturing) text_.push_back(unit);
  }
  // A tag still open at the end of the input is never processed, and a tooltip without its end tag
  // is never defined.
  finishContent();
  return true;
}

// Splits a tag at unquoted spaces and equals signs: "img src='a b'" gives the tokens img, src and
// "a b". An end tag is not split; all that follows its slash is the name.
int CvTextLayout::applyTag(std::u16string_view tag, CvTextFormatContext& context) {
  context.layout = this;
  context.style = &style_;
  context.block = current_;
  context.position = textLength();
  for (UiString& token : context.tokens) token = UiString();
  enum { kStart, kEnd, kSelfClosing } kind = kStart;
  if (tag.starts_with(u'/')) {
    kind = kEnd;
    context.tokens[0] = UiString(tag.substr(1));
    context.count = 0;
  } else {
    if (tag.ends_with(u'/')) {
      kind = kSelfClosing;
      tag.remove_suffix(1);
    }
    int index = 0;
    char16_t quote = 0;
    std::u16string token;
    for (const char16_t unit : tag) {
      if (quote == 0 && (unit == u' ' || unit == u'=')) {
        context.tokens[index] = UiString(std::u16string_view(token));
        token.clear();
        if (++index >= CvTextFormatContext::kTokens) break;
      } else if (unit == u'\'' || unit == u'"' || unit == kTextLiteral) {
        if (quote == 0) {
          quote = unit;
        } else if (quote == unit) {
          quote = 0;
        } else {
          // A different quote mark inside a quoted value is part of that value.
          token += unit;
        }
      } else {
        token += unit;
      }
    }
    if (index < CvTextFormatContext::kTokens) {
      context.tokens[index] = UiString(std::u16string_view(token));
    } else {
      // The token array is full, so the rest of the tag is ignored.
      index = CvTextFormatContext::kTokens - 1;
    }
    context.count = index;
  }
  UiString name = context.tokens[0];
  name.trim().lower();
  context.tokens[0] = name;
  const CvTextFormat* format = CvTextFormat::find(name);
  // finishTag inserts nothing for this result, so an unknown tag disappears from the text, whereas
  // formatForElement writes an unknown element's name out.
  if (!format) return TEXT_UNKNOWN;
  switch (kind) {
    case kStart:
      return format->open(context);
    case kEnd:
      return format->close(context);
    case kSelfClosing:
      // Only the result of close reaches finishTag; that of open is discarded.
      format->open(context);
      return format->close(context);
  }
  return TEXT_UNKNOWN;
}

// Carries out what a format answered, for parsed tags and for Loader's elements. The return value
// says whether the next line feed is dropped, which matters only to parseMarkup.
bool CvTextLayout::finishTag(int result, CvTextFormatContext& context) {
  bool drop = false;
  switch (result) {
    case TEXT_ROW_END:
    case TEXT_CELL_END:
    case TEXT_TABLE_END:
    case TEXT_DROP_LINE_FEED:
      drop = true;
      break;
    case TEXT_BREAK:
      insertHardBreak(-1);
      break;
    case TEXT_INSERT:
      insertText(-1, context.text.view());
      break;
    default:
      break;
  }
  // Done after every tag, whatever its result, since the format can change style_ through
  // context.style.
  setStyleAt(-1, style_);
  return drop;
}
