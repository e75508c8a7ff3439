// Drawing the engine's tree through OpenGL: the frame around the walk and
// the walk itself, which lets every visible image draw itself.
#pragma once
#include <cstdint>

class KrImNode;
class KrPaintTarget;
struct KrRect;

// The tree order of the image being drawn: the depth of its quads.
extern int32_t krGlDepth;

// Every visible image of the subtree that meets the window draws itself
// on the OpenGL target, front last.
void krDrawWalkOpenGL(const KrRect& window, KrImNode* node, KrPaintTarget* target);
