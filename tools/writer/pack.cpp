/*
 * Builds game-data packs in memory, byte patterns to fill them and a scratch directory to put them
 * on disk. A pack is one growing buffer with a list of entries beside it, and the entry table is
 * not written into the buffer but handed out as a linked list. Offsets recorded by add count from
 * the end of the prefix, not from the start of the buffer.
 */
#include "tools/writer/pack.h"

#include "platform/stream.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

void putLE(Bytes& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Copies exactly four characters and no terminator, so text must be a four-character chunk tag.
void putText(Bytes& out, const char* text)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(text[i]));
}

}  // namespace

Bytes wavFile(const Bytes& samples)
{
    const uint32_t rate = 22050, channels = 2, bits = 16;
    Bytes out;
    putText(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    putLE(out, uint32_t(36 + samples.size()), 4);
    putText(out, "WAVE");
    putText(out, "fmt ");
    putLE(out, 16, 4);
    putLE(out, 1, 2);  // PCM
    putLE(out, channels, 2);
    putLE(out, rate, 4);
    putLE(out, rate * channels * bits / 8, 4);
    putLE(out, channels * bits / 8, 2);
    putLE(out, bits, 2);
    putText(out, "data");
    putLE(out, uint32_t(samples.size()), 4);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

Bytes packedSoundRecord(uint32_t size, const Bytes& stored)
{
    Bytes out;
    auto put32 = [&out](uint32_t v) { putLE(out, v, 4); };
    put32(size);
    put32(uint32_t(stored.size()));
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    Bytes out(n);
    // Each byte is the low 8 bits of one draw; the generator's sequence is fixed by the standard,
    // so a seed gives the same bytes everywhere.
    for (auto& b : out) b = uint8_t(gen());
    return out;
}

Bytes runBytes(size_t n)
{
    Bytes out(n);
    // Of every 185 bytes the first 37 are zero; elsewhere the value changes every 11 bytes. Byte
    // 36 is 0, byte 37 is 37 / 11 = 3.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t((i / 37) % 5 == 0 ? 0 : (i / 11) & 0x7f);
    return out;
}

// The base is read from bytes_, since prefix has been moved from; this needs bytes_ declared
// before filesBase_.
GamePackBuilder::GamePackBuilder(Bytes prefix) : bytes_(std::move(prefix)), filesBase_(uint32_t(bytes_.size())) {}

void GamePackBuilder::add(const std::string& name, const Bytes& contents)
{
    // Must come before the append, because the buffer's size so far is the new file's offset.
    entries_.push_back({name, uint32_t(bytes_.size() - filesBase_), uint32_t(contents.size())});
    bytes_.insert(bytes_.end(), contents.begin(), contents.end());
}

void GamePackBuilder::addRawEntry(const std::string& name, uint32_t offset, uint32_t size)
{
    entries_.push_back({name, offset, size});
}

PackEntry* GamePackBuilder::entries() const
{
    PackEntry* head = nullptr;
    // tail points at the link to fill next, which keeps the order of adding and needs no special
    // case for the first entry.
    PackEntry** tail = &head;
    for (const Entry& e : entries_) {
        *tail = newPackEntry(e.name.c_str(), e.offset, e.size);
        tail = &(*tail)->next;
    }
    return head;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vekXXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const Bytes& contents) const
{
    std::string full = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    FILE* f = std::fopen(full.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + full);
    if (!contents.empty()) std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
    return full;
}
