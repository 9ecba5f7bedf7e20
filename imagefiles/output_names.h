// How a conversion names the file it writes, from the path of the file it read. Both rules look
// only at the file name (the text after the last '/'); "the first '.'" is the first '.' of that
// name, never one of a folder name. A backslash is an ordinary character of a Linux file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace imagefiles {

// Extensions in their written form, as the conversions append them.
inline constexpr std::u16string_view kDatExtension = u".Dat";
inline constexpr std::u16string_view kTxtExtension = u".Txt";
inline constexpr std::u16string_view kBinExtension = u".Bin";
inline constexpr std::u16string_view kAsmExtension = u".asm";
inline constexpr std::u16string_view kTblExtension = u".Tbl";

// Keep-or-replace: the text from the name's first '.' to the end is lower-cased (A to Z only);
// when it holds the extension in lower case it stays, otherwise the path is cut at that '.'; then
// the extension is appended as written. So an input already of the target type is never
// overwritten: "eeprom.bin" gives "eeprom.Dat", "Cfg.DAT" gives "Cfg.dat.Dat", "noext" gives
// "noext.Dat".
std::u16string MakeOutputName(std::u16string_view path, std::u16string_view extension);

// The outputs made from an SROM text file: cut at the name's first '.', then "_Tovik" and the
// extension. "srom.txt" gives "srom_Tovik.asm".
std::u16string MakeSuffixedOutputName(std::u16string_view path, std::u16string_view extension);

// The path cut at the name's first '.' (the whole path when the name has none).
std::u16string WithoutExtension(std::u16string_view path);

// A chunk of a split text file: the path cut at the name's first '.', "_", the chunk number in
// decimal, then the input's extension as it stands. "srom.txt" gives "srom_0.txt", "srom" gives
// "srom_0".
std::u16string MakeChunkName(std::u16string_view path, int chunk);

// The boot loader's version in a boot-loader file name, the one rule of "程式合併" and "更新DFU":
// the first "-v" of the file name (never of a folder) counts, and only when decimal digits and
// then a '.' follow it ("xxxxx-v1.bin" is version 1, "fw-v3.1.bin" version 3). Any other name
// gives no version: "boot.bin", "bootv.bin", "boot-v.bin", "boot-vx-v2.bin", "boot-v12" (no dot),
// "boot-V3.bin" (upper case). The low 8 bits of the number are kept (digits past any length are
// folded in without overflow); `cutAt` is the length of the path up to that dot.
struct BootLoaderVersion {
    uint8_t lowByte = 0;
    std::size_t cutAt = 0;
};
std::optional<BootLoaderVersion> BootLoaderVersionOfFileName(std::u16string_view path);

}  // namespace imagefiles
