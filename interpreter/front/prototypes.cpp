#include "interpreter/front/prototypes.h"

namespace {

PrototypeCollection *collection = nullptr;
const size_t longestHeader = 255;

} // namespace

bool (*prototypesCollectable)() = nullptr;

void setPrototypeCollection(PrototypeCollection *c) { collection = c; }

bool collectingPrototypes() { return collection && (!prototypesCollectable || prototypesCollectable()); }

void collectPrototype(const std::string &header) {
    if (!collectingPrototypes() || header.size() > longestHeader)
        return;
    collection->addPrototype((header + ";").c_str());
}
