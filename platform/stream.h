// The program's stream layer beside SDL's: every stream the program opens
// is a VekStream, whose first member is an SDL_RWops so that SDL and
// SDL_mixer can read it through the usual SDL_RW* macros.
//
// Three kinds of stream: stdio files, memory buffers (which may grow) and
// entries of the mounted game-data pack (the embedded files of the game).
// A read-only open by name is served from the pack first. One re-entrant
// lock serialises the stdio, memory and pack-entry operations, because the
// main thread, the music-loader threads and the audio thread all read
// through this layer.
#pragma once
#include <SDL.h>
#include <cstdint>
#include <cstdio>

enum VekStreamKind { VEK_STREAM_STDIO, VEK_STREAM_MEMORY, VEK_STREAM_PACK_ENTRY };

struct VekStream {
    SDL_RWops rw;  // seek, read, write, close and type (1 memory, 0 otherwise)
    int (*getc)(VekStream* s);
    int (*putc)(VekStream* s, int c);
    int32_t devicePos;  // where the underlying file was last left
    int32_t streamPos;  // where this stream's own users left it
    VekStreamKind kind;
    union {
        struct {
            bool autoclose;
            FILE* fp;
        } stdio;
        struct {
            uint8_t* base;
            uint8_t* current;
            uint8_t* stop;
            // Buffers made ready as they are read: the bytes below `ready`
            // are final, fill makes more so.
            uint8_t* ready;
            void (*fill)(void* context, size_t upTo);
            void* fillContext;
        } mem;
        struct {
            // Offsets from the embedded-files base of the pack.
            uint32_t base;
            uint32_t current;
            uint32_t stop;
            uint32_t mount;  // the mount this entry was opened from
        } pack;
    } part;
    bool growable;    // memory streams: writes past the end grow the buffer
    bool ownsBuffer;  // memory streams: the buffer is freed on close
};

// One file of the game-data pack, as the loader reads it from the game's
// table of embedded files. The layer owns the list once it is mounted.
struct PackEntry {
    uint32_t offset;  // from the embedded-files base
    uint32_t size;
    char* name;  // owned by the entry
    PackEntry* next;
};

// A new entry with a copy of the name (null when out of memory).
PackEntry* newPackEntry(const char* name, uint32_t offset, uint32_t size);
void freePackEntries(PackEntry* list);

// Makes the entries readable by name. The container stays open and the
// layer reads the entries from it; entries that do not lie wholly inside
// the container are dropped. A second mount replaces the first. Closing
// the container unmounts the pack; entries still open then read nothing.
void mountGamePack(SDL_RWops* container, uint32_t filesBase, PackEntry* list);
bool isPackMounted();

// Opens a file: the pack first for modes that begin "rb", then the file
// system, where a reading mode opens only a regular file (see
// regular_file.h). Sets "Couldn't open <path>" and gives null when neither
// serves.
SDL_RWops* vekRWFromFile(const char* path, const char* mode);
// The same for "rb"; `error`, when given, tells why it failed: errno, or
// kNotARegularFile (0 after an open).
SDL_RWops* openFileForReading(const char* path, int* error = nullptr);
// The pack entry named path, or null (and no error text) when the pack is
// not mounted, the mode is not "rb..." or no entry has that name.
SDL_RWops* openPackEntry(const char* mode, const char* path);
// A stdio stream that closes fp when it is closed.
SDL_RWops* vekRWFromFP(FILE* fp);
// A memory stream over the caller's buffer, which stays the caller's. With
// a null buffer and size 0: an empty stream that grows as it is written
// and frees its own buffer on close.
SDL_RWops* vekRWFromMem(void* mem, int size);
// A memory stream over the caller's buffer whose bytes are produced in order
// as they are first read or written: fill(context, n) makes the first n
// bytes final.
SDL_RWops* vekRWFromMemOnDemand(void* mem, int size, void (*fill)(void* context, size_t upTo), void* context);

// The two extra operations; -1 when nothing was read or written.
int vekRWgetc(SDL_RWops* rw);
int vekRWputc(SDL_RWops* rw, int c);

bool vekIsPackEntry(SDL_RWops* rw);
// Makes a pack entry begin at its current position: position 0 is then
// where it stands now. Used for a file stored behind a header of its own.
void vekPackEntryStartHere(SDL_RWops* rw);

// Pack names match when their characters are equal or both are path
// separators ('/' or '\'); case matters. 0 when equal.
bool pathCharsEqual(char a, char b);
int comparePackPath(const char* a, const char* b);
