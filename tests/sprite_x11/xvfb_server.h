// A private X server of a chosen depth whose framebuffer can be read back
// from its XWD file: the screenshot the tests compare.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

class XvfbServer {
public:
    XvfbServer(int width, int height, int depth);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return display >= 0; }
    std::string Display() const { return ":" + std::to_string(display); }

    struct Shot {
        int width = 0, height = 0, bitsPerPixel = 0, bytesPerLine = 0;
        uint32_t redMask = 0, greenMask = 0, blueMask = 0;
        std::vector<uint8_t> data;
        uint32_t Pixel(int x, int y) const;
    };
    // The screen as the server holds it; false when the file cannot be read.
    bool Screenshot(Shot* shot) const;

private:
    pid_t pid = -1;
    int display = -1;
    std::string dir;
};
