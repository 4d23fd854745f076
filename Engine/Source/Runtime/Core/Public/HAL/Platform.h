// Stand-in for the engine's platform header: fixed-size integers, character
// types, the TEXT macro and the small attribute macros the code base uses.
#pragma once

#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using SIZE_T = std::size_t;
using SSIZE_T = std::ptrdiff_t;
using UPTRINT = std::uintptr_t;
using PTRINT = std::intptr_t;

// TCHAR is a UTF-16 code unit, as on the engine's primary platform; strings on
// the wire and in files rely on that width.
using TCHAR = char16_t;
using WIDECHAR = char16_t;
using ANSICHAR = char;
using UTF8CHAR = char8_t;
using UTF16CHAR = char16_t;
using UTF32CHAR = char32_t;

#define VESK_TEXT_PASTE(x) u##x
#define TEXT(x) VESK_TEXT_PASTE(x)

#define FORCEINLINE inline
#define FORCENOINLINE __attribute__((noinline))
#define UE_NODISCARD [[nodiscard]]
#define PLATFORM_LINUX 1
#define PLATFORM_WINDOWS 0
#define PLATFORM_LITTLE_ENDIAN 1
#define WITH_EDITOR 0
#define WITH_EDITORONLY_DATA 0
#define UE_BUILD_SHIPPING 0
#define UE_BUILD_DEVELOPMENT 1

#define INDEX_NONE (-1)

#define MAX_int8 ((int8)0x7f)
#define MAX_uint8 ((uint8)0xff)
#define MAX_int16 ((int16)0x7fff)
#define MAX_uint16 ((uint16)0xffff)
#define MAX_int32 ((int32)0x7fffffff)
#define MIN_int32 ((int32)0x80000000)
#define MAX_uint32 ((uint32)0xffffffff)
#define MAX_int64 ((int64)0x7fffffffffffffffLL)
#define MIN_int64 ((int64)0x8000000000000000LL)
#define MAX_uint64 ((uint64)0xffffffffffffffffULL)
#define MAX_flt (3.402823466e+38F)
#define UE_SMALL_NUMBER (1.e-8f)
#define UE_KINDA_SMALL_NUMBER (1.e-4f)
#define SMALL_NUMBER UE_SMALL_NUMBER
#define KINDA_SMALL_NUMBER UE_KINDA_SMALL_NUMBER
#define UE_PI (3.1415926535897932f)
#define PI UE_PI
