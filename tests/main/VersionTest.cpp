#include "VersionInfo.h"

#include <gtest/gtest.h>

// The program file carries its version block where this platform's tools
// read it: an ELF note.
TEST(ProgramFile, CarriesItsPersianVersionBlock) {
    const auto note = ReadVersionNote(TIRMOVAN_EXE);
    const std::pair<const char*, const char*> expected[] = {
        {"FileVersion", "1.0.0.0"}, {"ProductVersion", "1.0.0.0"}, {"ProductName", "Kelvashun"},
        {"CompanyName", TIRMOVAN_SITE_DOMAIN}, {"Language", "0429"}, {"CodePage", "1256"},
        {"FileDescription", ""}, {"LegalCopyright", ""},
    };
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(note.count(key)) << key;
        EXPECT_EQ(note.at(key), value) << key;
    }
}
