// A block of 32-bit pixels that scripts draw on and canvas images show,
// with the collision maps made from it, one per scale.
#pragma once
#include <memory>
#include <vector>
#include "sprite/hit_mask.h"
#include "sprite/pixel_store.h"
#include "sprite/resource.h"

class KrImNode;

class KrCanvasResource : public KrResource {
public:
    // Transparent pixels with alpha; the id is the next canvas number.
    KrCanvasResource(const vekString& name, int width, int height);
    ~KrCanvasResource() override = default;
    KrCanvasResource(const KrCanvasResource&) = delete;
    KrCanvasResource& operator=(const KrCanvasResource&) = delete;

    int Type() const override { return KR_CANVAS_RESOURCE; }
    const vekString& TypeName() const override;
    KrCanvasResource* ToCanvasResource() override { return this; }
    // The map at the image's own scale, made on the first request; null
    // when a map of that scale would be too large.
    KrHitMask* GetCollisionMap(KrImage* image) override;

    // After the pixels changed: the canvases showing them are redrawn, and
    // maps that depend on the pixels are made again when next asked for.
    void Refresh();
    // The canvases that show this resource add and remove themselves.
    void AddCanvas(KrImNode* canvas) { canvases.push_back(canvas); }
    void RemoveCanvas(KrImNode* canvas);
    int NumCanvases() const { return int(canvases.size()); }
    void BackupPixels() { store.Backup(); }

    KrPixelStore& Store() { return store; }
    const KrPixelStore& Store() const { return store; }
    int Width() const { return store.Width(); }
    int Height() const { return store.Height(); }

private:
    KrHitMask* MakeCollisionMap(int32_t xScale, int32_t yScale) const;

    KrPixelStore store;
    std::vector<KrImNode*> canvases;
    std::vector<std::unique_ptr<KrHitMask>> collisionMaps;
};
