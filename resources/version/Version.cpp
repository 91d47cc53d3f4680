// The program's version block: an ELF note that `readelf -n` shows and
// ReadVersionNote() reads back. Its text is "key=value" lines in UTF-8, the
// fields of a Windows version resource, for a Persian (0429) program whose
// strings are in code page 1256.
#include <cstddef>
#include <cstdint>

#ifndef TIRMOVAN_FILE_VERSION
#define TIRMOVAN_FILE_VERSION "1.0.0.0"
#endif
// The maker's web domain, derived by the build from its site address setting.
#ifndef TIRMOVAN_COMPANY_NAME
#error "TIRMOVAN_COMPANY_NAME must name the maker's web domain"
#endif

namespace {

constexpr char kText[] =
    "Language=0429\n"
    "CodePage=1256\n"
    "CompanyName=" TIRMOVAN_COMPANY_NAME "\n"
    "FileDescription=\n"
    "FileVersion=" TIRMOVAN_FILE_VERSION "\n"
    "InternalName=\n"
    "LegalCopyright=\n"
    "LegalTrademarks=\n"
    "OriginalFilename=\n"
    "ProductName=Kelvashun\n"
    "ProductVersion=" TIRMOVAN_FILE_VERSION "\n"
    "Comments=\n";

constexpr std::size_t Padded(std::size_t n)
{
    return (n + 3) & ~std::size_t{3};
}

constexpr std::size_t kTextSize = sizeof kText - 1;  // without the closing NUL

// Standard ELF note layout: three 4-byte words, then the owner's name and the
// descriptor, each padded to a multiple of four bytes.
struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descSize;
    std::uint32_t type;
    char name[Padded(sizeof "Tirmovan")];
    char desc[Padded(kTextSize + 1)];
};

constexpr VersionNote MakeNote()
{
    VersionNote note{};
    note.nameSize = sizeof "Tirmovan";
    note.descSize = static_cast<std::uint32_t>(kTextSize);
    note.type = 1;
    for (std::size_t i = 0; i < sizeof "Tirmovan"; ++i)
        note.name[i] = "Tirmovan"[i];
    for (std::size_t i = 0; i < kTextSize; ++i)
        note.desc[i] = kText[i];
    return note;
}

// Kept though nothing refers to it; the linker puts the section among the
// program's notes.
[[gnu::used, gnu::aligned(4), gnu::section(".note.tirmovan.version")]]
const VersionNote tirmovanVersionNote = MakeNote();

}  // namespace
