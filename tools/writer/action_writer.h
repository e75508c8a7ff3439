// Writes action tables and records for tests, field by field at the stored
// offsets, in every stored form: raw records (no length before version 17),
// raw records behind a zero length, and packed records; and the old
// definitions' list of tables.
#pragma once
#include "tools/writer/game_writer.h"
#include <cstdint>
#include <string>
#include <vector>

namespace testdata {

constexpr size_t kRecordBytes = 672;

// One 672-byte record image. Text setters refuse a text that does not fit
// its field with a terminator; fill() writes a field with no terminator.
class RecordImage {
public:
    RecordImage() : bytes(kRecordBytes, 0) {}

    RecordImage& u8(size_t at, uint32_t v);
    RecordImage& u16(size_t at, uint32_t v);
    RecordImage& u32(size_t at, uint32_t v);
    RecordImage& f64(size_t at, double v);
    RecordImage& text(size_t at, size_t width, const std::string& s);
    // Every byte of the field set to c: a text without terminator.
    RecordImage& fill(size_t at, size_t width, char c);

    // The common fields.
    RecordImage& type(uint16_t t) { return u16(0, t); }
    RecordImage& target(const std::string& name) { return text(2, 32, name); }
    RecordImage& event(uint32_t e) { return u32(36, e); }
    RecordImage& eventName(const std::string& name) { return text(40, 32, name); }
    RecordImage& mode(uint8_t m) { return u8(604, m); }

    std::vector<uint8_t> bytes;
};

enum class Packing {
    Raw,     // S bytes; from version 17 on behind a zero length
    Packed,  // from version 17 on: the packed length, then the packed bytes
};

struct StoredRecord {
    RecordImage image;
    Packing packing = Packing::Raw;
};

struct ActionTableDef {
    std::string name, inherited;
    uint16_t storedSize = kRecordBytes;  // raw records: how many bytes are stored
    uint8_t vision = 0;
    std::vector<StoredRecord> records;
};

// One stored table under the era's version.
std::vector<uint8_t> actionTable(const Era& era, const ActionTableDef& table);
// Definitions of version 8 and older: a count, the tables, an end byte.
std::vector<uint8_t> oldActionTables(const Era& era, const std::vector<ActionTableDef>& tables);

}  // namespace testdata
