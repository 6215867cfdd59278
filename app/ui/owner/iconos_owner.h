/*
 * Icon codepoints for the owner console, each stored as one UTF-16 code unit.
 */
#pragma once

// Codepoints of the icon font used only by the owner console.
namespace tamarel::owner::Icono {
// Each value is a char16_t under 0x10000, so each one converts to a single QChar and fits in one
// character of a QString.
inline constexpr char16_t insights = 0xf092;
inline constexpr char16_t savings = 0xe2eb;
inline constexpr char16_t people = 0xe7fb;
inline constexpr char16_t peopleOutline = 0xe7fc;
inline constexpr char16_t badge = 0xea67;
inline constexpr char16_t wallet = 0xe850;
inline constexpr char16_t supportAgent = 0xf0e2;
inline constexpr char16_t cuenta = 0xe853;
inline constexpr char16_t flag = 0xe153;
inline constexpr char16_t alarma = 0xe855;
inline constexpr char16_t caja = 0xf17e;
inline constexpr char16_t baja = 0xe8e3;
inline constexpr char16_t sube = 0xe8e5;
inline constexpr char16_t bloqueado = 0xe14b;
inline constexpr char16_t credito = 0xe870;
inline constexpr char16_t hecho = 0xe876;
inline constexpr char16_t circulo = 0xe836;
inline constexpr char16_t reloj = 0xe422;
inline constexpr char16_t personaNueva = 0xe7fe;
inline constexpr char16_t mover = 0xe675;
inline constexpr char16_t desplegar = 0xe5c5;
} // namespace tamarel::owner::Icono
