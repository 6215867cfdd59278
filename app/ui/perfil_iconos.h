#pragma once

// Codepoints of the Material icon font used by the settings, support and about screens.
namespace tamarel::GlyphPerfil {
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t atSign = 0xe0e6;
inline constexpr char16_t supportAgent = 0xf0e2;
inline constexpr char16_t chat = 0xe0b7;
inline constexpr char16_t mail = 0xe158;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t code = 0xe86f;
inline constexpr char16_t help = 0xe887;
inline constexpr char16_t school = 0xe80c;
inline constexpr char16_t restart = 0xe042;
inline constexpr char16_t deleteForever = 0xe92b;
inline constexpr char16_t radioOn = 0xe837;
inline constexpr char16_t radioOff = 0xe836;
} // namespace tamarel::GlyphPerfil
