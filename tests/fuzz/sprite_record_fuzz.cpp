// Reads a sprite record body from the input and draws, hit-tests and
// unpacks every frame, and makes its collision map and canvas copy. The
// first byte picks the reader settings: bit 0 stored strings, bit 1
// scrambled, bits 2-4 the container's minor version; with bit 5 the body is
// a font's, measured and laid out as well. With bit 7 set the input is
// instead a canvas's stored pixels, unpacked by the method that bits 5-6
// pick, then drawn, hit and made into collision maps; with only bit 6 set
// it is a box (size, colour, kind, position and scale), drawn and hit.
// Built with clang and -fsanitize=fuzzer (not part of the default build).
#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include "core/reader_settings.h"
#include "sprite/box.h"
#include "sprite/canvas.h"
#include "sprite/font_resource.h"
#include "sprite/image.h"
#include "sprite/paint.h"
#include "sprite/resources.h"

namespace {

// Sizes the store accepts but that only slow the run down.
constexpr int64_t kLargePixels = 1 << 20;

SDL_RWops* gStream = nullptr;
SDL_RWops* inputStream()
{
    return gStream;
}

void exercise(KrFrame* f, KrPaintTarget* target)
{
    const KrRect clip(0, 0, target->width - 1, target->height - 1);
    KrColorFilter id, tinted;
    tinted.m[0] = 100;
    tinted.SetAlpha(90);
    tinted.UpdateFlags();
    for (int32_t scale : {2048, 3072, 700}) {
        KrTransform t;
        t.x = 8 * 2048;
        t.y = 8 * 2048;
        t.xScale = t.yScale = scale;
        KrRect b;
        f->CalcBounds(t, &b);
        f->Draw(target, t, id, clip);
        f->Draw(target, t, tinted, clip);
    }
    if (KrHitMask* m = f->CreateCollisionMap(2048, 2048)) KrHitMask::CountOverlap(0, -1, KrRect(0, 0, 40, 40), m, m);
    // Large copies take the same path as small ones, only slower.
    if (int64_t(f->width) * f->height < kLargePixels) {
        int dx, dy;
        std::unique_ptr<KrCanvasResource> copy(f->CreateCanvasResource(&dx, &dy));
    }
    auto near = [](int32_t origin, int d) {
        return int(std::clamp<int64_t>(int64_t(origin) + d, INT32_MIN, INT32_MAX));
    };
    for (int y = -1; y <= 16; ++y)
        for (int x = -1; x <= 16; ++x) f->HitTestPixel(near(f->offsetX, x), near(f->offsetY, y));
}

// An image of the given own scale, for the canvas's collision maps.
struct ScaledImage : KrNullImage {
    explicit ScaledImage(int32_t scale) { SetScale(scale, scale); }
};

void exerciseCanvas(const uint8_t* data, size_t size, KrPaintTarget* target)
{
    const int32_t versions[] = {16, 19, 20, 20};
    gameDataVersion = versions[(data[0] >> 5) & 3];
    if (size >= 13) {
        auto u32 = [&](size_t at) {
            return uint32_t(data[at]) | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
        };
        const int64_t w = u32(5), h = u32(9);
        if (KrPixelStore::SizeFits(w, h) && w * h > kLargePixels) return;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(data + 1, int(size - 1));
    KrCanvasResource canvas("fuzz", 1, 1);
    if (canvas.Store().Read(rw)) {
        KrTransform t;
        const KrRect clip(0, 0, target->width - 1, target->height - 1);
        canvas.Store().Draw(t, 0, target, KrColorFilter(), clip);
        t.xScale = t.yScale = 3000;
        canvas.Store().DrawScaled(t, target, KrColorFilter(), clip);
        for (int32_t scale : {2048, 1000, 5000}) {
            ScaledImage image(scale);
            if (KrHitMask* m = canvas.GetCollisionMap(&image)) KrHitMask::CountSet(3, -2, KrRect(0, 0, 60, 9), m);
        }
        KrCanvas shown(&canvas);
        shown.SetScale(3000, 2048);
        shown.SetPosSize(-3, 2, canvas.Width(), canvas.Height());
        shown.CalcTransform();
        for (int y = -2; y < 12; ++y)
            for (int x = -6; x < 12; ++x) shown.HitTest(x, y, 0, nullptr);
        canvas.Store().Resize(std::min(canvas.Width(), 1000) + 15, 20);
    }
    SDL_RWclose(rw);
}

// Signed 32-bit fields of the input from byte at; 0 past its end.
int32_t field(const uint8_t* data, size_t size, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < size; ++i) v |= uint32_t(data[at + i]) << (8 * i);
    return int32_t(v);
}

void exerciseBox(const uint8_t* data, size_t size, KrPaintTarget* target)
{
    KrBox box(field(data, size, 1), field(data, size, 5), uint32_t(field(data, size, 9)), field(data, size, 13) & 3);
    box.SetPos(field(data, size, 17), field(data, size, 21));
    box.SetScale(field(data, size, 25) & 0x7FFF, field(data, size, 29) & 0x7FFF);
    box.CalcTransform();
    const KrRect clips[] = {KrRect(0, 0, target->width - 1, target->height - 1), KrRect(3, 5, 20, 9)};
    for (const KrRect& clip : clips) box.Draw(target, clip);
    for (int y = -2; y < 42; y += 3)
        for (int x = -2; x < 42; x += 3) box.HitTest(x, y, x & 1, nullptr);
}

// Measures the input's own bytes as text and shows each glyph as the
// font's users lay text out.
void exerciseFont(KrFontResource* font, const uint8_t* data, size_t size, KrPaintTarget* target)
{
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int n = int(std::min<size_t>(size - 1, 64));
    font->StringWidthN(text, n);
    font->FontHeight();
    const KrRect clip(0, 0, target->width - 1, target->height - 1);
    KrTransform t;
    for (int i = 0; i < n; ++i) {
        KrFrame* glyph = font->GetGlyph(uint16_t(int16_t(int8_t(text[i]))));
        if (!glyph) continue;
        glyph->Draw(target, t, KrColorFilter(), clip);
        t.x = int32_t(uint32_t(t.x) + uint32_t(glyph->deltaX) * 2048u);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static SDL_Surface* s32 = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 40, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    static SDL_Surface* s16 = SDL_CreateRGBSurface(SDL_SWSURFACE, 40, 40, 16, 0x7C00, 0x03E0, 0x001F, 0);
    KrPaintTarget t32(s32), t16(s16);
    if (data[0] & 0x80) {
        exerciseCanvas(data, size, &t32);
        return 0;
    }
    if (data[0] & 0x40) {
        exerciseBox(data, size, &t32);
        exerciseBox(data, size, &t16);
        return 0;
    }
    dataStringsStored = data[0] & 1;
    scrambledStrings = (data[0] >> 1) & 1;
    dataFileMinorVersion = (data[0] >> 2) & 7;
    gameDataVersion = 0;
    gStream = SDL_RWFromConstMem(data + 1, int(size - 1));
    KrFrame::containerStream = inputStream;
    KrFontResource* font = nullptr;
    std::unique_ptr<KrSpriteResource> res;
    if (data[0] & 0x20)
        res.reset(font = KrFontResource::Read(gStream, true));
    else
        res.reset(KrSpriteResource::Read(gStream, true));
    if (font) {
        exerciseFont(font, data, size, &t32);
        exerciseFont(font, data, size, &t16);
    }
    if (res) {
        for (int a = 0; a < res->NumActions(); ++a) {
            KrAction* action = res->ActionAt(a);
            for (int i = 0; i < action->NumFrames(); ++i) {
                exercise(action->GetFrame(i), &t32);
                exercise(action->GetFrame(i), &t16);
            }
        }
    }
    KrFrame::containerStream = nullptr;
    SDL_RWclose(gStream);
    gStream = nullptr;
    return 0;
}
