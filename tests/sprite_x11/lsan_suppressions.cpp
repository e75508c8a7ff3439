// Xlib and the OpenGL driver keep a few strings and tables for the life of
// the process; the leak checker of sanitized builds is told to ignore them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:_dri.so\nleak:libGLX_mesa.so\nleak:libglapi.so\n";
}
