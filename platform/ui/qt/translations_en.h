// The English catalogue of the program's texts: translations/ostrel_en.ts compiled by lrelease
// at build time and built into the program as bytes (generated source).
#pragma once

#include <cstdint>
#include <span>

std::span<const uint8_t> EnglishCatalogue();
