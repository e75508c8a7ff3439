// The sunken one-pixel frame of a bordered widget: dark top and left
// edges, light bottom and right edges, from one base colour.
#pragma once
#include <cstdint>
#include <memory>
#include "sprite/box_resource.h"

class KrBox;
class KrImNode;

class KrBevelElement {
public:
    // Per colour channel, alpha kept: light = c * 195 / 256 + 60, dark =
    // c * 195 / 256.
    static uint32_t LightColour(uint32_t base);
    static uint32_t DarkColour(uint32_t base);

    // The four filled edge boxes "KrBevelElement".
    void Build(int32_t width, int32_t height, uint32_t baseColour, void* userData);
    // Their nodes under the parent (owned by the tree from then on).
    void AddToTree(KrImNode* parent);
    void Place();

    KrBox* Edge(int i) const { return boxes[i]; }

private:
    int32_t width = 0, height = 0;
    void* userData = nullptr;
    // Dark horizontal, dark vertical, light horizontal, light vertical.
    std::unique_ptr<KrBoxResource> resources[4];
    KrBox* boxes[4] = {};
};
