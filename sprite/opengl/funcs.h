// The OpenGL functions the engine calls, as one table of pointers that is
// filled from the library SDL loaded for an SDL_OPENGL video mode. Nothing
// links against OpenGL; everything that draws through it goes through krGl.
#pragma once
#include <GL/gl.h>

// Return type, name without the "gl" prefix, parameter list.
#define KR_GL_FUNCTIONS(F)                                                                                             \
    F(void, Begin, (GLenum))                                                                                           \
    F(void, BindTexture, (GLenum, GLuint))                                                                             \
    F(void, BlendFunc, (GLenum, GLenum))                                                                               \
    F(void, Clear, (GLbitfield))                                                                                       \
    F(void, ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                                                      \
    F(void, ClearDepth, (GLclampd))                                                                                    \
    F(void, ClipPlane, (GLenum, const GLdouble*))                                                                      \
    F(void, Color4f, (GLfloat, GLfloat, GLfloat, GLfloat))                                                             \
    F(void, DeleteTextures, (GLsizei, const GLuint*))                                                                  \
    F(void, Disable, (GLenum))                                                                                         \
    F(void, Enable, (GLenum))                                                                                          \
    F(void, End, (void))                                                                                               \
    F(void, Finish, (void))                                                                                            \
    F(void, GenTextures, (GLsizei, GLuint*))                                                                           \
    F(GLenum, GetError, (void))                                                                                        \
    F(void, GetIntegerv, (GLenum, GLint*))                                                                             \
    F(void, Hint, (GLenum, GLenum))                                                                                    \
    F(void, LoadIdentity, (void))                                                                                      \
    F(void, MatrixMode, (GLenum))                                                                                      \
    F(void, Ortho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))                                       \
    F(void, PixelStorei, (GLenum, GLint))                                                                              \
    F(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*))                                     \
    F(void, ShadeModel, (GLenum))                                                                                      \
    F(void, TexCoord2f, (GLfloat, GLfloat))                                                                            \
    F(void, TexEnvfv, (GLenum, GLenum, const GLfloat*))                                                                \
    F(void, TexEnvi, (GLenum, GLenum, GLint))                                                                          \
    F(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*))                \
    F(void, TexParameteri, (GLenum, GLenum, GLint))                                                                    \
    F(void, Translatef, (GLfloat, GLfloat, GLfloat))                                                                   \
    F(void, Vertex3f, (GLfloat, GLfloat, GLfloat))                                                                     \
    F(void, Vertex3i, (GLint, GLint, GLint))                                                                           \
    F(void, Viewport, (GLint, GLint, GLsizei, GLsizei))

struct KrGlFunctions {
#define KR_GL_POINTER(ret, name, params) ret(APIENTRY* name) params = nullptr;
    KR_GL_FUNCTIONS(KR_GL_POINTER)
#undef KR_GL_POINTER
};

// The table in use; all null until krLoadGlFunctions succeeds.
extern KrGlFunctions krGl;

// Fills the table from the current SDL_OPENGL mode; false, leaving it
// empty, when any function is missing.
bool krLoadGlFunctions();
// Whether the table is filled (a test may fill it with its own functions).
bool krGlLoaded();
