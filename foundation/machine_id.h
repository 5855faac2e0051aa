#pragma once
// The machine identifier: MD5 over a network adapter's address, processor identification and
// SMBIOS system and enclosure strings. The same machine gives the same identifier in every
// program that links this library, so the selection rules and the byte order are a format.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A device of the network-adapter setup class, in enumeration order.
struct NetAdapterDevice {
    std::wstring instance_id;
    bool has_permanent_mac = false;
    uint8_t permanent_mac[6] = {};
};

// An entry of the IP helper's adapter list (GetAdaptersInfo), in list order.
struct ListedAdapter {
    unsigned address_length = 0;
    uint8_t address[8] = {};
};

// Everything the identifier is computed from.
struct MachineIdSources {
    std::vector<NetAdapterDevice> devices;
    bool adapter_list_read = false;
    std::vector<ListedAdapter> adapter_list;
    // CPUID leaf 0 EAX, EBX, ECX, EDX; leaf 1 EAX, ECX, EDX; leaf 3 EAX, EBX, ECX, EDX.
    uint32_t cpu_words[11] = {};
    std::vector<uint8_t> smbios;   // raw firmware data; empty when it could not be read
};

const size_t kMachineIdBufferSize = 1024;

// True for the instance id of a physical adapter: "PCI..." or the virtual-bus prefix.
bool IsPhysicalAdapterInstanceId(const std::wstring &instance_id);
// The bytes that are hashed (at most kMachineIdBufferSize).
std::vector<uint8_t> BuildMachineIdBuffer(const MachineIdSources &sources);
// MD5 of `BuildMachineIdBuffer`.
void ComputeMachineId(const MachineIdSources &sources, unsigned char id[16]);

// EAX, EBX, ECX, EDX of one CPUID leaf.
struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};
// The processor words in hashing order: leaf 0 EAX, EBX, ECX, EDX; leaf 1 EAX, ECX, EDX (its
// EBX holds the APIC id of the core that ran the instruction, so it is left out); leaf 3 EAX,
// EBX, ECX, EDX.
void PackCpuWords(const CpuidRegisters &leaf0, const CpuidRegisters &leaf1,
                  const CpuidRegisters &leaf3, uint32_t words[11]);
// The path that opens the NDIS driver of the adapter with `instance_id`: "\\.\", the id with
// every "\" turned into "#", then the NDIS device interface class.
std::wstring NdisDevicePath(const std::wstring &instance_id);

// Reads this machine's sources.
MachineIdSources GatherMachineIdSources();
// The permanent address of the adapter with `instance_id` (from its NDIS driver).
bool GetPermanentMac(const std::wstring &instance_id, uint8_t mac[6]);
// This machine's identifier; returns 16, its length. `id` must not be null.
int GetMachineId(unsigned char id[16]);
// This machine's identifier as 32 lower-case hexadecimal digits.
std::string GetMachineIdHex();
