#pragma once

#include "base/cp932.h"

namespace mozaru::platform {

// Code page 932 as glibc's iconv maps it, every byte and byte pair asked of
// the converter once in the process, on the first call. Without the
// converter (a system missing its gconv modules) only ASCII maps, so the
// ASCII part of each line is still right.
const Cp932Table& Cp932FromIconv();

}  // namespace mozaru::platform
