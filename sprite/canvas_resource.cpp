#include "sprite/canvas_resource.h"
#include <algorithm>
#include <vector>
#include "core/compression.h"
#include "sprite/image.h"
#include "sprite/paint.h"

namespace {

int32_t canvasCounter = 0;

// The pixel size of a side at a scale.
int64_t scaledSide(int side, int32_t scale)
{
    return (int64_t(side) * scale + 64) >> KR_FIXED_SHIFT;
}

// Sets the bits of every pixel whose alpha byte is not 0.
void setCoveredBits(KrHitMask* mask, const uint8_t* pixels, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width;) {
            if (!row[4 * x + 3]) {
                ++x;
                continue;
            }
            int start = x;
            while (x < width && row[4 * x + 3]) ++x;
            mask->SetRun(y, start, x - start);
        }
    }
}

// The first x of 0 .. n - 1 whose source index (x * step) >> 16 is at least
// s: the nearest-neighbour walk of the scaled draw, inverted.
int64_t firstLandingOn(int64_t s, int64_t step, int64_t n)
{
    if (step == 0) return s == 0 ? 0 : n;
    return std::min(n, ((s << 16) + step - 1) / step);
}

// The mask of the store drawn at sw x sh by nearest neighbour onto
// transparent black: a bit is set where the source pixel landing there keeps
// an alpha byte other than 0. Each source row that lands is blitted once (as
// the scaled draw blits it, pixel by pixel) and its covered runs are mapped
// to the columns they land on; a mask row from the same source row as the
// one above it is a copy. The work follows the store and the mask's words,
// never sw x sh pixels.
bool setScaledCoveredBits(KrHitMask* mask, const KrPixelStore& store, int sw, int sh)
{
    const int width = store.Width(), height = store.Height();
    const int64_t xStep = (int64_t(width) << 16) / sw, yStep = (int64_t(height) << 16) / sh;
    std::vector<uint8_t> blitted(size_t(width) * 4);
    KrPaintTarget target;
    if (!target.InitForMemory(width, 1, blitted.data())) return false;
    const KrColorFilter identity;
    const KrBlitter blit = target.SelectBlitter(identity, true);
    if (!blit) return false;
    int64_t lastRow = -1;
    for (int y = 0; y < sh; ++y) {
        const int64_t sy = (int64_t(y) * yStep) >> 16;
        if (sy == lastRow) {
            mask->CopyRow(y - 1, y);
            continue;
        }
        lastRow = sy;
        std::fill(blitted.begin(), blitted.end(), 0);
        const uint8_t* src = store.Row(int(sy));
        for (int x = 0; x < width; ++x) blit(&target, &blitted[size_t(x) * 4], src + size_t(x) * 4, 4, 1, &identity);
        for (int x = 0; x < width;) {
            if (!blitted[size_t(x) * 4 + 3]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && blitted[size_t(x) * 4 + 3]) ++x;
            const int64_t from = firstLandingOn(start, xStep, sw), to = firstLandingOn(x, xStep, sw);
            if (to > from) mask->SetRun(y, int(from), int(to - from));
        }
    }
    return true;
}

}  // namespace

KrCanvasResource::KrCanvasResource(const vekString& n, int width, int height)
{
    SetNameAndId(n, uint32_t(++canvasCounter));
    store.Create(width, height, true);
}

const vekString& KrCanvasResource::TypeName() const
{
    static const vekString typeName("Canvas");
    return typeName;
}

void KrCanvasResource::RemoveCanvas(KrImNode* canvas)
{
    auto it = std::find(canvases.begin(), canvases.end(), canvas);
    if (it != canvases.end()) canvases.erase(it);
}

void KrCanvasResource::Refresh()
{
    for (KrImNode* canvas : canvases) canvas->Invalidate();
    store.ReleaseTexture();
    if (store.HasAlpha()) collisionMaps.clear();
}

KrHitMask* KrCanvasResource::GetCollisionMap(KrImage* image)
{
    const int32_t xScale = image->Transform().xScale, yScale = image->Transform().yScale;
    for (const auto& map : collisionMaps)
        if (map->XScale() == xScale && map->YScale() == yScale) return map.get();
    KrHitMask* map = MakeCollisionMap(xScale, yScale);
    if (map) collisionMaps.emplace_back(map);
    return map;
}

KrHitMask* KrCanvasResource::MakeCollisionMap(int32_t xScale, int32_t yScale) const
{
    const bool unscaled = xScale == KR_FIXED_ONE && yScale == KR_FIXED_ONE;
    const int64_t w = unscaled ? store.Width() : scaledSide(store.Width(), xScale);
    const int64_t h = unscaled ? store.Height() : scaledSide(store.Height(), yScale);
    if (!KrHitMask::Fits(w, h)) return nullptr;
    std::unique_ptr<KrHitMask> mask(new KrHitMask(int(w), int(h), xScale, yScale));
    // A map without a column has no bit to set, however many rows it claims.
    if (w == 0 || h == 0) return mask.release();
    if (!store.HasAlpha()) {
        // Without alpha every pixel counts, whatever it holds.
        for (int y = 0; y < h; ++y) mask->SetRun(y, 0, int(w));
    } else if (unscaled) {
        setCoveredBits(mask.get(), store.Row(0), int(w), int(h));
    } else {
        // No larger than the pixels the scaled draw would cover may hold.
        if (w * h * 4 > int64_t(kMaxUnpackedSize)) return nullptr;
        if (w > 0 && h > 0 && store.Width() > 0 && store.Height() > 0 &&
            !setScaledCoveredBits(mask.get(), store, int(w), int(h)))
            return nullptr;
    }
    return mask.release();
}
