/*
 * Reads the firmware's raw SMBIOS table and pulls system and enclosure details out of it.
 * SmbiosReader keeps only the types registered with AddType. LoadRaw skips the header, and
 * SplitStructures cuts the table into whole structures, filed by type in order. ParseStructure
 * splits one structure into its formatted area and its string set, and SmbiosRecord reads bytes
 * and numbered strings from them, giving zero or empty when out of range.
 */
#include "foundation/smbios.h"

#include <windows.h>

#include <cstring>

namespace {

// Bytes ahead of the structure table in the data that GetSystemFirmwareTable returns.
const size_t kRawHeaderSize = 8;
const DWORD kRawSmbiosProvider = 0x52534D42;   // 'RSMB'

const uint8_t kSystemInformation = 1;
const uint8_t kSystemEnclosure = 3;
// Shortest structures whose fields are read (formatted area and strings together).
const size_t kMinSystemSize = 27;
const size_t kMinEnclosureSize = 9;

// Position of the two zero bytes ending the string set that starts at `from`, or `length`.
size_t FindStringSetEnd(const uint8_t *table, size_t from, size_t length)
{
    // Stops one short of the end so that table[i + 1] stays inside; a lone zero at the very end is
    // not a terminator.
    for (size_t i = from; i + 1 < length; ++i)
        if (table[i] == 0 && table[i + 1] == 0)
            return i;
    return length;
}

} // namespace

uint8_t SmbiosRecord::Byte(size_t offset) const
{
    // Offsets past the formatted area read as 0, which String then treats as "no string".
    return offset < formatted.size() ? formatted[offset] : 0;
}

std::string SmbiosRecord::String(size_t offset) const
{
    return GetSmbiosString(strings.data(), strings.size(), Byte(offset));
}

std::string GetSmbiosString(const uint8_t *set, size_t length, unsigned index)
{
    if (index == 0 || !set)
        return std::string();
    size_t pos = 0;
    // Strings are numbered from 1, and the loop ends at the empty string that closes the set. For
    // example, "Acme\0X1\0\0" with index 2 skips "Acme" to position 5 and returns "X1".
    for (unsigned current = 1; pos < length && set[pos] != 0; ++current) {
        const void *nul = memchr(set + pos, 0, length - pos);
        size_t end = nul ? static_cast<const uint8_t *>(nul) - set : length;
        if (current == index)
            return std::string(reinterpret_cast<const char *>(set + pos), end - pos);
        pos = end + 1;
    }
    return std::string();
}

void SmbiosReader::AddType(uint8_t type)
{
    for (const auto &chain : chains_)
        if (chain.first == type)
            return;
    // Duplicates are ignored, so each type has one chain and a structure is stored at most once.
    chains_.emplace_back(type, std::vector<std::vector<uint8_t>>());
}

bool SmbiosReader::Load()
{
    std::vector<uint8_t> raw;
    return ReadRawSmbios(raw) && LoadRaw(raw);
}

bool SmbiosReader::LoadRaw(const std::vector<uint8_t> &raw)
{
    if (raw.size() < kRawHeaderSize)
        return false;
    SplitStructures(raw.data() + kRawHeaderSize, raw.size() - kRawHeaderSize);
    return true;
}

const std::vector<std::vector<uint8_t>> &SmbiosReader::Structures(uint8_t type) const
{
    static const std::vector<std::vector<uint8_t>> none;
    for (const auto &chain : chains_)
        if (chain.first == type)
            return chain.second;
    return none;
}

void SmbiosReader::SplitStructures(const uint8_t *table, size_t length)
{
    size_t pos = 0;
    // Each structure starts with type and length bytes, so at least two must remain.
    while (length - pos >= 2) {
        size_t strings_start = pos + table[pos + 1];
        if (strings_start >= length || length - strings_start < 2)
            return;
        size_t set_end = FindStringSetEnd(table, strings_start, length);
        // A structure without its double-zero end is dropped, together with everything after it.
        if (set_end == length)
            return;
        // Skips the two zeros. For example, a 4-byte formatted area followed directly by 00 00
        // gives set_end = pos + 4 and next = pos + 6.
        size_t next = set_end + 2;
        for (auto &chain : chains_)
            if (chain.first == table[pos])
                chain.second.emplace_back(table + pos, table + next);
        pos = next;
    }
}

SmbiosRecord SmbiosReader::ParseStructure(const std::vector<uint8_t> &structure)
{
    SmbiosRecord record;
    if (structure.size() < 2)
        return record;
    record.type = structure[0];
    // The length byte is clamped to the vector size, so the split never runs past the data.
    size_t formatted = structure[1] < structure.size() ? structure[1] : structure.size();
    // The handle is bytes 2 and 3, little-endian; a shorter area leaves handle at its default.
    if (formatted >= 4)
        record.handle = static_cast<uint16_t>(structure[2] | structure[3] << 8);
    record.formatted.assign(structure.begin(), structure.begin() + formatted);
    record.strings.assign(structure.begin() + formatted, structure.end());
    return record;
}

bool ReadRawSmbios(std::vector<uint8_t> &raw)
{
    raw.clear();
    UINT size = GetSystemFirmwareTable(kRawSmbiosProvider, 0, nullptr, 0);
    if (size == 0)
        return false;
    raw.resize(size);
    UINT read = GetSystemFirmwareTable(kRawSmbiosProvider, 0, raw.data(), size);
    // A size of 0, or one above the buffer, counts as failure and leaves raw empty.
    if (read == 0 || read > size) {
        raw.clear();
        return false;
    }
    raw.resize(read);
    return true;
}

bool ParseSystemDescription(const std::vector<uint8_t> &raw, HardwareInfo &info)
{
    info = HardwareInfo();
    SmbiosReader reader;
    reader.AddType(kSystemInformation);
    reader.AddType(kSystemEnclosure);
    if (!reader.LoadRaw(raw))
        return false;

    const auto &systems = reader.Structures(kSystemInformation);
    if (!systems.empty()) {
        SmbiosRecord system = SmbiosReader::ParseStructure(systems.front());
        if (system.Size() >= kMinSystemSize) {
            info.system_manufacturer = system.String(0x04);
            info.system_product_name = system.String(0x05);
            info.system_version = system.String(0x06);
            info.system_serial_number = system.String(0x07);
            info.system_sku_number = system.String(0x19);
        }
    }

    const auto &enclosures = reader.Structures(kSystemEnclosure);
    if (!enclosures.empty()) {
        SmbiosRecord enclosure = SmbiosReader::ParseStructure(enclosures.front());
        // Desktop is the answer for any enclosure present, even one too short to read.
        info.chassis_class = "Desktop";
        if (enclosure.Size() >= kMinEnclosureSize) {
            uint8_t enclosure_type = enclosure.Byte(0x05);   // the lock bit included
            // The byte is compared whole, so only exactly 10 or 14 gives NoteBook; any other
            // value, including one with extra bits set, stays Desktop.
            if (enclosure_type == 10 || enclosure_type == 14)
                info.chassis_class = "NoteBook";
            info.enclosure_manufacturer = enclosure.String(0x04);
            info.enclosure_version = enclosure.String(0x06);
            info.enclosure_serial_number = enclosure.String(0x07);
            info.enclosure_asset_tag = enclosure.String(0x08);
        }
    }
    return true;
}

bool GetSystemDescription(HardwareInfo &info)
{
    std::vector<uint8_t> raw;
    if (!ReadRawSmbios(raw)) {
        info = HardwareInfo();
        return false;
    }
    return ParseSystemDescription(raw, info);
}
