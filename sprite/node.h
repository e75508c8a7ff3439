// The node tree: nodes, images, sprites and the tree that holds them.
#pragma once
#include "sprite/im_node.h"
#include "sprite/image.h"
#include "sprite/node_tree.h"
#include "sprite/sprite.h"
