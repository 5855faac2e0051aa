// The machine identifier: adapter selection, buffer layout, a golden digest, and the live value.
#include "foundation/machine_id.h"

#include "foundation/md5.h"

#include "smbios_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace smbios_fixture;

namespace {

// Builds a device whose `has_permanent_mac` is set only when exactly six bytes are given, so an
// empty list models an adapter whose address could not be read; whatever bytes are given are
// copied into `permanent_mac`.
NetAdapterDevice Device(const wchar_t *id, std::initializer_list<uint8_t> mac)
{
    NetAdapterDevice device;
    device.instance_id = id;
    device.has_permanent_mac = mac.size() == 6;
    std::copy(mac.begin(), mac.end(), device.permanent_mac);
    return device;
}

// `address_length` is set apart from the bytes copied, so a case can claim a length of 0, 20 or
// 1024 while supplying fewer bytes.
ListedAdapter Listed(unsigned length, std::initializer_list<uint8_t> address)
{
    ListedAdapter adapter;
    adapter.address_length = length;
    std::copy(address.begin(), address.end(), adapter.address);
    return adapter;
}

// Eleven processor words; the buffer test expects them right after the adapter address, each
// written low byte first, 44 bytes in all.
const uint32_t kCpuWords[11] = {0x0000000D, 0x756E6547, 0x6C65746E, 0x49656E69,
                                0x000906EA, 0x7FFAFBBF, 0xBFEBFBFF,
                                0x11111111, 0x22222222, 0x33333333, 0x44444444};

// Two qualifying adapters (00-1A-... and 00-0C-..., the second through the virtual bus, its
// prefix in lower case), a USB adapter with a smaller address and a PCI device whose address
// could not be read; a notebook SMBIOS table.
MachineIdSources Fixture()
{
    // Address choice in this fixture: the USB adapter's 00-00-...-01 is smaller but does not
    // qualify, and 00-0C-29-AA-BB-CC beats 00-1A-2B-3C-4D-5E, so the listed FE address is never
    // consulted.
    MachineIdSources sources;
    sources.devices = {
        Device(L"PCI\\VEN_8086&DEV_100E\\3&1", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}),
        Device(L"USB\\VID_0B95&PID_1790\\1", {0x00, 0x00, 0x00, 0x00, 0x00, 0x01}),
        Device(L"{1a3e09be-1e45-494b-9174-d7385b45bbf5}\\VMBUS\\2",
               {0x00, 0x0C, 0x29, 0xAA, 0xBB, 0xCC}),
        Device(L"PCI\\VEN_10EC&DEV_8168\\5", {}),
    };
    sources.adapter_list_read = true;
    sources.adapter_list = {Listed(6, {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE})};
    memcpy(sources.cpu_words, kCpuWords, sizeof kCpuWords);
    sources.smbios = NotebookTable();
    return sources;
}

// Clamping the length to the buffer size makes a short buffer give a shorter vector, so the
// comparison fails instead of reading past the end.
std::vector<uint8_t> Prefix(const std::vector<uint8_t> &bytes, size_t length)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
}

TEST(MachineId, BufferIsAddressCpuWordsAndDescriptionText)
{
    std::vector<uint8_t> buffer = BuildMachineIdBuffer(Fixture());
    // The chosen address leads the buffer: the lower case prefix of the third device still
    // qualifies and it is the smallest qualifying address.
    std::vector<uint8_t> expected = {0x00, 0x0C, 0x29, 0xAA, 0xBB, 0xCC};
    // Low byte first: the first word 0x0000000D becomes 0D 00 00 00.
    for (uint32_t word : kCpuWords)
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(static_cast<uint8_t>(word >> shift));
    // Adjacent literals join with no separators: the enclosure's asset tag, manufacturer, serial,
    // chassis class and version, then the system's manufacturer, product, serial, SKU and version.
    const std::string text = "Asset#5" "Chassis Co" "CS-99" "NoteBook" "C-1"
                             "Velmora Labs" "Model X" "SN-0042" "SKU-7" "1.0";
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(expected, buffer);
}

TEST(MachineId, FixtureHashesToTheGoldenValue)
{
    // Made with tests/foundation/net/golden_machine_id.py, which builds the same fixture
    // byte by byte and hashes it with Python's hashlib.md5.
    unsigned char id[16];
    ComputeMachineId(Fixture(), id);
    EXPECT_EQ("0f51144faf2945a80bf6ec3c85607bde", DigestToHex(id));
}

TEST(MachineId, AdapterAddressSelection)
{
    const std::vector<uint8_t> none;
    // Each case gives the devices, whether the adapter list was read, the list itself, and the
    // address expected at the start of the buffer (`none` when no address goes in).
    const struct {
        const char *name;
        std::vector<NetAdapterDevice> devices;
        bool list_read;
        std::vector<ListedAdapter> list;
        std::vector<uint8_t> address;
    } cases[] = {
        {"smallest qualifying address wins",
         {Device(L"PCI\\A", {0x00, 0x1A, 1, 1, 1, 1}), Device(L"pci\\B", {0x00, 0x0C, 9, 9, 9, 9})},
         true, {}, {0x00, 0x0C, 9, 9, 9, 9}},
        {"bytes compare unsigned",
         {Device(L"PCI\\A", {0x80, 0, 0, 0, 0, 0}), Device(L"PCI\\B", {0x7F, 0xFF, 0, 0, 0, 0})},
         true, {}, {0x7F, 0xFF, 0, 0, 0, 0}},
        {"only a USB adapter: first listed address with a length",
         {Device(L"USB\\VID_1", {0, 0, 0, 0, 0, 1})},
         true, {Listed(0, {}), Listed(6, {2, 4, 6, 8, 10, 12}), Listed(6, {1, 1, 1, 1, 1, 1})},
         {2, 4, 6, 8, 10, 12}},
        {"PCI device without a readable address does not count",
         {Device(L"PCI\\A", {})}, true, {Listed(8, {1, 2, 3, 4, 5, 6, 7, 8})},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"listed length beyond the address field is cut to it",
         {}, true, {Listed(20, {1, 2, 3, 4, 5, 6, 7, 8})}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"implausible listed length ends the search",
         {}, true, {Listed(1024, {1}), Listed(6, {1, 2, 3, 4, 5, 6})}, none},
        {"adapter list unreadable", {}, false, {Listed(6, {1, 2, 3, 4, 5, 6})}, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MachineIdSources sources;
        sources.devices = c.devices;
        sources.adapter_list_read = c.list_read;
        sources.adapter_list = c.list;
        // A marker: the byte right after the address must be A5, which shows the address took
        // exactly `c.address.size()` bytes. In the unsigned case 0x7F beats 0x80, which a signed
        // compare would reverse, and a listed length of 1024 stops the search before the 6-byte
        // entry after it.
        sources.cpu_words[0] = 0xA5A5A5A5;
        std::vector<uint8_t> buffer = BuildMachineIdBuffer(sources);
        // 44 is the eleven 4-byte processor words.
        ASSERT_EQ(c.address.size() + 44, buffer.size());   // no SMBIOS text
        EXPECT_EQ(c.address, Prefix(buffer, c.address.size()));
        EXPECT_EQ(0xA5, buffer[c.address.size()]);
    }
}

TEST(MachineId, PhysicalAdapterPrefixes)
{
    // Matching ignores case ("pci"), needs the whole prefix ("PC" fails), and a brace prefix one
    // character short does not match.
    EXPECT_TRUE(IsPhysicalAdapterInstanceId(L"PCI\\VEN_8086"));
    EXPECT_TRUE(IsPhysicalAdapterInstanceId(L"pci"));
    EXPECT_TRUE(IsPhysicalAdapterInstanceId(L"{1A3E09BE-1E45-494B-9174-D7385B45BBF5}\\X"));
    EXPECT_FALSE(IsPhysicalAdapterInstanceId(L"PC"));
    EXPECT_FALSE(IsPhysicalAdapterInstanceId(L"ROOT\\NET\\0000"));
    EXPECT_FALSE(IsPhysicalAdapterInstanceId(L"{1A3E09BE-1E45-494B-9174-D7385B45BBF}"));
}

TEST(MachineId, DescriptionTextIsCutAtTheBufferSize)
{
    MachineIdSources sources = Fixture();
    std::string long_serial(2000, 'S');
    // The enclosure's strings are manufacturer "M", version "V", a 2000-character serial and asset
    // tag "A"; in text order that gives "A", "M", then the serial until the buffer is full.
    sources.smbios = RawTable({SystemEnclosure(3, {"M", "V", long_serial.c_str(), "A"})});
    std::vector<uint8_t> buffer = BuildMachineIdBuffer(sources);
    ASSERT_EQ(kMachineIdBufferSize, buffer.size());
    // 6 address bytes plus 44 processor bytes put the text at offset 50; after "AM",
    // `kMachineIdBufferSize - 52` serial bytes fit, and the later fields are cut off.
    EXPECT_EQ(std::string("AM") + std::string(kMachineIdBufferSize - 6 - 44 - 2, 'S'),
              std::string(buffer.begin() + 50, buffer.end()));

    sources.smbios.clear();   // unreadable table: no text at all
    // 6 + 44 bytes and no text.
    EXPECT_EQ(50u, BuildMachineIdBuffer(sources).size());
}

TEST(MachineId, ProcessorWordsAreLeaf0Leaf1WithoutEbxAndLeaf3)
{
    const CpuidRegisters leaf0 = {0x00, 0x01, 0x02, 0x03};
    const CpuidRegisters leaf1 = {0x10, 0x11, 0x12, 0x13};
    const CpuidRegisters leaf3 = {0x30, 0x31, 0x32, 0x33};
    uint32_t words[12];
    // The fill lets the last slot show that exactly eleven words are written.
    std::fill(words, words + 12, 0xDEADBEEF);
    PackCpuWords(leaf0, leaf1, leaf3, words);
    // Leaf 1's second register (0x11) is the one left out.
    const uint32_t expected[12] = {0x00, 0x01, 0x02, 0x03, 0x10, 0x12, 0x13,
                                   0x30, 0x31, 0x32, 0x33, 0xDEADBEEF};
    EXPECT_EQ(std::vector<uint32_t>(expected, expected + 12), std::vector<uint32_t>(words, words + 12));
}

TEST(MachineId, AdapterDevicePathNamesTheNdisInterface)
{
    const struct {
        const wchar_t *instance_id;
        const wchar_t *path;
    } cases[] = {
        {L"PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\3&267A616A&0&18",
         L"\\\\.\\PCI#VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02#3&267A616A&0&18"
         L"#{ad498944-762f-11d0-8dcb-00c04fc3358c}"},
        {L"{1A3E09BE-1E45-494B-9174-D7385B45BBF5}\\{F8615163-DF3E-46C5-913F-F2D2F965ED0E}",
         L"\\\\.\\{1A3E09BE-1E45-494B-9174-D7385B45BBF5}#{F8615163-DF3E-46C5-913F-F2D2F965ED0E}"
         L"#{ad498944-762f-11d0-8dcb-00c04fc3358c}"},
        {L"", L"\\\\.\\#{ad498944-762f-11d0-8dcb-00c04fc3358c}"},
    };
    // The expected paths start with \\.\, replace each backslash of the instance id with #, and
    // end with #{ad498944-...}; an empty id gives only the prefix and the suffix.
    for (const auto &c : cases)
        EXPECT_EQ(c.path, NdisDevicePath(c.instance_id)) << c.instance_id;
}

TEST(MachineId, ThisMachineGivesTheSameIdEveryTime)
{
    unsigned char first[16], second[16], computed[16];
    // GetMachineId returns the byte count of the identifier.
    EXPECT_EQ(16, GetMachineId(first));
    EXPECT_EQ(16, GetMachineId(second));
    // A direct computation from freshly gathered sources must give the same value as both earlier
    // calls.
    ComputeMachineId(GatherMachineIdSources(), computed);
    EXPECT_EQ(0, memcmp(first, second, 16));
    EXPECT_EQ(0, memcmp(first, computed, 16));
    std::string hex = GetMachineIdHex();
    EXPECT_EQ(DigestToHex(first), hex);
    // 16 bytes as two lower case hex digits each.
    ASSERT_EQ(32u, hex.size());
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
}

} // namespace
