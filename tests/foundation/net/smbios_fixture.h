#pragma once
// Builds SMBIOS structures and raw firmware tables for the tests.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smbios_fixture {

// A structure: the formatted area as given, then the strings and the closing NUL. Without
// strings the set is two zero bytes.
inline std::vector<uint8_t> Structure(std::vector<uint8_t> formatted,
                                      std::initializer_list<const char *> strings)
{
    std::string set;
    for (const char *text : strings)
        set.append(text).push_back('\0');
    if (strings.size() == 0)
        set.push_back('\0');
    set.push_back('\0');
    formatted.resize(formatted.size() + set.size());
    std::copy(set.begin(), set.end(), formatted.end() - set.size());
    return formatted;
}

// The 8-byte header (calling method, SMBIOS 3.4, DMI revision, table length) and the table.
inline std::vector<uint8_t> RawTable(std::initializer_list<std::vector<uint8_t>> structures)
{
    std::vector<uint8_t> raw(8);
    for (const auto &structure : structures) {
        raw.resize(raw.size() + structure.size());
        std::copy(structure.begin(), structure.end(), raw.end() - structure.size());
    }
    const uint32_t length = static_cast<uint32_t>(raw.size() - 8);
    const uint8_t header[8] = {0, 3, 4, 0, static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 24)};
    std::copy(header, header + 8, raw.begin());
    return raw;
}

// Type 1 (27-byte formatted area): manufacturer 1, product 2, version 3, serial 4, a UUID of
// 00..0F, wake-up type 6, SKU 5, family 6.
inline std::vector<uint8_t> SystemInformation(std::initializer_list<const char *> strings)
{
    std::vector<uint8_t> formatted = {0x01, 0x1B, 0x01, 0x00, 1, 2, 3, 4};
    for (uint8_t i = 0; i < 16; ++i)
        formatted.push_back(i);
    formatted.insert(formatted.end(), {6, 5, 6});
    return Structure(formatted, strings);
}

// Type 3 (13-byte formatted area): manufacturer 1, `enclosure_type`, version 2, serial 3,
// asset tag 4, then four state bytes.
inline std::vector<uint8_t> SystemEnclosure(uint8_t enclosure_type,
                                            std::initializer_list<const char *> strings)
{
    return Structure({0x03, 0x0D, 0x03, 0x00, 1, enclosure_type, 2, 3, 4, 3, 3, 3, 3}, strings);
}

inline std::vector<uint8_t> EndOfTable() { return Structure({0x7F, 0x04, 0xFF, 0xFE}, {}); }

// A notebook's table: BIOS, system, enclosure (type 0x0A) and a structure of another maker.
inline std::vector<uint8_t> NotebookTable()
{
    return RawTable({
        Structure({0x00, 0x05, 0x00, 0x00, 0x01}, {"BIOS Vendor"}),
        SystemInformation({"Velmora Labs", "Model X", "1.0", "SN-0042", "SKU-7", "Family"}),
        SystemEnclosure(0x0A, {"Chassis Co", "C-1", "CS-99", "Asset#5"}),
        Structure({0x01, 0x1B, 0x04, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0, 6, 0, 0},
                  {"Other Maker"}),
        EndOfTable(),
    });
}

} // namespace smbios_fixture
