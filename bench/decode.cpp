// Unpacking speed: each decoder through Compression beside the library's
// own call on the same data (MB/s of output, and their ratio).
#include "core/compression.h"
#include "tests/support/pack.h"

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

// MB/s of output for `run`, which unpacks `size` bytes once.
double measure(size_t size, const std::function<bool()>& run)
{
    using Clock = std::chrono::steady_clock;
    int rounds = 0;
    Clock::time_point start = Clock::now();
    double seconds = 0;
    do {
        if (!run()) return 0;
        ++rounds;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    return double(size) * rounds / seconds / 1e6;
}

void report(const char* name, double ours, double library)
{
    std::printf("%-10s Compression %8.1f MB/s   library %8.1f MB/s   ratio %.3f\n", name, ours,
                library, library > 0 ? ours / library : 0.0);
}

} // namespace

int main()
{
    const Bytes plain = soundLike(4 << 20);
    const uint32_t size = uint32_t(plain.size());
    Bytes out(size);

    Bytes lzo = packLzo1x(plain);
    double ours = measure(size, [&] {
        return Compression(19).Decompress(size, true, uint32_t(lzo.size()), lzo.data(), out.data());
    });
    double library = measure(size, [&] {
        lzo_uint len = size;
        return lzo1x_decompress_safe(lzo.data(), lzo.size(), out.data(), &len, nullptr) == LZO_E_OK;
    });
    report("LZO1X", ours, library);

    Bytes nrv = packNrv2b(plain);
    ours = measure(size, [&] {
        return Compression(20).Decompress(size, true, uint32_t(nrv.size()), nrv.data(), out.data());
    });
    library = measure(size, [&] {
        ucl_uint len = size;
        return ucl_nrv2b_decompress_safe_8(nrv.data(), ucl_uint(nrv.size()), out.data(), &len,
                                           nullptr) == UCL_E_OK;
    });
    report("NRV2B", ours, library);

    // The arithmetic decoder has no library to compare with: one division
    // per output bit, whatever the input, so random input measures it.
    const uint32_t arithSize = 1 << 20;
    Bytes arithIn(arithSize / 2);
    std::mt19937 gen(3);
    for (auto& b : arithIn) b = uint8_t(gen());
    ours = measure(arithSize, [&] {
        return Compression(18).Decompress(arithSize, true, uint32_t(arithIn.size()), arithIn.data(),
                                          out.data());
    });
    std::printf("%-10s Compression %8.1f MB/s\n", "arithmetic", ours);
    return 0;
}
