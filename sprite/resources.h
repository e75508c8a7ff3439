// The sprite engine's resources: the base class, sprites with their
// actions and frames.
#pragma once
#include "sprite/action.h"
#include "sprite/frame.h"
#include "sprite/resource.h"
#include "sprite/sprite_resource.h"
