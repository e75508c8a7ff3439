// Xlib keeps a few strings for the life of the process; the leak checker of
// sanitized builds is told to ignore them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\n";
}
