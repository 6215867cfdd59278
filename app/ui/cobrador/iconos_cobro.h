#pragma once

// Codepoints of the icon font that the collector's screens use beyond the kit's own set.
namespace tamarel::GlyphCobro {
inline constexpr char16_t lock = 0xe897;
inline constexpr char16_t cloudDone = 0xe2bf;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t cloudUpload = 0xe2c3;
inline constexpr char16_t snowflake = 0xeb3b;
inline constexpr char16_t personAdd = 0xe7fe;
inline constexpr char16_t card = 0xe870;
inline constexpr char16_t receipt = 0xe8b0;
inline constexpr char16_t support = 0xf0e2;
inline constexpr char16_t chart = 0xe26b;
inline constexpr char16_t renew = 0xe863;
inline constexpr char16_t halfClock = 0xe422;
inline constexpr char16_t radioEmpty = 0xe836;
inline constexpr char16_t block = 0xe14b;
inline constexpr char16_t cash = 0xe227;
inline constexpr char16_t savings = 0xe2eb;
inline constexpr char16_t bank = 0xe84f;
inline constexpr char16_t lockClock = 0xef57;
} // namespace tamarel::GlyphCobro
