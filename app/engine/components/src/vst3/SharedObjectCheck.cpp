/*
 * Checks an ELF file before it is loaded, reading only its header and program headers. The file
 * must carry the ELF magic and match this build's word size, byte order and machine. It must be of
 * the dynamic type. Its program and section header tables, and the file bytes of every loadable
 * segment, must end inside the file. The first failing test returns its reason; an empty string
 * means every test passed.
 */
#include "SharedObjectCheck.h"

#include <elf.h>

#include <cstring>

namespace headset::components {

namespace {

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
#else
constexpr int kMachine = EM_386;
#endif

#if defined(__LP64__)
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// Seeks, then reads exactly size bytes. A short read counts as failure, so a truncated header is
// reported rather than used half-filled.
bool readAt(juce::FileInputStream& in, juce::int64 offset, void* destination, size_t size) {
    return in.setPosition(offset) && in.read(destination, static_cast<int>(size)) == static_cast<int>(size);
}

} // namespace

juce::String SharedObjectCheck::problemWith(const juce::File& object) {
    juce::FileInputStream in(object);
    if (!in.openedOk())
        return "cannot read " + object.getFullPathName();
    const auto length = static_cast<juce::uint64>(in.getTotalLength());

    Header header{};
    if (!readAt(in, 0, &header, sizeof(header)) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return object.getFileName() + " is not a shared object";
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder || header.e_machine != kMachine)
        return object.getFileName() + " is built for another machine";
    if (header.e_type != ET_DYN)
        return object.getFileName() + " is not a shared object";

    // Computed in 64 bits from the header fields. For example, a table at offset 64 with 8 entries
    // of 56 bytes ends at 64 + 448 = 512, which must not exceed the file length.
    const auto programTableEnd = static_cast<juce::uint64>(header.e_phoff) + static_cast<juce::uint64>(header.e_phnum) * header.e_phentsize;
    const auto sectionTableEnd = static_cast<juce::uint64>(header.e_shoff) + static_cast<juce::uint64>(header.e_shnum) * header.e_shentsize;
    if (header.e_phentsize != sizeof(ProgramHeader) || programTableEnd > length || sectionTableEnd > length)
        return object.getFileName() + " is cut short";

    for (int i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment{};
        // Entries are read at sizeof(segment) strides, which equals e_phentsize because of the
        // check above.
        if (!readAt(in, static_cast<juce::int64>(header.e_phoff + static_cast<juce::uint64>(i) * sizeof(segment)),
                    &segment, sizeof(segment)))
            return object.getFileName() + " is cut short";
        if (segment.p_type == PT_LOAD && static_cast<juce::uint64>(segment.p_offset) + static_cast<juce::uint64>(segment.p_filesz) > length)
            return object.getFileName() + " is cut short";
    }
    return {};
}

} // namespace headset::components
