#include "sprite/canvas_resource.h"
#include <algorithm>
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

} // namespace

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
    if (!store.HasAlpha()) {
        // Without alpha every pixel counts, whatever it holds.
        for (int y = 0; y < h; ++y) mask->SetRun(y, 0, int(w));
    } else if (unscaled) {
        setCoveredBits(mask.get(), store.Row(0), int(w), int(h));
    } else {
        if (w * h * 4 > int64_t(kMaxUnpackedSize)) return nullptr;
        std::vector<uint8_t> scaled(size_t(w) * size_t(h) * 4, 0);
        KrPaintTarget target;
        if (w > 0 && h > 0) {
            if (!target.InitForMemory(int(w), int(h), scaled.data())) return nullptr;
            KrTransform t;
            t.xScale = xScale;
            t.yScale = yScale;
            store.DrawScaled(t, &target, KrColorFilter(), KrRect(0, 0, int(w) - 1, int(h) - 1));
            setCoveredBits(mask.get(), scaled.data(), int(w), int(h));
        }
    }
    return mask.release();
}
