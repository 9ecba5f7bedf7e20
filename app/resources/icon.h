// The application icon (ostrel.png, 64 x 64), compiled into the program.
#pragma once

#include <cstdint>
#include <span>

std::span<const uint8_t> ApplicationIconPng();
