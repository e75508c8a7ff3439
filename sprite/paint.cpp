/*
 * Binds a paint target to its pixels, either a caller's surface or a new surface wrapped around a
 * memory block. Both ways release the previous surface, store the new one, copy its format into
 * the target's fields and then have the blitters filled in, an order that matters because
 * ReadPixelFormat reads the stored surface.
 */
#include "sprite/paint.h"
#include "sprite/blit.h"
#include <cstring>

void KrPaintTarget::Release()
{
    // Only the surface made by InitForMemory is owned; one given to Reset is just forgotten.
    if (ownsSurface && surface) SDL_FreeSurface(surface);
    surface = nullptr;
    ownsSurface = 0;
}

void KrPaintTarget::Reset(SDL_Surface* s)
{
    Release();
    // An entry left null makes drawing skip that case.
    for (KrBlitter& b : blitters) b = nullptr;
    stepBlitter = nullptr;
    unfilteredRuns = nullptr;
    surface = s;
    openGL = (s->flags & SDL_OPENGL) ? 1 : 0;
    ReadPixelFormat();
    krFillSurfaceBlitters(this);
}

bool KrPaintTarget::InitForMemory(int w, int h, void* mem)
{
    Release();
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(mem, w, h, 32, w * 4, 0xff0000, 0xff00, 0xff, 0xff000000);
    if (!s) return false;
    // SDL leaves the pixels of a preallocated surface alone when freeing it, so the block stays
    // with its owner.
    s->flags |= SDL_PREALLOC;
    surface = s;
    ownsSurface = 1;
    openGL = 0;
    ReadPixelFormat();
    krFillMemoryBlitters(this);
    return true;
}

void KrPaintTarget::ReadPixelFormat()
{
    const SDL_PixelFormat* f = surface->format;
    width = surface->w;
    height = surface->h;
    pitch = surface->pitch;
    bytesPerPixel = f->BytesPerPixel;
    pixels = static_cast<uint8_t*>(surface->pixels);
    redShift = f->Rshift;
    greenShift = f->Gshift;
    blueShift = f->Bshift;
    alphaShift = f->Ashift;
    redMask = f->Rmask;
    greenMask = f->Gmask;
    blueMask = f->Bmask;
    alphaMask = f->Amask;
    redLoss = f->Rloss;
    greenLoss = f->Gloss;
    blueLoss = f->Bloss;
    redByte = redShift / 8;
    greenByte = greenShift / 8;
    blueByte = blueShift / 8;
}

uint32_t mapSurfaceColour(const KrPaintTarget* t, uint8_t blue, uint8_t green, uint8_t red, uint8_t alpha)
{
    // Each channel goes in whole at its shift, matching the byte-by-byte store of putMappedPixel;
    // alpha has no place here.
    if (t->bytesPerPixel == 3)
        return uint32_t(red) << t->redShift | uint32_t(green) << t->greenShift | uint32_t(blue) << t->blueShift;
    return t->surface ? SDL_MapRGBA(t->surface->format, red, green, blue, alpha) : 0;
}
