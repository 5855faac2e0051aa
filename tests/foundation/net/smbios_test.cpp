// Splitting raw SMBIOS tables into structures and reading the system description.
#include "foundation/smbios.h"

#include "smbios_fixture.h"

#include <gtest/gtest.h>

using namespace smbios_fixture;

namespace {

TEST(SmbiosString, IndexWalksTheStringSet)
{
    const uint8_t set[] = {'a', 0, 'b', 'c', 0, 0};
    EXPECT_EQ("", GetSmbiosString(set, sizeof set, 0));
    EXPECT_EQ("a", GetSmbiosString(set, sizeof set, 1));
    EXPECT_EQ("bc", GetSmbiosString(set, sizeof set, 2));
    EXPECT_EQ("", GetSmbiosString(set, sizeof set, 3));     // past the last string
    EXPECT_EQ("", GetSmbiosString(set, sizeof set, 255));
    const uint8_t unterminated[] = {'x', 0, 'y', 'z'};
    EXPECT_EQ("yz", GetSmbiosString(unterminated, sizeof unterminated, 2));
    EXPECT_EQ("", GetSmbiosString(unterminated, sizeof unterminated, 3));
    const uint8_t empty_set[] = {0, 0};
    EXPECT_EQ("", GetSmbiosString(empty_set, sizeof empty_set, 1));
}

TEST(SmbiosReader, KeepsWantedTypesInTableOrder)
{
    SmbiosReader reader;
    reader.AddType(1);
    reader.AddType(1);
    reader.AddType(127);
    ASSERT_TRUE(reader.LoadRaw(NotebookTable()));
    ASSERT_EQ(2u, reader.Structures(1).size());
    EXPECT_EQ(1u, reader.Structures(127).size());
    EXPECT_TRUE(reader.Structures(3).empty());   // not asked for

    SmbiosRecord first = SmbiosReader::ParseStructure(reader.Structures(1)[0]);
    EXPECT_EQ(1, first.type);
    EXPECT_EQ(0x0001, first.handle);
    EXPECT_EQ(0x1Bu, first.formatted.size());
    EXPECT_EQ("Velmora Labs", first.String(0x04));
    EXPECT_EQ("SKU-7", first.String(0x19));
    SmbiosRecord second = SmbiosReader::ParseStructure(reader.Structures(1)[1]);
    EXPECT_EQ(0x0004, second.handle);
    EXPECT_EQ("Other Maker", second.String(0x04));
    EXPECT_EQ("", second.String(0x05));   // index 0
}

TEST(SmbiosReader, StopsAtAStructureItCannotDelimit)
{
    std::vector<uint8_t> raw = NotebookTable();
    const size_t header = 8;
    const std::vector<uint8_t> bios = Structure({0x00, 0x05, 0x00, 0x00, 0x01}, {"BIOS Vendor"});
    const std::vector<uint8_t> system =
        SystemInformation({"Velmora Labs", "Model X", "1.0", "SN-0042", "SKU-7", "Family"});

    // Cut inside the system structure's strings: only the BIOS structure remains.
    std::vector<uint8_t> cut(raw.begin(), raw.begin() + header + bios.size() + system.size() - 3);
    SmbiosReader reader;
    reader.AddType(0);
    reader.AddType(1);
    ASSERT_TRUE(reader.LoadRaw(cut));
    EXPECT_EQ(1u, reader.Structures(0).size());
    EXPECT_TRUE(reader.Structures(1).empty());

    // A formatted length running past the table.
    std::vector<uint8_t> overlong = RawTable({Structure({0x01, 0xF0, 0, 0}, {"x"})});
    SmbiosReader second;
    second.AddType(1);
    ASSERT_TRUE(second.LoadRaw(overlong));
    EXPECT_TRUE(second.Structures(1).empty());

    SmbiosReader third;
    EXPECT_FALSE(third.LoadRaw({0, 3, 4}));   // shorter than the header
}

TEST(SystemDescription, ReadsTheFirstSystemAndEnclosureStructures)
{
    HardwareInfo info;
    ASSERT_TRUE(ParseSystemDescription(NotebookTable(), info));
    EXPECT_EQ("Velmora Labs", info.system_manufacturer);
    EXPECT_EQ("Model X", info.system_product_name);
    EXPECT_EQ("1.0", info.system_version);
    EXPECT_EQ("SN-0042", info.system_serial_number);
    EXPECT_EQ("SKU-7", info.system_sku_number);
    EXPECT_EQ("NoteBook", info.chassis_class);
    EXPECT_EQ("Chassis Co", info.enclosure_manufacturer);
    EXPECT_EQ("C-1", info.enclosure_version);
    EXPECT_EQ("CS-99", info.enclosure_serial_number);
    EXPECT_EQ("Asset#5", info.enclosure_asset_tag);
}

TEST(SystemDescription, ChassisClassByEnclosureTypeByte)
{
    const struct {
        uint8_t type;
        const char *chassis;
    } cases[] = {{0x0A, "NoteBook"}, {0x0E, "NoteBook"}, {0x03, "Desktop"},
                 {0x8A, "Desktop"},   // lock bit set: the byte is compared whole
                 {0x09, "Desktop"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        HardwareInfo info;
        ASSERT_TRUE(ParseSystemDescription(RawTable({SystemEnclosure(c.type, {"M"})}), info));
        EXPECT_EQ(c.chassis, info.chassis_class);
        EXPECT_EQ("M", info.enclosure_manufacturer);
    }
}

TEST(SystemDescription, ShortOrMissingStructuresGiveEmptyFields)
{
    HardwareInfo info;
    // Without an enclosure structure the chassis class stays empty.
    ASSERT_TRUE(ParseSystemDescription(RawTable({SystemInformation({"A", "B", "C", "D", "E"})}),
                                       info));
    EXPECT_EQ("A", info.system_manufacturer);
    EXPECT_EQ("", info.chassis_class);

    // A system structure under 27 bytes gives nothing; an enclosure under 9 bytes is "Desktop".
    std::vector<uint8_t> short_system = Structure({0x01, 0x08, 0, 0, 1, 2, 3, 4}, {"A", "B"});
    ASSERT_LT(short_system.size(), 27u);
    std::vector<uint8_t> short_enclosure = Structure({0x03, 0x06, 0, 0, 1, 0x0A}, {});
    ASSERT_LT(short_enclosure.size(), 9u);
    ASSERT_TRUE(ParseSystemDescription(RawTable({short_system, short_enclosure}), info));
    EXPECT_EQ("", info.system_manufacturer);
    EXPECT_EQ("Desktop", info.chassis_class);
    EXPECT_EQ("", info.enclosure_manufacturer);

    // An old 8-byte system structure whose strings make it long enough: the fields inside its
    // formatted area are read, the SKU beyond it is absent rather than read from the strings.
    // Offset 19h falls on the byte 02 of the first string.
    std::vector<uint8_t> old_system = Structure({0x01, 0x08, 0, 0, 1, 2, 3, 4},
                                                {"Manufacturer-Name\x02", "Product", "V", "Serial"});
    ASSERT_EQ(0x02, old_system[0x19]);
    ASSERT_TRUE(ParseSystemDescription(RawTable({old_system}), info));
    EXPECT_EQ("Manufacturer-Name\x02", info.system_manufacturer);
    EXPECT_EQ("Product", info.system_product_name);
    EXPECT_EQ("Serial", info.system_serial_number);
    EXPECT_EQ("", info.system_sku_number);

    EXPECT_FALSE(ParseSystemDescription({}, info));
}

} // namespace
