// Unpacking speed: each decoder through Compression beside the library's
// own call on the same data, the two sides in turn round by round, so a
// busy machine slows both alike. Printed: the median MB/s of output of each
// side and the median of the round-by-round time ratios.
//
// Every run must give back the original bytes, so the output counted is
// what was really decoded. The arithmetic decoder (no library to compare
// with) unpacks a stream made by the test packer, which it decodes to the
// end; it is timed alone.
#include "core/compression.h"
#include "tools/writer/arith_encoder.h"
#include "tools/writer/pack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace {

// Sound-like data: a slow wave with a little noise, which packs well.
Bytes soundLike(size_t n)
{
    std::mt19937 gen(7);
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(128 + 60 * ((i / 64) % 3) + (gen() & 3));
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

// Seconds of one run, which must leave `out` equal to `plain`; a negative
// number when it fails or gives other bytes.
double timed(const std::function<bool()>& run, const Bytes& plain, Bytes& out)
{
    std::fill(out.begin(), out.end(), uint8_t(0));
    Clock::time_point start = Clock::now();
    bool ok = run();
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    return ok && out == plain ? s : -1;
}

const int kRounds = 15;

void compare(const char* name, const Bytes& plain, Bytes& out, const std::function<bool()>& ours,
             const std::function<bool()>& library)
{
    std::vector<double> a, b, ratio;
    for (int r = 0; r < kRounds; ++r) {
        // The order alternates, so neither side always runs on a warm cache.
        double x, y;
        if (r % 2) {
            x = timed(ours, plain, out);
            y = timed(library, plain, out);
        } else {
            y = timed(library, plain, out);
            x = timed(ours, plain, out);
        }
        if (x < 0 || y < 0) {
            std::printf("%-10s failed: the output is not the original\n", name);
            return;
        }
        a.push_back(double(plain.size()) / x / 1e6);
        b.push_back(double(plain.size()) / y / 1e6);
        ratio.push_back(x / y);
    }
    std::printf("%-10s Compression %8.1f MB/s   library %8.1f MB/s   time Compression/library %.3f\n", name, median(a),
                median(b), median(ratio));
}

}  // namespace

int main()
{
    const Bytes plain = soundLike(4 << 20);
    const uint32_t size = uint32_t(plain.size());
    Bytes out(size);

    Bytes lzo = packLzo1x(plain);
    compare(
        "LZO1X", plain, out,
        [&] { return Compression(19).Decompress(size, true, uint32_t(lzo.size()), lzo.data(), out.data()); },
        [&] {
            lzo_uint len = size;
            return lzo1x_decompress_safe(lzo.data(), lzo.size(), out.data(), &len, nullptr) == LZO_E_OK && len == size;
        });

    Bytes nrv = packNrv2b(plain);
    compare(
        "NRV2B", plain, out,
        [&] { return Compression(20).Decompress(size, true, uint32_t(nrv.size()), nrv.data(), out.data()); },
        [&] {
            ucl_uint len = size;
            return ucl_nrv2b_decompress_safe_8(nrv.data(), ucl_uint(nrv.size()), out.data(), &len, nullptr) ==
                       UCL_E_OK &&
                   len == size;
        });

    const Bytes small(plain.begin(), plain.begin() + (1 << 20));
    Bytes smallOut(small.size());
    auto arith = arithmeticEncode(small.data(), small.size());
    if (!arith) {
        std::printf("arithmetic: the packer refused the data\n");
        return 1;
    }
    std::vector<double> speed;
    for (int r = 0; r < kRounds; ++r) {
        double s = timed(
            [&] {
                return Compression(18).Decompress(uint32_t(small.size()), true, uint32_t(arith->size()), arith->data(),
                                                  smallOut.data());
            },
            small, smallOut);
        if (s < 0) {
            std::printf("arithmetic failed: the output is not the original\n");
            return 1;
        }
        speed.push_back(double(small.size()) / s / 1e6);
    }
    std::printf("%-10s Compression %8.1f MB/s (%zu bytes packed to %zu)\n", "arithmetic", median(speed), small.size(),
                arith->size());
    return 0;
}
