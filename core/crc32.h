// CRC-32 (ISO 3309 / ITU-T V.42, reflected, polynomial 0xEDB88320): the
// checksum that guards the saved-variables file.
#pragma once
#include <cstddef>
#include <cstdint>

// The 256-entry table, built on first use.
const uint32_t* crc32BuildTable();
// The CRC-32 of the bytes.
uint32_t crc32(size_t length, const uint8_t* data);
// Continues crc (the CRC-32 of the bytes before) over more bytes; a crc of
// 0 starts afresh.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t length);
