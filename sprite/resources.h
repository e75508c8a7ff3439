// The sprite engine's resources: the base class, sprites with their
// actions and frames, canvases and the collision maps of both.
#pragma once
#include "sprite/canvas_resource.h"
#include "sprite/hit_mask.h"
#include "sprite/pixel_store.h"
#include "sprite/resource.h"
#include "sprite/sprite_action.h"
#include "sprite/sprite_frame.h"
#include "sprite/sprite_resource.h"
