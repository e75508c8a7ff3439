#include "pathfind/geo_path_finder.h"

#include <cmath>
#include <limits>

namespace {

void deleteBox(Box* box)
{
    delete box;
}

}  // namespace

GeoPathFinder::GeoPathFinder(const vekString& name)
    : signature(std::numeric_limits<double>::quiet_NaN()), tree(deleteBox), mutex(SDL_CreateMutex()), name(name)
{
    nodes.reserve(256);
}

GeoPathFinder::~GeoPathFinder()
{
    tree.RemoveAll();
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
    for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) out.push_back(**it);
    return out;
}

bool GeoPathFinder::CollectBoxHit(Box* box, void* list)
{
    static_cast<std::vector<Box*>*>(list)->push_back(box);
    return true;
}

bool GeoPathFinder::MergeBoxes()
{
    bool fusedAny = false;
    std::vector<Box*> list;
    bool restart = true;
    while (restart) {
        restart = false;
        for (Tree::Iterator it(tree); !it.AtEnd(); it.Next()) {
            Box* box = *it;
            bool fused = false;
            for (;;) {
                list.clear();
                tree.Search(box->Rect(), CollectBoxHit, &list);
                if (list.size() < 2 || !MergeBoxList(list)) break;
                fused = true;
                box = list.front();
            }
            if (fused) {
                fusedAny = restart = true;
                break;  // the tree changed under the iterator
            }
        }
    }
    boxesAltered = false;
    return fusedAny;
}

bool GeoPathFinder::MergeBoxList(std::vector<Box*>& list)
{
    bool mergedAny = false;
    bool again = true;
    while (again) {
        again = false;
        for (size_t i = 0; i < list.size() && !again; ++i) {
            for (size_t j = 0; j < list.size() && !again; ++j) {
                if (i == j || list[i] == list[j]) continue;
                Box* a = list[i];
                Box* b = list[j];
                if (Box::Contains(*b, *a)) {
                    tree.Remove(b->Rect(), b);
                } else if (((a->w == b->w && a->cx == b->cx) || (a->h == b->h && a->cy == b->cy)) &&
                           Box::Touches(*a, *b)) {
                    tree.SetDeleter(nullptr);  // a survives, grown
                    bool taken = tree.Remove(a->Rect(), a);
                    tree.SetDeleter(deleteBox);
                    if (!taken) continue;  // never filed twice
                    Box::Unite(*a, *b);
                    tree.Insert(a->Rect(), a);
                    tree.Remove(b->Rect(), b);
                } else {
                    continue;
                }
                list.erase(list.begin() + long(j));
                mergedAny = again = true;
            }
        }
    }
    return mergedAny;
}
