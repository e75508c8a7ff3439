/*
 * Reads a cursor's fields in stored order, stopping at the first failed read; the final byte is
 * consumed and dropped.
 */
#include "runtime/cursor.h"
#include "platform/le_read.h"

bool stCursor::Load(SDL_RWops* stream, stCursor& cursor)
{
    uint8_t spare = 0;
    return cursor.imageName.Read(stream, false) && readU16(stream, cursor.framesAcross) && readU16(stream, cursor.framesDown) &&
           readU16(stream, cursor.hotSpotX) && readU16(stream, cursor.hotSpotY) && readU8(stream, cursor.animate) &&
           readU8(stream, spare);
}
