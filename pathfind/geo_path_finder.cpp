/*
 * Fills a finder's tree with heap copies of the caller's boxes and, on destruction, empties it
 * before the mutex goes.
 */
#include "pathfind/geo_path_finder.h"

#include <cmath>

namespace {

void deleteBox(Box* box)
{
    delete box;
}

}  // namespace

GeoPathFinder::GeoPathFinder(const vekString& name)
    : tree(deleteBox), mutex(SDL_CreateMutex()), name(name)
{
    nodes.reserve(256);
}

GeoPathFinder::~GeoPathFinder()
{
    tree.RemoveAll();
    // Null when SDL_CreateMutex failed; GetOrCreate then deletes the new finder.
    if (mutex) SDL_DestroyMutex(mutex);
}

void GeoPathFinder::AddBox(const Box& box)
{
    Box* copy = new Box(box);
    tree.Insert(copy->Rect(), copy);
    boxesAltered = true;
}

void GeoPathFinder::RemoveAllBoxes()
{
    tree.RemoveAll();
}

std::vector<Box> GeoPathFinder::Boxes() const
{
    std::vector<Box> out;
    // Copies by value, so the result stays valid after the tree's boxes go.
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) out.push_back(**it);
    return out;
}
