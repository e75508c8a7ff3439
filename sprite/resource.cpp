/*
 * Stores a resource's name and id together in one call.
 */
#include "sprite/resource.h"

void KrResource::SetNameAndId(const vekString& name, uint32_t id)
{
    resName = name;
    resId = id;
}
