// The one kind of font there is: a bitmap font out of corvcode.cmf.
#include "gui/graphics/cmf_container.h"
#include "gui/graphics/font_registry.h"
#include "runtime/resource/resource.h"

namespace {

constexpr std::string_view kFontFile = "corvcode.cmf";

// The file stays in memory for as long as any font lives.
std::weak_ptr<const CMF_Container> loaded_container;

// Shares the container of the fonts now alive, or loads the file anew when there are none. A
// missing resource is treated as an empty file: the container then has no fonts, and whatever is
// created from it is invalid.
std::shared_ptr<const CMF_Container> sharedContainer() {
  if (auto container = loaded_container.lock()) return container;
  auto container = std::make_shared<CMF_Container>();
  container->load(
      load_resource(kFontFile).value_or(Bytes()));  // the fonts before any damage still serve
  loaded_container = container;
  return container;
}

class GrFontCMF final : public GrFont {
 public:
  explicit GrFontCMF(const GrFontRequest& request)
      : container_(sharedContainer()),
        font_(container_->matchFont(request.fixed_pitch, request.weight)),
        weight_(font_ ? font_->descriptor().weight.value() : request.weight) {}

  bool isValid() const override { return font_ != nullptr; }
  int getHeight() const override { return font_ ? font_->descriptor().height : 1; }
  int getAscent() const override { return font_ ? font_->descriptor().ascent : 1; }
  int getWeight() const override { return weight_; }
  // Without a font the weight is merely the requested one, which must not count as bold.
  bool isBold() const override { return font_ && weight_ >= kGrWeightBold; }

  int getTextWidth8(std::string_view text) const override { return advanceOf(grWidenCodes(text)); }

  int getTextWidth16(std::u16string_view text) const override {
    return advanceOf(text) + (isBold() ? static_cast<int>(text.size()) : 0);
  }

  // The copied glyph's bitmap still lies in the container's file, so it may be used only while
  // some font keeps that container alive.
  std::optional<GrGlyphInfo> getGlyphMetrics(char32_t code) const override {
    const GrGlyphInfo* glyph = glyphOf(code);
    return glyph ? std::optional(*glyph) : std::nullopt;
  }

 private:
  const GrGlyphInfo* glyphOf(char32_t code) const {
    return font_ ? font_->getGlyph(code) : nullptr;
  }

  // Counts 16-bit units, so a surrogate pair is looked up as two codes. A unit without even a
  // default glyph takes one pixel.
  int advanceOf(std::u16string_view text) const {
    int width = 0;
    for (const char16_t code : text) {
      const GrGlyphInfo* glyph = glyphOf(code);
      width += glyph ? glyph->advance : 1;
    }
    return width;
  }

  // The order of these three matters: the constructor finds the font in the container and the
  // weight in the font. The container also owns what `font_` points to.
  std::shared_ptr<const CMF_Container> container_;
  const CMF_Font* font_;
  int weight_;
};

}  // namespace

std::unique_ptr<GrFont> grCreateCmfFont(const GrFontRequest& request) {
  return std::make_unique<GrFontCMF>(request);
}
