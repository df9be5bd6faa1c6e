// fonts.xml:
//
//   <fonts>
//     <substitute> <font face="asked for"> ... </font> </substitute>
//     <font face="defined" type="cmf" file=".." metrics=".." size=".." weight="bold"/>
//   </fonts>
//
// A <font> sets its attributes on the request. It may hold <switch by="size"> or
// <switch by="weight">, whose first matching <case value=".."> or <default> holds more <font>s.
#include "gui/graphics/font_registry.h"

#include <cstdio>
#include <map>

#include "files/layer/process_root.h"
#include "runtime/resource/resource.h"
#include "runtime/xml/document.h"

using CvXMLParser::tag;

namespace {

constexpr std::string_view kRegistryFile = "fonts.xml";
constexpr int kHeaviestRegularWeight = 600;

std::unique_ptr<tag> registry;
std::map<GrFontType, GrFontFactory> factories;

auto childrenNamed(const tag& element, std::string_view name) {
  return element.children() |
         std::views::filter([name](const tag& child) { return child.name() == name; });
}

void applyAttributes(GrFontRequest& request, const tag& font) {
  request.face = font.GetNarrowAttribute("face", request.face);
  request.file = font.GetNarrowAttribute("file", request.file);
  request.metrics = font.GetNarrowAttribute("metrics", request.metrics);
  request.size = font.GetAttribute("size", request.size);
  if (font.FindAttribute("weight")) {
    request.weight = font.GetNarrowAttribute("weight") == "bold" ? kGrWeightBold : kGrWeightRegular;
  }
  const std::string type = font.GetNarrowAttribute("type");
  if (type == "cmf") request.type = GrFontType::kCmf;
  if (type == "ft") request.type = GrFontType::kScalable;
}

const tag* grSelectSwitchCase(const tag& choice, const GrFontRequest& context) {
  const std::string by = choice.GetNarrowAttribute("by");
  std::optional<std::string> key;
  if (by == "size") key = std::to_string(context.size);
  if (by == "weight") key = context.weight > kHeaviestRegularWeight ? "bold" : "regular";
  for (const tag& branch : choice.children()) {
    if (branch.name() == "default" || branch.GetNarrowAttribute("value") == key) return &branch;
  }
  return nullptr;
}

// The switches test `context`, which may be `request` itself.
void grApplyFontElement(GrFontRequest& request, const tag& font, const GrFontRequest& context) {
  applyAttributes(request, font);
  for (const tag& choice : childrenNamed(font, "switch")) {
    const tag* branch = grSelectSwitchCase(choice, context);
    if (!branch) continue;
    for (const tag& inner : childrenNamed(*branch, "font")) {
      grApplyFontElement(request, inner, context);
    }
  }
}

void grApplySubstitution(GrFontRequest& resolved, const tag& rules, const GrFontRequest& asked) {
  for (const tag& rule : childrenNamed(rules, "font")) {
    const std::string face = rule.GetNarrowAttribute("face");
    if (face.empty() || face == asked.face) return grApplyFontElement(resolved, rule, asked);
  }
}

GrFontRequest grResolveFont(const tag& root, const GrFontRequest& asked) {
  GrFontRequest resolved = asked;
  if (const tag* rules = root.FindChild("substitute")) grApplySubstitution(resolved, *rules, asked);
  for (const tag& definition : childrenNamed(root, "font")) {
    if (definition.GetNarrowAttribute("face") != resolved.face) continue;
    grApplyFontElement(resolved, definition, resolved);
    return resolved;
  }
  std::fprintf(stderr, "GRAPHAPI: Warning! Face \"%s\" is not found\r\n", resolved.face.c_str());
  return resolved;
}

std::unique_ptr<i_file> openRegistryFile() {
  if (const auto folder = process_root_dir()->OpenDir(u".")) {
    if (auto file = folder->OpenFile(grWidenCodes(kRegistryFile), /*shared=*/false)) return file;
  }
  return OpenResource(kRegistryFile);
}

}  // namespace

void grLoadFonts() {
  grRegisterFontType(GrFontType::kCmf, grCreateCmfFont);
  // No outline renderer ships with the program, so the bitmap fonts stand in for the outline
  // faces that fonts.xml names, as the fallback for a type without a factory would: they take
  // only the weight and the pitch of a request, which the definitions leave as asked. Without
  // this every start warned once for each size of the standard face.
  grRegisterFontType(GrFontType::kScalable, grCreateCmfFont);
  registry.reset();
  const auto file = openRegistryFile();
  if (XmlPosition fault; file && !load_xml_document(registry, *file, &fault)) {
    registry.reset();
    std::fprintf(stderr, "GRAPHAPI: filed to parse substitutes line:%d column:%d\n", fault.line,
                 fault.column);
  }
}

void grUnloadFonts() { registry.reset(); }

void grRegisterFontType(GrFontType type, GrFontFactory factory) { factories[type] = factory; }

std::unique_ptr<GrFont> grCreateFont(std::string_view face, int size, bool fixed_pitch, int weight,
                                     bool deep_display) {
  const GrFontRequest asked{.face = std::string(face),
                            .file = std::string(face),
                            .size = size,
                            .weight = weight,
                            .fixed_pitch = fixed_pitch,
                            .deep_display = deep_display};
  const GrFontRequest resolved = registry ? grResolveFont(*registry, asked) : asked;
  if (const GrFontFactory factory = factories[resolved.type]) {
    if (auto font = factory(resolved); font->isValid()) return font;
  } else {
    std::fprintf(stderr, "GRAPHAPI: Warning! Unknown font type %d\r\n",
                 static_cast<int>(resolved.type));
  }
  return grCreateCmfFont(asked);
}
