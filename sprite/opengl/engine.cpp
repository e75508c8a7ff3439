// The engine's OpenGL screen: its state after a mode change and the frame
// that draws the whole tree through OpenGL.
#include "sprite/engine.h"
#include "sprite/image.h"
#include "sprite/opengl/funcs.h"
#include "sprite/opengl/texture.h"
#include "sprite/opengl/walk.h"

// Carries the current node's tree order to KrFrame::DrawOpenGL, which has no parameter for it.
int32_t krGlDepth = 0;

// Descends as KrNodeTree::DrawWalk does, back to front. Tree orders must be current, as they
// become the z values of the quads.
void krDrawWalkOpenGL(const KrRect& window, KrImNode* node, KrPaintTarget* target)
{
    if (!node->Bounds().IsEmpty() && node->IsVisibleInTree() && node->Bounds().Intersect(window)) {
        if (KrImage* image = node->ToImage()) {
            krGlDepth = node->TreeOrder();
            image->Draw(target, window);
        }
    }
    for (KrImNode* c = node->FirstChild(); c; c = c->NextSibling())
        if (!c->SubtreeBounds().IsEmpty() && c->SubtreeBounds().Intersect(window) && c->IsVisibleInTree())
            krDrawWalkOpenGL(window, c, target);
}

void KrSpriteEngine::InitOpenGL(int width, int height, float red, float green, float blue)
{
    // Runs before the function table is checked, so old textures are dropped even when loading
    // fails and the method returns early.
    KrTexture::FlushAll();
    if (!krGlLoaded() && !krLoadGlFunctions()) return;
    krGl.Viewport(0, 0, width, height);
    krGl.ClearColor(red, green, blue, 255.0f);
    krGl.ClearDepth(1.0);
    krGl.ShadeModel(GL_FLAT);
    krGl.MatrixMode(GL_PROJECTION);
    krGl.LoadIdentity();
    // One unit is one pixel with y growing downwards. The z range has to hold the tree orders,
    // since a vertex beyond 50000 would be clipped.
    krGl.Ortho(0, width, height, 0, -50000, 50000);
    krGl.MatrixMode(GL_MODELVIEW);
    krGl.LoadIdentity();
    // Shifts whole coordinates off the pixel edges, so that rounding picks the same pixels for
    // lines and quads.
    krGl.Translatef(0.375f, 0.375f, 0);
    krGl.MatrixMode(GL_MODELVIEW);
    krGl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    krGl.Enable(GL_TEXTURE_2D);
    krGl.Enable(GL_BLEND);
    krGl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    krGl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    krGl.Disable(GL_DITHER);
}

void KrSpriteEngine::DrawOpenGLFrame()
{
    if (!krGlLoaded()) return;
    const KrRect& w = window;
    krGl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The clear covers the whole buffer, the fill colour just the window.
    if (fillBackground) {
        krGl.BindTexture(GL_TEXTURE_2D, 0);
        krGl.Color4f(float((fillColour >> 16) & 255) / 255.0f, float((fillColour >> 8) & 255) / 255.0f,
                     float(fillColour & 255) / 255.0f, 1.0f);
        krGl.Begin(GL_QUADS);
        krGl.Vertex3i(w.xmin, w.ymin, 0);
        krGl.Vertex3i(w.xmax + 1, w.ymin, 0);
        krGl.Vertex3i(w.xmax + 1, w.ymax + 1, 0);
        krGl.Vertex3i(w.xmin, w.ymax + 1, 0);
        krGl.End();
    }
    const bool clipped = w != screenRect;
    if (clipped) {
        // A plane keeps points where its equation is not negative: xmin 10 gives x - 10, and xmax
        // 99 gives 100 - x, which retains all of pixel 99.
        const GLdouble planes[4][4] = {{1, 0, 0, -GLdouble(w.xmin)},
                                       {-1, 0, 0, GLdouble(w.xmax) + 1},
                                       {0, 1, 0, -GLdouble(w.ymin)},
                                       {0, -1, 0, GLdouble(w.ymax) + 1}};
        for (int i = 0; i < 4; ++i) {
            krGl.ClipPlane(GLenum(GL_CLIP_PLANE0 + i), planes[i]);
            krGl.Enable(GLenum(GL_CLIP_PLANE0 + i));
        }
    }
    krDrawWalkOpenGL(w, tree->Root(), &paintTarget);
    // Left enabled, the planes would also cut the next frame's background.
    if (clipped)
        for (int i = 0; i < 4; ++i) krGl.Disable(GLenum(GL_CLIP_PLANE0 + i));
    display.swapBuffers();
}
