/*
 * Lets scripts work with files and formatted text through a fixed table of slots in clibState().
 * fopen places the script's name on the host, opens the file and gives out the address of the
 * slot's block; later calls bring that address back, and slotOf turns it into the slot again.
 * Reading goes through readByte, which serves pushed-back characters before the file and folds
 * line ends in text mode, so calls that move or report the position must count what was pushed
 * back. The printf and scanf families hand a writer or a source to the shared formatting engines.
 */
#include "interpreter/clib/clib_stdio.h"
#include "interpreter/clib/clib_state.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "interpreter/clib/clib_access.h"
#include "interpreter/clib/clib_format.h"
#include "interpreter/vm/script_paths.h"
#include "interpreter/vm/compile.h"
#include "interpreter/vm/memory.h"
#include "interpreter/vm/messages.h"
#include "interpreter/vm/state.h"

namespace {

constexpr size_t kMaxNameLength = 255;
// Used as the extent of a sprintf destination without bounds: at most 254 characters and the
// terminator.
constexpr uint32_t kUnboundedSprintfLimit = 255;

// The slot of a handle, or null when the handle is not in the table.
ScriptFileSlot* slotOf(ScriptAddress handle)
{
    if (!handle) return nullptr;
    ScriptFileSlot* const slots = clibState().fileSlots;
    // Both tests are needed: a freed slot keeps its handle, so only the marker tells whether that
    // handle is in use.
    for (int32_t k = 1; k < kScriptFileSlots; ++k)
        if (slots[k].marker && slots[k].handle == handle) return &slots[k];
    return nullptr;
}

// Only the pointer's address counts here; its bounds play no part in finding the slot.
ScriptFileSlot* argFile(int32_t k)
{
    return slotOf(pointerArgument(k).address);
}

SafePointer handlePointer(const ScriptFileSlot& s)
{
    return {s.handle, s.handle, s.handle + kScriptFileSize};
}

// Modes scripts may give: r, w or a, then at most one '+' and at most one
// b or t, in either order ("r+b" and "rb+" alike).
bool validMode(const std::string& mode)
{
    // The first character must be the access letter. After it, b and t share one flag, so "rb+"
    // passes while "rbt" and "r++" are refused.
    if (mode.empty() || !std::strchr("rwa", mode[0])) return false;
    bool plus = false, form = false;
    for (size_t k = 1; k < mode.size(); ++k) {
        bool& seen = mode[k] == '+' ? plus : form;
        if (seen || (mode[k] != '+' && mode[k] != 'b' && mode[k] != 't')) return false;
        seen = true;
    }
    return true;
}

// The host path and mode of a script name and mode; false when refused.
bool placeScriptFile(const std::string& name, const std::string& mode, std::string& path, std::string& hostMode)
{
    // Both checks come before anything is opened, so a bad mode cannot create or truncate a file.
    if (!validMode(mode) || !scriptFilePath(name, path)) return false;
    hostMode.clear();
    // Drops 't', which is not a standard fopen mode letter: "rt+" becomes "r+". Text handling is
    // done by readByte instead, from the flag take sets.
    for (char c : mode)
        if (c != 't') hostMode += c;
    return true;
}

// Does not close the file; callers do that first. The handle stays, so the slot's next file reuses
// the same block.
void freeSlot(ScriptFileSlot& s)
{
    s.file = nullptr;
    s.name.clear();
    s.marker = 0;
    s.pushedBack.clear();
}

// Opens a placed path with a checked host mode; only a regular file opens.
FILE* openWithoutWaiting(const std::string& path, const std::string& hostMode)
{
    // hostMode must not be empty. The flags repeat what fopen would derive, for instance "w+b"
    // gives O_RDWR, O_CREAT and O_TRUNC, because fdopen neither creates nor truncates.
    int flags = hostMode.find('+') != std::string::npos ? O_RDWR : hostMode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (hostMode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (hostMode[0] == 'a') flags |= O_CREAT | O_APPEND;
    const int fd = openRegularScriptFile(path, flags);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, hostMode.c_str());
    // When fdopen fails the descriptor still belongs to this function; after success fclose
    // releases it.
    if (!file) ::close(fd);
    return file;
}

// The file a script names, opened; null when refused.
FILE* openScriptFile(const std::string& name, const std::string& mode)
{
    std::string path, hostMode;
    return placeScriptFile(name, mode, path, hostMode) ? openWithoutWaiting(path, hostMode) : nullptr;
}

// The slot keeps the first 255 characters of the name; the file opened is
// placed by the whole name, so a longer name matches no slot.
void take(ScriptFileSlot& s, FILE* file, const std::string& name, const std::string& mode)
{
    s.file = file;
    s.name = name.substr(0, kMaxNameLength);
    // A nonzero marker is what puts the slot in use, for slotOf and for fopen's search alike.
    s.marker = clibState().nextMarker++;
    // Takes the script's own mode, so anything without 'b' counts as text, with or without a 't'.
    s.text = mode.find('b') == std::string::npos;
    s.pushedBack.clear();
}

// Every script read of a file comes through here, so that push-back and line-end folding hold for
// fgetc, fgets, fread and fscanf alike.
int readByte(ScriptFileSlot& s)
{
    if (!s.pushedBack.empty()) {
        // Last in, first out: the character given back most recently is read first.
        int c = s.pushedBack.back();
        s.pushedBack.pop_back();
        return c;
    }
    int c = std::fgetc(s.file);
    if (c == '\r' && s.text) {
        // One byte of lookahead decides. "\r\n" gives '\n'; in "\r\r\n" the second '\r' is put
        // back, so the reads are '\r' and then '\n'. A '\r' at the end of the file stays as it is.
        int after = std::fgetc(s.file);
        if (after == '\n') return '\n';
        if (after != EOF) std::ungetc(after, s.file);
    }
    return c;
}

// Resets the markers alone and closes nothing, unlike closeEveryScriptFile; names and handles stay
// until a slot is taken again.
void clearScriptFiles()
{
    for (ScriptFileSlot& s : clibState().fileSlots) s.marker = 0;
}

void closeEveryScriptFile()
{
    ScriptFileSlot* const slots = clibState().fileSlots;
    for (int32_t k = 1; k < kScriptFileSlots; ++k)
        if (slots[k].marker) {
            // Closing must come before freeSlot, which drops the file pointer.
            if (slots[k].file) std::fclose(slots[k].file);
            freeSlot(slots[k]);
        }
}

std::string argText(int32_t k)
{
    std::string text;
    readText(pointerArgument(k), text);
    return text;
}

// ---- the built-ins

Value* fopenBuiltin(Value* r)
{
    SafePointer namePointer = pointerArgument(1);
    if (!namePointer.address) return resultPointer(r, nullPointer());
    std::string name = argText(1), mode = argText(2);
    ScriptFileSlot* const slots = clibState().fileSlots;
    // A name that is already open gives back the existing handle, whatever mode is asked for now;
    // the file is not opened a second time.
    for (int32_t k = 1; k < kScriptFileSlots; ++k)
        if (slots[k].marker && slots[k].name == name) return resultPointer(r, handlePointer(slots[k]));
    FILE* file = openScriptFile(name, mode);
    if (!file) return resultPointer(r, nullPointer());
    for (int32_t k = 1; k < kScriptFileSlots; ++k) {
        ScriptFileSlot& s = clibState().fileSlots[k];
        if (s.marker) continue;
        // The block is made once per slot and then kept. A failed allocation ends the search, and
        // the file just opened is closed below.
        if (!s.handle) s.handle = trackedAllocPermanent(kScriptFileSize, 0);
        if (!s.handle) break;
        take(s, file, name, mode);
        return resultPointer(r, handlePointer(s));
    }
    // Reached when no slot is free or no block could be made; nothing in the table owns the file,
    // so it is closed here.
    std::fclose(file);
    return resultPointer(r, nullPointer());
}

Value* freopenBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(3);
    if (!s) return resultPointer(r, nullPointer());
    std::string name = argText(1), mode = argText(2);
    // Close, then open: the old file is closed whether or not the new one opens.
    std::fclose(s->file);
    FILE* file = openScriptFile(name, mode);
    if (!file) {
        // The old file is already closed, so the slot must not stay in use with a dead pointer.
        freeSlot(*s);
        return resultPointer(r, nullPointer());
    }
    // The same slot is filled again, so the script's old handle stays valid and now means the new
    // file.
    take(*s, file, name, mode);
    return resultPointer(r, handlePointer(*s));
}

Value* fcloseBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(1);
    if (!s) return resultInt(r, -1);
    int status = std::fclose(s->file);
    freeSlot(*s);
    return resultInt(r, status);
}

Value* fgetcBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(1);
    return resultInt(r, s ? readByte(*s) : -1);
}

Value* fputcBuiltin(Value* r)
{
    // Masking sends the low byte only: -1 is written as 255. A handle outside the table gives -1.
    ScriptFileSlot* s = argFile(2);
    return resultInt(r, s ? std::fputc(intArgument(1) & 0xFF, s->file) : -1);
}

Value* fputsBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(2);
    return resultInt(r, s ? std::fputs(argText(1).c_str(), s->file) : -1);
}

Value* fgetsBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(3);
    SafePointer buffer = pointerArgument(1);
    int32_t n = intArgument(2);
    if (!s || !buffer.address || n <= 0) return resultPointer(r, nullPointer());
    // Takes off n whatever checkBufferRange reports as excess, but never more than n, so the
    // difference cannot go negative; reachOf then has the last word on the room.
    int64_t excess = checkBufferRange(buffer.address, buffer.start, buffer.end, static_cast<uint32_t>(n));
    uint32_t room = reachOf(buffer, static_cast<uint32_t>(n - (excess < n ? excess : n)));
    if (room == 0) return resultPointer(r, nullPointer());
    char* out = interp->space.at<char>(buffer.address);
    uint32_t count = 0;
    int c = 0;
    // room includes the terminator, so a room of 10 takes at most 9 characters. The room is tested
    // before readByte, so no character is taken from the file and then lost.
    while (count + 1 < room && (c = readByte(*s)) != EOF) {
        out[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    // Null only when the file ended before any byte; room for the
    // terminator alone gives the empty text.
    if (count == 0 && room > 1) return resultPointer(r, nullPointer());
    out[count] = 0;
    return resultPointer(r, buffer);
}

// The whole items of `size` bytes, at most `count`, that fit in reach of
// the buffer.
uint32_t wholeItems(const SafePointer& buffer, uint32_t size, uint32_t count)
{
    if (!size || !count || !buffer.address) return 0;
    // The product needs 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32. Larger requests
    // are cut to UINT32_MAX.
    uint64_t bytes = uint64_t(size) * count;
    uint32_t reach = reachOf(buffer, bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes));
    // Rounds down to whole items: 3 items of 8 bytes with a reach of 20 give 2.
    uint32_t items = reach / size;
    return items < count ? items : count;
}

Value* freadBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(4);
    SafePointer buffer = pointerArgument(1);
    uint32_t size = unsignedArgument(2);
    uint32_t items = s ? wholeItems(buffer, size, unsignedArgument(3)) : 0;
    if (!items) return resultInt(r, 0);
    char* out = interp->space.at<char>(buffer.address);
    // Reads byte by byte through readByte rather than the host's fread, which would miss
    // pushed-back characters and line-end folding.
    uint64_t want = uint64_t(items) * size, got = 0;
    int c;
    while (got < want && (c = readByte(*s)) != EOF) out[got++] = static_cast<char>(c);
    // Only whole items count. With items of 4 bytes and 10 bytes left in the file the result is 2,
    // though the last 2 bytes are in the buffer too.
    return resultInt(r, static_cast<int32_t>(got / size));
}

Value* fwriteBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(4);
    SafePointer buffer = pointerArgument(1);
    uint32_t size = unsignedArgument(2);
    // Also 0 for an unknown handle or a null buffer, so s is not null past the next test.
    uint32_t items = s ? wholeItems(buffer, size, unsignedArgument(3)) : 0;
    if (!items) return resultInt(r, 0);
    return resultInt(r, static_cast<int32_t>(std::fwrite(interp->space.host(buffer.address), size, items, s->file)));
}

Value* fseekBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(1);
    int32_t origin = intArgument(3);
    if (!s || origin < SEEK_SET || origin > SEEK_END) return resultInt(r, -1);
    // The file stands past the characters reading gave back, so a seek from
    // the current place counts back over them (as ftell does); only a seek
    // that succeeds drops them.
    long offset = intArgument(2);
    // After 10 bytes read and one given back, the host file stands at 10 but the script is at 9,
    // so an offset of 0 becomes -1.
    if (origin == SEEK_CUR) offset -= static_cast<long>(s->pushedBack.size());
    const int status = std::fseek(s->file, offset, origin);
    if (status == 0) s->pushedBack.clear();
    return resultInt(r, status);
}

Value* ftellBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(1);
    if (!s) return resultInt(r, -1);
    long at = std::ftell(s->file);
    // A failure of -1 must pass unchanged, so push-back is taken off valid positions only.
    // Positions beyond 32 bits are cut to INT32_MAX.
    if (at >= 0) at -= static_cast<long>(s->pushedBack.size());
    return resultInt(r, at > INT32_MAX ? INT32_MAX : static_cast<int32_t>(at));
}

Value* feofBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(1);
    // An unknown handle counts as ended, so a script loop that waits for feof stops.
    if (!s) return resultInt(r, 1);
    // A pushed-back character can still be read, so the end flag of the host file does not count
    // while there is one.
    return resultInt(r, s->pushedBack.empty() && std::feof(s->file) ? 1 : 0);
}

size_t putToFile(void* state, const char* text, size_t n)
{
    return std::fwrite(text, 1, n, static_cast<FILE*>(state));
}

// The format of a printf-family call, argument k: read where it lies when
// the text the call writes to [from, to) cannot reach it, else from a copy
// made in `copy` first (formatOutput sees to its own %n).
std::string_view formatArgument(int32_t k, uint64_t from, uint64_t to, std::string& copy)
{
    const SafePointer p = pointerArgument(k);
    std::string_view format;
    textView(p, format);
    const uint64_t at = p.address;
    // Half-open ranges: a format of 10 characters at 100 is clear of a destination starting at 110
    // but not of one starting at 105, where output would overwrite characters still to be read.
    // The view may point into `copy`, which must therefore outlive the formatting.
    if (at + format.size() <= from || at >= to) return format;
    copy.assign(format);
    return copy;
}

Value* fprintfBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(1);
    if (!s) return resultInt(r, 0);
    std::string copy;
    // The empty range 0 to 0 makes formatArgument skip the copy, since the output goes to a file
    // and not to script memory.
    return resultInt(r, formatOutput(putToFile, s->file, formatArgument(2, 0, 0, copy), 3));
}

// sprintf's writer: what it takes is followed by a terminator, and a
// character that would reach the last byte before the limit is refused.
struct BoundedWriter {
    // Where the next character goes; after a write the terminator stands here.
    ScriptAddress at;
    // One past the last usable byte, in 64 bits because an address plus the default extent may
    // pass 32.
    uint64_t limit;
};

size_t putToText(void* state, const char* text, size_t n)
{
    auto* w = static_cast<BoundedWriter*>(state);
    if (uint64_t(w->at) + 1 >= w->limit) return 0;
    // Keeps one byte for the terminator. With at 100 and limit 105, six characters are cut to four
    // at 100 to 103 and the terminator lands on 104; the next call takes nothing, which ends
    // formatting.
    uint64_t room = w->limit - 1 - w->at;
    size_t taken = n < room ? n : static_cast<size_t>(room);
    char* p = interp->space.at<char>(w->at);
    std::memcpy(p, text, taken);
    p[taken] = 0;
    w->at += static_cast<ScriptAddress>(taken);
    return taken;
}

Value* sprintfBuiltin(Value* r)
{
    SafePointer dest = pointerArgument(1);
    uint64_t limit = isBounded(dest) ? dest.end : uint64_t(dest.address) + kUnboundedSprintfLimit;
    // The limit is cut again to what reachOf grants, so a pointer's claimed end alone does not
    // decide how far the writer goes.
    uint64_t reachable =
        uint64_t(dest.address) + reachOf(dest, static_cast<uint32_t>(limit > dest.address ? limit - dest.address : 0));
    if (reachable < limit) limit = reachable;
    BoundedWriter w{dest.address, limit};
    // The writer adds a terminator only when it is called, so this one gives empty output its
    // empty text.
    if (dest.address && dest.address < limit) *interp->space.at<char>(dest.address) = 0;
    std::string copy;
    int32_t count = dest.address ? formatOutput(putToText, &w, formatArgument(2, dest.address, limit, copy), 3) : 0;
    if (count == 0) interp->settings.messageSink("sprintf creating an empty string");
    return resultInt(r, count);
}

// Characters given back go onto the slot and outlive the scan, so one that fscanf read too far is
// there for the next fgetc or fgets. The end marker -1 is not kept.
class FileSource : public ScanSource {
public:
    explicit FileSource(ScriptFileSlot& s) : slot_(s) {}
    int read() override { return readByte(slot_); }
    void unread(int c) override
    {
        if (c >= 0) slot_.pushedBack.push_back(c);
    }

private:
    ScriptFileSlot& slot_;
};

// Scans its own copy of the text, so conversions that store into the script's string cannot change
// the input halfway.
class TextSource : public ScanSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    // The cast keeps bytes in 0 to 255; a byte of 0xFF would otherwise look like the end of input
    // where char is signed.
    int read() override { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_++]) : -1; }
    void unread(int) override
    {
        if (at_ > 0) --at_;
    }

private:
    std::string text_;
    size_t at_ = 0;
};

Value* fscanfBuiltin(Value* r)
{
    ScriptFileSlot* s = argFile(1);
    if (!s) return resultInt(r, -1);
    FileSource source(*s);
    return resultInt(r, formatInput(source, argText(2), 3));
}

Value* sscanfBuiltin(Value* r)
{
    if (!pointerArgument(1).address) return resultInt(r, -1);
    TextSource source(argText(1));
    return resultInt(r, formatInput(source, argText(2), 3));
}

// Both names must pass scriptFilePath before the host is asked. The table is not touched, so an
// open file keeps the name it was opened by.
Value* renameBuiltin(Value* r)
{
    std::string from, to;
    if (!scriptFilePath(argText(1), from) || !scriptFilePath(argText(2), to)) return resultInt(r, -1);
    return resultInt(r, std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1);
}

}  // namespace

bool isScriptFile(ScriptAddress handle)
{
    return slotOf(handle) != nullptr;
}

// The numbers come from the constants the built-ins use, so scripts and host agree on the FILE
// size and seek origins. size_t is not defined here; kStdlibDeclarations has its typedef.
std::string stdioDeclarations()
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "typedef struct { char dummy[%ld]; } FILE;\n#define EOF %ld\n#define NULL %ld\n"
                  "#define SEEK_SET %ld\n#define SEEK_CUR %ld\n#define SEEK_END %ld\n",
                  static_cast<long>(kScriptFileSize), static_cast<long>(EOF), 0L, static_cast<long>(SEEK_SET),
                  static_cast<long>(SEEK_CUR), static_cast<long>(SEEK_END));
    return std::string(text) + "FILE *fopen(const char *filename, const char *mode);\n"
                               "FILE *freopen(const char *path, const char *mode, FILE *stream);\n"
                               "int fclose(FILE *stream);\n"
                               "int fgetc(FILE *stream);\n"
                               "int fputc(int c, FILE *stream);\n"
                               "int fputs(const char *string, FILE *stream);\n"
                               "char *fgets(char *string, int n, FILE *stream);\n"
                               "int fread(void *buffer, size_t size, size_t count, FILE *stream);\n"
                               "int fwrite(const void *buffer, size_t size, size_t count, FILE *stream);\n"
                               "int fseek(FILE *stream, long offset, int origin);\n"
                               "long ftell(FILE *stream);\n"
                               "int feof(FILE *stream);\n"
                               "int fprintf(FILE *stream, const char *format, ...);\n"
                               "int sprintf(char *buffer, const char *format, ...);\n"
                               "int fscanf(FILE *stream, const char *format, ...);\n"
                               "int sscanf(const char *buffer, const char *format, ...);\n"
                               "int rename(const char *oldname, const char *newname);\n";
}

void registerStdioBuiltins()
{
    registerBuiltin("fopen", fopenBuiltin);
    registerBuiltin("freopen", freopenBuiltin);
    registerBuiltin("fclose", fcloseBuiltin);
    registerBuiltin("fgetc", fgetcBuiltin);
    registerBuiltin("fputc", fputcBuiltin);
    registerBuiltin("fputs", fputsBuiltin);
    registerBuiltin("fgets", fgetsBuiltin);
    registerBuiltin("fread", freadBuiltin);
    registerBuiltin("fwrite", fwriteBuiltin);
    registerBuiltin("fseek", fseekBuiltin);
    registerBuiltin("ftell", ftellBuiltin);
    registerBuiltin("feof", feofBuiltin);
    registerBuiltin("fprintf", fprintfBuiltin);
    registerBuiltin("sprintf", sprintfBuiltin);
    registerBuiltin("fscanf", fscanfBuiltin);
    registerBuiltin("sscanf", sscanfBuiltin);
    registerBuiltin("rename", renameBuiltin);
    // These hooks let the compile side reset or close the table without knowing its layout; interp
    // must already be set.
    interp->compile.scriptFiles.clearScriptFiles = clearScriptFiles;
    interp->compile.scriptFiles.closeScriptFiles = closeEveryScriptFile;
}
