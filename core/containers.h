// The container templates: GlDynArray, GlSList, GlMap with GlMapCursor,
// GlInsideNode, and the hash functors of the maps.
#pragma once
#include "core/gl_dynarray.h"
#include "core/gl_hash.h"
#include "core/gl_insidenode.h"
#include "core/gl_map.h"
#include "core/gl_slist.h"
