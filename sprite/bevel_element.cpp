/*
 * Draws a bevel as four one-pixel-thick boxes. Build creates their resources in two shades of the
 * base colour, AddToTree makes a node for each resource, and Place moves the nodes to the edges
 * using the size Build stored, so the calls go in that order.
 */
#include "sprite/bevel_element.h"
#include "sprite/box.h"
#include "sprite/engine.h"

namespace {

uint32_t shade(uint32_t base, uint32_t lift)
{
    uint32_t out = base & 0xFF000000u;
    // A channel of 255 gives 194, or 254 with the lift of 60, so no sum overflows its byte.
    for (int shift = 0; shift < 24; shift += 8) out |= ((((base >> shift) & 0xFF) * 195 / 256 + lift) & 0xFF) << shift;
    return out;
}

}  // namespace

uint32_t KrBevelElement::LightColour(uint32_t base)
{
    return shade(base, 60);
}

uint32_t KrBevelElement::DarkColour(uint32_t base)
{
    return shade(base, 0);
}

void KrBevelElement::Build(int32_t w, int32_t h, uint32_t base, void* owner)
{
    width = w;
    height = h;
    userData = owner;
    const vekString name("KrBevelElement");
    const uint32_t dark = DarkColour(base), light = LightColour(base);
    resources[0].reset(new KrBoxResource(name, width, 1, dark, KR_BOX_FILLED));
    resources[1].reset(new KrBoxResource(name, 1, height, dark, KR_BOX_FILLED));
    resources[2].reset(new KrBoxResource(name, width, 1, light, KR_BOX_FILLED));
    resources[3].reset(new KrBoxResource(name, 1, height, light, KR_BOX_FILLED));
}

void KrBevelElement::AddToTree(KrImNode* parent)
{
    for (int i = 0; i < 4; ++i) {
        if (!resources[i]) continue;
        boxes[i] = new KrBox(resources[i].get());
        boxes[i]->SetUserData(userData);
        krEngine->Tree()->AddNode(boxes[i], parent);
    }
}

void KrBevelElement::Place()
{
    // In the order of resources; for 100 x 20 the light edges go to y = 19 and x = 99.
    const int32_t at[4][2] = {{0, 0}, {0, 0}, {0, height - 1}, {width - 1, 0}};
    for (int i = 0; i < 4; ++i)
        if (boxes[i]) boxes[i]->SetPos(at[i][0] * KR_FIXED_ONE, at[i][1] * KR_FIXED_ONE);
}
