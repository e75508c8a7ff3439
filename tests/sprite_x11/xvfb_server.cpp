#include "xvfb_server.h"
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

XvfbServer::XvfbServer(int width, int height, int depth)
{
    char tmpl[] = "/tmp/vek-xvfb-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::string fd = std::to_string(fds[1]);
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir", dir.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    // The server writes its display number once it listens, or ends; on a
    // loaded machine its start (the keymap it compiles) may take long, so
    // the wait is for that line, bounded only against a server that hangs.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 120000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display = std::atoi(number.c_str());
}

XvfbServer::~XvfbServer()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (!dir.empty()) {
        std::remove((dir + "/Xvfb_screen0").c_str());
        rmdir(dir.c_str());
    }
}

namespace {
uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
}  // namespace

bool XvfbServer::Screenshot(Shot* s) const
{
    std::ifstream in(dir + "/Xvfb_screen0", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 100) return false;
    // XWD header: 25 big-endian words, then the window name, the colour map
    // (12 bytes an entry) and the image.
    uint32_t headerSize = be32(file, 0);
    s->width = int(be32(file, 16));
    s->height = int(be32(file, 20));
    s->bitsPerPixel = int(be32(file, 44));
    s->bytesPerLine = int(be32(file, 48));
    s->redMask = be32(file, 56);
    s->greenMask = be32(file, 60);
    s->blueMask = be32(file, 64);
    uint32_t colours = be32(file, 76);
    size_t start = headerSize + size_t(colours) * 12;
    size_t bytes = size_t(s->bytesPerLine) * s->height;
    if (start + bytes > file.size()) return false;
    s->data.assign(file.begin() + long(start), file.begin() + long(start + bytes));
    return true;
}

uint32_t XvfbServer::Shot::Pixel(int x, int y) const
{
    const uint8_t* p = &data[size_t(y) * bytesPerLine + size_t(x) * (bitsPerPixel / 8)];
    return bitsPerPixel == 16 ? uint32_t(p[0] | p[1] << 8) : (uint32_t(p[0]) | p[1] << 8 | p[2] << 16);
}
