// Reads the machine identifier's sources from this machine.
#include "foundation/machine_id.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <setupapi.h>

#include <cpuid.h>

#include <cstring>

#include "foundation/owned_handle.h"
#include "foundation/smbios.h"

namespace {

// Setup class of network adapters, {4D36E972-E325-11CE-BFC1-08002BE10318}.
const GUID kNetAdapterClass = {0x4D36E972, 0xE325, 0x11CE,
                               {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
// Device interface class of NDIS adapters.
const wchar_t kNdisInterfaceSuffix[] = L"#{ad498944-762f-11d0-8dcb-00c04fc3358c}";
const DWORD kIoctlNdisQueryGlobalStats = 0x00170002;
const DWORD kOid8023PermanentAddress = 0x01010101;
const DWORD kMaxInstanceId = 256;

class DeviceInfoList {
public:
    explicit DeviceInfoList(HDEVINFO set) : set_(set) {}
    ~DeviceInfoList()
    {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceInfoList(const DeviceInfoList &) = delete;
    DeviceInfoList &operator=(const DeviceInfoList &) = delete;
    HDEVINFO get() const { return set_; }

private:
    HDEVINFO set_;
};

// Walks the present network adapters; the walk ends at the first unreadable instance id.
void ReadAdapterDevices(std::vector<NetAdapterDevice> &devices)
{
    DeviceInfoList set(SetupDiGetClassDevsW(&kNetAdapterClass, nullptr, nullptr, DIGCF_PRESENT));
    if (set.get() == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set.get(), index, &data); ++index) {
        wchar_t id[kMaxInstanceId + 1] = {};
        if (!SetupDiGetDeviceInstanceIdW(set.get(), &data, id, kMaxInstanceId, nullptr))
            return;
        NetAdapterDevice device;
        device.instance_id = id;
        if (IsPhysicalAdapterInstanceId(device.instance_id))
            device.has_permanent_mac = GetPermanentMac(device.instance_id, device.permanent_mac);
        devices.push_back(device);
    }
}

bool ReadAdapterList(std::vector<ListedAdapter> &adapters)
{
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0)
        return false;
    std::vector<unsigned char> storage(size);
    auto *list = reinterpret_cast<IP_ADAPTER_INFO *>(storage.data());
    if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS)
        return false;
    for (const IP_ADAPTER_INFO *adapter = list; adapter; adapter = adapter->Next) {
        ListedAdapter entry;
        entry.address_length = adapter->AddressLength;
        static_assert(sizeof entry.address == sizeof adapter->Address, "address size");
        memcpy(entry.address, adapter->Address, sizeof entry.address);
        adapters.push_back(entry);
    }
    return true;
}

CpuidRegisters Cpuid(unsigned leaf)
{
    unsigned a, b, c, d;
    __cpuid(leaf, a, b, c, d);
    return CpuidRegisters{a, b, c, d};
}

} // namespace

void PackCpuWords(const CpuidRegisters &leaf0, const CpuidRegisters &leaf1,
                  const CpuidRegisters &leaf3, uint32_t words[11])
{
    const uint32_t packed[11] = {leaf0.eax, leaf0.ebx, leaf0.ecx, leaf0.edx,
                                 leaf1.eax, leaf1.ecx, leaf1.edx,
                                 leaf3.eax, leaf3.ebx, leaf3.ecx, leaf3.edx};
    memcpy(words, packed, sizeof packed);
}

std::wstring NdisDevicePath(const std::wstring &instance_id)
{
    std::wstring device_name = instance_id;
    for (wchar_t &ch : device_name)
        if (ch == L'\\')
            ch = L'#';
    return L"\\\\.\\" + device_name + kNdisInterfaceSuffix;
}

bool GetPermanentMac(const std::wstring &instance_id, uint8_t mac[6])
{
    const std::wstring path = NdisDevicePath(instance_id);
    OwnedHandle device(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    if (!device.valid())
        return false;
    DWORD oid = kOid8023PermanentAddress;
    uint8_t address[8] = {};
    DWORD returned = 0;
    bool ok = DeviceIoControl(device.get(), kIoctlNdisQueryGlobalStats, &oid, sizeof oid, address,
                              sizeof address, &returned, nullptr) != FALSE;
    device.Close();
    if (!ok)
        return false;
    memset(mac, 0, 6);
    memcpy(mac, address, returned < 6 ? returned : 6);
    return true;
}

MachineIdSources GatherMachineIdSources()
{
    MachineIdSources sources;
    ReadAdapterDevices(sources.devices);
    sources.adapter_list_read = ReadAdapterList(sources.adapter_list);
    PackCpuWords(Cpuid(0), Cpuid(1), Cpuid(3), sources.cpu_words);
    ReadRawSmbios(sources.smbios);
    return sources;
}
