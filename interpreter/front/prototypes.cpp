/*
 * Keeps the host's prototype collection in the shared front-end state and forwards a header to it
 * while one is set and the runtime's check, if installed, agrees.
 */
#include "interpreter/front/prototypes.h"
#include "interpreter/front/front_state.h"

namespace {

const size_t longestHeader = 255;

}  // namespace

void setPrototypeCollection(PrototypeCollection* c)
{
    frontState().prototypes = c;
}

bool collectingPrototypes()
{
    return frontState().prototypes && (!frontState().prototypesCollectable || frontState().prototypesCollectable());
}

void collectPrototype(const std::string& header)
{
    if (!collectingPrototypes() || header.size() > longestHeader) return;
    frontState().prototypes->addPrototype((header + ";").c_str());
}
