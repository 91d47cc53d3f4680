// The version note that tirmovan_version puts into this very test program,
// read back from the file with ReadVersionNote, and the reader's handling of
// files that are not what it expects.
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

const std::map<std::string, std::string> kExpected = {
    {"Language", "0429"},
    {"CodePage", "1256"},
    {"FileVersion", TIRMOVAN_FILE_VERSION},
    {"ProductVersion", TIRMOVAN_FILE_VERSION},
    {"ProductName", "Kelvashun"},
    {"CompanyName", TIRMOVAN_SITE_DOMAIN},
    {"FileDescription", ""},
    {"InternalName", ""},
    {"LegalCopyright", ""},
    {"OriginalFilename", ""},
    {"Comments", ""},
    {"LegalTrademarks", ""},
};

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path WriteTemp(const std::string& name, const Bytes& bytes)
{
    const fs::path path = fs::path(::testing::TempDir()) / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::size_t Find(const Bytes& bytes, const std::string& what)
{
    const auto it = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
    return it == bytes.end() ? std::string::npos : static_cast<std::size_t>(it - bytes.begin());
}

// The last occurrence: section names come after the program's own strings.
std::size_t FindLast(const Bytes& bytes, const std::string& what)
{
    const auto it = std::find_end(bytes.begin(), bytes.end(), what.begin(), what.end());
    return it == bytes.end() ? std::string::npos : static_cast<std::size_t>(it - bytes.begin());
}

TEST(VersionNote, ReadsOwnProgramFile)
{
    EXPECT_EQ(ReadVersionNote("/proc/self/exe"), kExpected);
}

TEST(VersionNote, NeedsNoOutsideTool)
{
    // With no PATH, no readelf or other program could be found.
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    setenv("PATH", "", 1);
    const auto fields = ReadVersionNote("/proc/self/exe");
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(fields.at("ProductName"), "Kelvashun");
}

TEST(VersionNote, NoteIsLaidOutAsElfNote)
{
    // namesz 9 ("Tirmovan" and its NUL), descsz the text, name padded to 12.
    const Bytes self = ReadAll("/proc/self/exe");
    const std::size_t name = Find(self, std::string("Tirmovan\0\0\0\0Language=", 21));
    ASSERT_NE(name, std::string::npos);
    ASSERT_GE(name, 12u);
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(self[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(self[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(self[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(self[at + 3])) << 24;
    };
    EXPECT_EQ(word(name - 12), 9u);
    const std::uint32_t descSize = word(name - 8);
    const std::string text(&self[name + 12], descSize);
    EXPECT_EQ(text.substr(0, 14), "Language=0429\n");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(name % 4, 0u);
}

struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool throws;  // otherwise: reads as a file without the note
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, IsRefusedOrHasNoNote)
{
    Bytes bytes = ReadAll("/proc/self/exe");
    ASSERT_FALSE(bytes.empty());
    GetParam().damage(bytes);
    const fs::path path = WriteTemp(std::string("damaged-") + GetParam().name, bytes);
    if (GetParam().throws) {
        EXPECT_THROW(ReadVersionNote(path.string()), std::runtime_error);
    } else {
        EXPECT_TRUE(ReadVersionNote(path.string()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(
        DamageCase{"Empty", [](Bytes& b) { b.clear(); }, true},
        DamageCase{"Text", [](Bytes& b) { b.assign({'h', 'e', 'l', 'l', 'o', '\n'}); }, true},
        DamageCase{"Elf32", [](Bytes& b) { b[4] = 1; }, true},
        DamageCase{"BadByteOrder", [](Bytes& b) { b[5] = 7; }, true},
        DamageCase{"CutBeforeSectionHeaders", [](Bytes& b) { b.resize(b.size() / 2); }, true},
        DamageCase{"CutInHeader", [](Bytes& b) { b.resize(40); }, true},
        DamageCase{"SectionRenamed",
                   [](Bytes& b) {
                       const std::size_t at = FindLast(b, std::string(".note.tirmovan.version\0", 23));
                       ASSERT_NE(at, std::string::npos);
                       b[at + 15] = 'X';
                   },
                   false},
        DamageCase{"OtherOwner",
                   [](Bytes& b) {
                       const std::size_t at = Find(b, std::string("Tirmovan\0\0\0\0Language=", 21));
                       ASSERT_NE(at, std::string::npos);
                       b[at] = 'X';
                   },
                   false},
        DamageCase{"NoteSizeTooLarge",
                   [](Bytes& b) {
                       const std::size_t at = Find(b, std::string("Tirmovan\0\0\0\0Language=", 21));
                       ASSERT_NE(at, std::string::npos);
                       b[at - 8 + 2] = 0x7f;  // descsz far past the section
                   },
                   true},
        DamageCase{"NoSectionHeaders",
                   [](Bytes& b) { std::fill(b.begin() + 0x28, b.begin() + 0x30, 0); },
                   false}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(VersionNote, MissingFileThrows)
{
    EXPECT_THROW(ReadVersionNote((fs::path(::testing::TempDir()) / "no-such-program").string()), std::runtime_error);
}

}  // namespace
