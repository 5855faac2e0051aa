#include "foundation/machine_id.h"

#include "foundation/md5.h"
#include "foundation/smbios.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

const wchar_t kPciPrefix[] = L"PCI";
const wchar_t kVirtualBusPrefix[] = L"{1A3E09BE-1E45-494B-9174-D7385B45BBF5}";
// Adapter list entries claiming this much address end the search.
const unsigned kImplausibleAddressLength = 1024;

bool StartsWithNoCase(const std::wstring &text, const wchar_t *prefix)
{
    size_t length = wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

// The smallest permanent address of a physical adapter (memcmp order, the first of equals),
// else the first non-empty address of the adapter list, else nothing.
void AppendAdapterAddress(const MachineIdSources &sources, std::vector<uint8_t> &buffer)
{
    const NetAdapterDevice *best = nullptr;
    for (const NetAdapterDevice &device : sources.devices) {
        if (!device.has_permanent_mac || !IsPhysicalAdapterInstanceId(device.instance_id))
            continue;
        if (!best || memcmp(device.permanent_mac, best->permanent_mac, 6) < 0)
            best = &device;
    }
    if (best) {
        buffer.insert(buffer.end(), best->permanent_mac, best->permanent_mac + 6);
        return;
    }
    if (!sources.adapter_list_read)
        return;
    for (const ListedAdapter &adapter : sources.adapter_list) {
        if (adapter.address_length == 0)
            continue;
        if (adapter.address_length >= kImplausibleAddressLength)
            return;
        unsigned length = adapter.address_length;
        if (length > sizeof adapter.address)
            length = sizeof adapter.address;
        buffer.insert(buffer.end(), adapter.address, adapter.address + length);
        return;
    }
}

void AppendWordsLittleEndian(const uint32_t *words, size_t count, std::vector<uint8_t> &buffer)
{
    for (size_t i = 0; i < count; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            buffer.push_back(static_cast<uint8_t>(words[i] >> shift));
}

std::string SystemDescriptionText(const HardwareInfo &info)
{
    return info.enclosure_asset_tag + info.enclosure_manufacturer +
           info.enclosure_serial_number + info.chassis_class + info.enclosure_version +
           info.system_manufacturer + info.system_product_name + info.system_serial_number +
           info.system_sku_number + info.system_version;
}

} // namespace

bool IsPhysicalAdapterInstanceId(const std::wstring &instance_id)
{
    return StartsWithNoCase(instance_id, kPciPrefix) ||
           StartsWithNoCase(instance_id, kVirtualBusPrefix);
}

std::vector<uint8_t> BuildMachineIdBuffer(const MachineIdSources &sources)
{
    std::vector<uint8_t> buffer;
    buffer.reserve(kMachineIdBufferSize);
    AppendAdapterAddress(sources, buffer);
    AppendWordsLittleEndian(sources.cpu_words, 11, buffer);

    HardwareInfo info;
    if (ParseSystemDescription(sources.smbios, info)) {
        std::string text = SystemDescriptionText(info);
        size_t room = kMachineIdBufferSize - buffer.size();
        buffer.insert(buffer.end(), text.begin(), text.begin() + std::min(room, text.size()));
    }
    return buffer;
}

void ComputeMachineId(const MachineIdSources &sources, unsigned char id[16])
{
    std::vector<uint8_t> buffer = BuildMachineIdBuffer(sources);
    MD5 md5;
    md5.Update(buffer.data(), buffer.size());
    memcpy(id, md5.Finalize(), 16);
}

int GetMachineId(unsigned char id[16])
{
    ComputeMachineId(GatherMachineIdSources(), id);
    return 16;
}

std::string GetMachineIdHex()
{
    unsigned char id[16];
    GetMachineId(id);
    return DigestToHex(id);
}
