#pragma once
// SMBIOS table reading: the raw firmware table, its structures and their strings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One structure: the formatted area (header included) and its string set.
struct SmbiosRecord {
    uint8_t type = 0;
    uint16_t handle = 0;
    std::vector<uint8_t> formatted;   // type, length, handle, fields
    std::vector<uint8_t> strings;     // NUL-terminated strings and the closing NUL

    size_t Size() const { return formatted.size() + strings.size(); }
    // The byte at `offset` of the formatted area; 0 beyond it.
    uint8_t Byte(size_t offset) const;
    // The string whose 1-based index is the byte at `offset`; empty for index 0.
    std::string String(size_t offset) const;
};

// The string with the 1-based `index` in a string set of `length` bytes; empty when the index
// is 0 or the set (or the bytes) end first.
std::string GetSmbiosString(const uint8_t *set, size_t length, unsigned index);

class SmbiosReader {
public:
    // Keeps the structures of `type` (asking twice changes nothing).
    void AddType(uint8_t type);
    // Reads the firmware's raw table (GetSystemFirmwareTable 'RSMB') and splits it.
    bool Load();
    // Splits raw firmware data: an 8-byte header (calling method, major and minor version,
    // DMI revision, table length) followed by the structure table.
    bool LoadRaw(const std::vector<uint8_t> &raw);
    // The kept structures of `type` in table order (each as formatted area plus strings).
    const std::vector<std::vector<uint8_t>> &Structures(uint8_t type) const;
    static SmbiosRecord ParseStructure(const std::vector<uint8_t> &structure);

private:
    void SplitStructures(const uint8_t *table, size_t length);

    std::vector<std::pair<uint8_t, std::vector<std::vector<uint8_t>>>> chains_;
};

// The raw SMBIOS data of this machine; false when it cannot be read.
bool ReadRawSmbios(std::vector<uint8_t> &raw);

// Text fields of the SMBIOS system (type 1) and enclosure (type 3) structures.
struct HardwareInfo {
    std::string system_manufacturer;
    std::string system_product_name;
    std::string system_version;
    std::string system_serial_number;
    std::string system_sku_number;
    std::string chassis_class;          // "NoteBook", "Desktop", or empty without an enclosure
    std::string enclosure_manufacturer;
    std::string enclosure_version;
    std::string enclosure_serial_number;
    std::string enclosure_asset_tag;
};

// Fills `info` from raw SMBIOS data; false when the data holds no table.
bool ParseSystemDescription(const std::vector<uint8_t> &raw, HardwareInfo &info);
// `ParseSystemDescription` of this machine's table.
bool GetSystemDescription(HardwareInfo &info);
