// Test game data: packing with the real compressors, packed-sound records,
// game-data packs (a container whose embedded files follow its own bytes)
// and scratch files on disk.
//
// The packers are inline so that the benchmark programs can use them too.
#pragma once
#include <lzo1x.h>
#include <ucl/ucl.h>

#include <cstdint>
#include <string>
#include <vector>

struct PackEntry;

using Bytes = std::vector<uint8_t>;

// LZO1X at its best ratio, as the authoring tool stores version-19 data.
inline Bytes packLzo1x(const Bytes& in)
{
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready) return {};
    std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
    Bytes out(in.size() + in.size() / 16 + 64 + 3);
    lzo_uint outLen = out.size();
    if (lzo1x_999_compress(in.data(), in.size(), out.data(), &outLen, work.data()) != LZO_E_OK) return {};
    out.resize(outLen);
    return out;
}

// NRV2B at its best ratio, as stored for version 20 on and sprite frames.
inline Bytes packNrv2b(const Bytes& in)
{
    static const bool ready = ucl_init() == UCL_E_OK;
    if (!ready) return {};
    Bytes out(in.size() + in.size() / 8 + 256);
    ucl_uint outLen = ucl_uint(out.size());
    if (ucl_nrv2b_99_compress(in.data(), ucl_uint(in.size()), out.data(), &outLen, nullptr, 10, nullptr, nullptr) !=
        UCL_E_OK)
        return {};
    out.resize(outLen);
    return out;
}

// A sound as a packed game stores it: u32 size, u32 stored size, then the
// stored bytes.
Bytes packedSoundRecord(uint32_t size, const Bytes& stored);

// A WAV file of 16-bit stereo samples at 22050 Hz.
Bytes wavFile(const Bytes& samples);

// Deterministic test bytes: random, or runs that compress well.
Bytes randomBytes(size_t n, uint32_t seed);
Bytes runBytes(size_t n);

// A game-data file: some container bytes, then the embedded files.
class GamePackBuilder {
public:
    explicit GamePackBuilder(Bytes prefix = {});
    // Appends a file after the others; its entry gets the name as given.
    void add(const std::string& name, const Bytes& contents);
    // An entry that may point anywhere (for hostile tables).
    void addRawEntry(const std::string& name, uint32_t offset, uint32_t size);

    const Bytes& bytes() const { return bytes_; }
    uint32_t filesBase() const { return filesBase_; }
    // A fresh entry list for mountGamePack (which takes ownership).
    PackEntry* entries() const;

private:
    struct Entry {
        std::string name;
        uint32_t offset, size;
    };
    Bytes bytes_;
    uint32_t filesBase_;
    std::vector<Entry> entries_;
};

// A directory of scratch files, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes the bytes to path()/name and gives the full path.
    std::string write(const std::string& name, const Bytes& contents) const;

private:
    std::string path_;
};
