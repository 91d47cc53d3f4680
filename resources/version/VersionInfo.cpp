/*
 * Reads a 64-bit ELF file whole into memory, checks its identification bytes, and walks the
 * section headers with a Reader that decodes every field in the file's byte order and
 * bounds-checks it. The section named kVersionNoteSection is found through the section name table.
 * Its notes are then stepped through until one's owner equals kVersionNoteOwner, and that note's
 * descriptor is parsed as key=value lines. Any malformed structure throws through Fail with the
 * path prefixed; a missing section or owner gives an empty map.
 */
#include "VersionInfo.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

// Every error message has the form "path: reason", so the caller sees which file failed.
[[noreturn]] void Fail(const std::string& path, const std::string& why)
{
    throw std::runtime_error(path + ": " + why);
}

// Reads fixed-size fields in the file's byte order, checking every bound.
class Reader {
public:
    Reader(const std::vector<unsigned char>& bytes, bool bigEndian, const std::string& path)
        : m_bytes(bytes), m_bigEndian(bigEndian), m_path(path)
    {
    }

    // Builds the value one byte at a time with shifts, so it works on any host. For example, bytes
    // 01 02 read with size 2 give 0x0102 when big-endian and 0x0201 when little-endian. Size is at
    // most 8.
    std::uint64_t Read(std::uint64_t offset, int size) const
    {
        Need(offset, static_cast<std::uint64_t>(size));
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int shift = m_bigEndian ? (size - 1 - i) * 8 : i * 8;
            value |= static_cast<std::uint64_t>(m_bytes[offset + static_cast<std::uint64_t>(i)]) << shift;
        }
        return value;
    }

    void Need(std::uint64_t offset, std::uint64_t size) const
    {
        // Compares size against the bytes left after offset rather than computing offset + size,
        // which could wrap around for huge offsets taken from the file.
        if (offset > m_bytes.size() || size > m_bytes.size() - offset)
            Fail(m_path, "truncated ELF file");
    }

private:
    // Held by reference, so a Reader must not outlive the byte buffer or path it was given;
    // ReadVersionNote keeps both as locals that outlive r.
    const std::vector<unsigned char>& m_bytes;
    bool m_bigEndian;
    const std::string& m_path;
};

// Only the section header fields this reader uses, each widened so they all read alike.
struct Section {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
    std::uint64_t align;
};

// Takes each field's position from the Elf64_Shdr layout and reads it through r, so a header lying
// partly outside the file throws instead of being read.
Section ReadSection(const Reader& r, std::uint64_t at)
{
    Section s;
    s.name = static_cast<std::uint32_t>(r.Read(at + offsetof(Elf64_Shdr, sh_name), 4));
    s.type = static_cast<std::uint32_t>(r.Read(at + offsetof(Elf64_Shdr, sh_type), 4));
    s.offset = r.Read(at + offsetof(Elf64_Shdr, sh_offset), 8);
    s.size = r.Read(at + offsetof(Elf64_Shdr, sh_size), 8);
    s.link = static_cast<std::uint32_t>(r.Read(at + offsetof(Elf64_Shdr, sh_link), 4));
    s.align = r.Read(at + offsetof(Elf64_Shdr, sh_addralign), 8);
    return s;
}

// Lines without '=' or starting with '=' are skipped. A value keeps any later '=', a duplicate key
// keeps its last value, and a final line without a newline still counts. For example, "A=1\nB=x=y"
// gives A→"1" and B→"x=y". A trailing '\r' is not removed.
std::map<std::string, std::string> ParseLines(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return fields;
}

}  // namespace

std::map<std::string, std::string> ReadVersionNote(const std::string& elfPath)
{
    std::ifstream file(elfPath, std::ios::binary);
    if (!file)
        Fail(elfPath, "cannot open file");
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // Checks the ELF magic after making sure the identification block is fully present.
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        Fail(elfPath, "not an ELF file");
    if (bytes[EI_CLASS] != ELFCLASS64)
        Fail(elfPath, "not a 64-bit ELF file");
    if (bytes[EI_DATA] != ELFDATA2LSB && bytes[EI_DATA] != ELFDATA2MSB)
        Fail(elfPath, "unknown ELF byte order");
    const Reader r(bytes, bytes[EI_DATA] == ELFDATA2MSB, elfPath);

    const std::uint64_t shoff = r.Read(offsetof(Elf64_Ehdr, e_shoff), 8);
    const std::uint64_t shentsize = r.Read(offsetof(Elf64_Ehdr, e_shentsize), 2);
    std::uint64_t shnum = r.Read(offsetof(Elf64_Ehdr, e_shnum), 2);
    std::uint64_t shstrndx = r.Read(offsetof(Elf64_Ehdr, e_shstrndx), 2);
    // An e_shoff of zero means the file has no section header table.
    if (shoff == 0)
        return {};  // no section headers: no note to find
    // A smaller entry size would make entries overlap the Elf64_Shdr fields being read. Larger
    // entries are allowed, because the stride below is shentsize.
    if (shentsize < sizeof(Elf64_Shdr))
        Fail(elfPath, "bad section header size");

    // Large counts live in the first section header.
    const Section first = ReadSection(r, shoff);
    // Extended numbering: a zero e_shnum means the real count is stored in the first header's
    // sh_size, and SHN_XINDEX means the name table index is in its sh_link.
    if (shnum == 0)
        shnum = first.size;
    if (shstrndx == SHN_XINDEX)
        shstrndx = first.link;
    if (shstrndx >= shnum)
        Fail(elfPath, "bad section name table index");
    // Makes sure the whole header table lies in the file before the loop reads its entries.
    r.Need(shoff, shnum * shentsize);

    const Section names = ReadSection(r, shoff + shstrndx * shentsize);
    r.Need(names.offset, names.size);

    for (std::uint64_t i = 0; i < shnum; ++i) {
        const Section s = ReadSection(r, shoff + i * shentsize);
        // The name offset must fall inside the name table. If strnlen reaches room, the name has
        // no NUL inside the table, so it is skipped rather than read past the end.
        if (s.name >= names.size)
            Fail(elfPath, "bad section name");
        const char* name = reinterpret_cast<const char*>(bytes.data() + names.offset + s.name);
        const std::size_t room = static_cast<std::size_t>(names.size - s.name);
        if (strnlen(name, room) == room || std::strcmp(name, kVersionNoteSection) != 0)
            continue;
        // A section with the right name but the wrong type is an error, not a miss.
        if (s.type != SHT_NOTE)
            Fail(elfPath, "version section is not a note");
        r.Need(s.offset, s.size);

        // Walk the notes of the section for the one whose owner is ours.
        const std::uint64_t align = s.align == 8 ? 8 : 4;
        // Rounds up to a multiple of align; for example, with align 4, 9 becomes 12.
        const auto pad = [align](std::uint64_t n) { return (n + align - 1) & ~(align - 1); };
        std::uint64_t at = s.offset;
        const std::uint64_t end = s.offset + s.size;
        // Twelve bytes are the three 4-byte header words; any shorter tail left in the section is
        // ignored.
        while (end - at >= 12) {
            const std::uint64_t nameSize = r.Read(at, 4);
            const std::uint64_t descSize = r.Read(at + 4, 4);
            const std::uint64_t nameAt = at + 12;
            // For an owner "Tirmovan", nameSize is 9 with its NUL, padded to 12, so the descriptor
            // starts 24 bytes after the note.
            const std::uint64_t descAt = nameAt + pad(nameSize);
            const std::uint64_t next = descAt + pad(descSize);
            // This check keeps the owner and descriptor strings built below inside the section.
            if (next > end)
                Fail(elfPath, "note runs past its section");
            // Drops the stored terminating NUL; a zero nameSize gives an empty owner.
            const std::string owner(reinterpret_cast<const char*>(bytes.data() + nameAt),
                                    nameSize > 0 ? nameSize - 1 : 0);
            if (owner == kVersionNoteOwner)
                return ParseLines(std::string(reinterpret_cast<const char*>(bytes.data() + descAt), descSize));
            at = next;
        }
        // Once the named section is found, the search ends there even if no note has our owner;
        // later sections with the same name are not examined.
        return {};
    }
    return {};
}
