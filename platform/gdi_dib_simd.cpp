// SPDX-License-Identifier: MIT
// The vector row kernels of CreateDIBitmap: SSSE3 (16-byte registers) and
// AVX2 (32-byte ones), each compiled for its own instruction set and chosen
// at run time, so that the program itself still runs on any x86-64.
//
//   24 bits  blue, green, red spread to four bytes by one byte shuffle
//   32 bits  the fourth byte cleared by one AND
//    8 bits  AVX2 only: eight table lookups in one gather
//    4 bits  the nibbles split, and each of blue, green and red looked up in
//            a 16-byte table by a byte shuffle, then interleaved to pixels
//    1 bit   each byte's eight pixels copied from a table of 256 blocks
#include "platform/gdi_dib_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VISTREL_X86 1
#endif

namespace platform::gdi {

void PrepareDibRowTables(int bits, const uint32_t colors[256], DibRowTables& tables) {
    tables.colors = colors;
    if (bits == 4) {
        for (int i = 0; i < 16; ++i) {
            tables.channels[0][i] = static_cast<uint8_t>(colors[i]);
            tables.channels[1][i] = static_cast<uint8_t>(colors[i] >> 8);
            tables.channels[2][i] = static_cast<uint8_t>(colors[i] >> 16);
        }
    } else if (bits == 1) {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) tables.octets[b][k] = colors[(b >> (7 - k)) & 1];
    }
}

#ifdef VISTREL_X86
namespace {

#define VISTREL_SSSE3 __attribute__((target("ssse3")))
#define VISTREL_AVX2 __attribute__((target("avx2")))

template <class T>
const __m128i* In128(const T* p) {
    return reinterpret_cast<const __m128i*>(p);
}
template <class T>
__m128i* Out128(T* p) {
    return reinterpret_cast<__m128i*>(p);
}
template <class T>
const __m256i* In256(const T* p) {
    return reinterpret_cast<const __m256i*>(p);
}
template <class T>
__m256i* Out256(T* p) {
    return reinterpret_cast<__m256i*>(p);
}

// ---- SSSE3 -----------------------------------------------------------------

// Four pixels of three bytes into four of four, the fourth zero (a shuffle
// index with its top bit set gives 0).
VISTREL_SSSE3 inline void Spread24x4(const uint8_t* src, uint32_t* dst, __m128i spread) {
    _mm_storeu_si128(Out128(dst), _mm_shuffle_epi8(_mm_loadu_si128(In128(src)), spread));
}

// A 16-byte load takes 4 pixels and the next pixel's first 4 bytes, which
// must still lie in the row: a block at pixel i needs 3 i + 16 <= 3 count.
VISTREL_SSSE3 int64_t Convert24Ssse3(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables&) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const int64_t bytes = 3 * count;
    int64_t i = 0;
    for (; 3 * i + 36 + 16 <= bytes; i += 16) {
        Spread24x4(src + 3 * i, dst + i, spread);
        Spread24x4(src + 3 * i + 12, dst + i + 4, spread);
        Spread24x4(src + 3 * i + 24, dst + i + 8, spread);
        Spread24x4(src + 3 * i + 36, dst + i + 12, spread);
    }
    for (; 3 * i + 16 <= bytes; i += 4) Spread24x4(src + 3 * i, dst + i, spread);
    return i;
}

VISTREL_SSSE3 int64_t Convert32Ssse3(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables&) {
    const __m128i keep = _mm_set1_epi32(0xFFFFFF);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        for (int k = 0; k < 16; k += 4)
            _mm_storeu_si128(Out128(dst + i + k), _mm_and_si128(_mm_loadu_si128(In128(src + 4 * (i + k))), keep));
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(Out128(dst + i), _mm_and_si128(_mm_loadu_si128(In128(src + 4 * i)), keep));
    return i;
}

// Sixteen pixels from their blue, green and red bytes.
VISTREL_SSSE3 inline void Interleave16(uint32_t* dst, __m128i b, __m128i g, __m128i r) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bg0 = _mm_unpacklo_epi8(b, g);
    const __m128i bg1 = _mm_unpackhi_epi8(b, g);
    const __m128i r0 = _mm_unpacklo_epi8(r, zero);
    const __m128i r1 = _mm_unpackhi_epi8(r, zero);
    _mm_storeu_si128(Out128(dst), _mm_unpacklo_epi16(bg0, r0));
    _mm_storeu_si128(Out128(dst + 4), _mm_unpackhi_epi16(bg0, r0));
    _mm_storeu_si128(Out128(dst + 8), _mm_unpacklo_epi16(bg1, r1));
    _mm_storeu_si128(Out128(dst + 12), _mm_unpackhi_epi16(bg1, r1));
}

// Blocks of 8 bytes, 16 pixels.
VISTREL_SSSE3 int64_t Convert4Ssse3(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables& t) {
    const __m128i blue = _mm_load_si128(In128(t.channels[0]));
    const __m128i green = _mm_load_si128(In128(t.channels[1]));
    const __m128i red = _mm_load_si128(In128(t.channels[2]));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadl_epi64(In128(src + i / 2));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
        const __m128i index = _mm_unpacklo_epi8(high, _mm_and_si128(x, nibble));  // high nibble first
        Interleave16(dst + i, _mm_shuffle_epi8(blue, index), _mm_shuffle_epi8(green, index),
                     _mm_shuffle_epi8(red, index));
    }
    return i;
}

VISTREL_SSSE3 int64_t Convert1Ssse3(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables& t) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint32_t* block = t.octets[src[i / 8]];
        _mm_storeu_si128(Out128(dst + i), _mm_load_si128(In128(block)));
        _mm_storeu_si128(Out128(dst + i + 4), _mm_load_si128(In128(block + 4)));
    }
    return i;
}

// ---- AVX2 ------------------------------------------------------------------

// Eight pixels of three bytes: the low lane from bytes 0..15, the high lane
// from bytes 12..27, each then spread as by SSSE3.
VISTREL_AVX2 inline void Spread24x8(const uint8_t* src, uint32_t* dst, __m256i spread) {
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(In128(src))),
                                              _mm_loadu_si128(In128(src + 12)), 1);
    _mm256_storeu_si256(Out256(dst), _mm256_shuffle_epi8(v, spread));
}

// A block at pixel i reads up to byte 3 i + 28 of the row.
VISTREL_AVX2 int64_t Convert24Avx2(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables&) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const int64_t bytes = 3 * count;
    int64_t i = 0;
    for (; 3 * i + 72 + 28 <= bytes; i += 32) {
        Spread24x8(src + 3 * i, dst + i, spread);
        Spread24x8(src + 3 * i + 24, dst + i + 8, spread);
        Spread24x8(src + 3 * i + 48, dst + i + 16, spread);
        Spread24x8(src + 3 * i + 72, dst + i + 24, spread);
    }
    for (; 3 * i + 28 <= bytes; i += 8) Spread24x8(src + 3 * i, dst + i, spread);
    return i;
}

VISTREL_AVX2 int64_t Convert32Avx2(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables&) {
    const __m256i keep = _mm256_set1_epi32(0xFFFFFF);
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (int k = 0; k < 32; k += 8)
            _mm256_storeu_si256(Out256(dst + i + k),
                                _mm256_and_si256(_mm256_loadu_si256(In256(src + 4 * (i + k))), keep));
    }
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_si256(Out256(dst + i), _mm256_and_si256(_mm256_loadu_si256(In256(src + 4 * i)), keep));
    return i;
}

VISTREL_AVX2 inline void Lookup8x8(const uint8_t* src, uint32_t* dst, const int* colors) {
    const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(In128(src)));
    _mm256_storeu_si256(Out256(dst), _mm256_i32gather_epi32(colors, index, 4));
}

VISTREL_AVX2 int64_t Convert8Avx2(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables& t) {
    const int* colors = reinterpret_cast<const int*>(t.colors);
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        Lookup8x8(src + i, dst + i, colors);
        Lookup8x8(src + i + 8, dst + i + 8, colors);
        Lookup8x8(src + i + 16, dst + i + 16, colors);
        Lookup8x8(src + i + 24, dst + i + 24, colors);
    }
    for (; i + 8 <= count; i += 8) Lookup8x8(src + i, dst + i, colors);
    return i;
}

// Blocks of 16 bytes, 32 pixels. The byte operations work within each
// 16-byte lane, so the indices are laid out for the stores: the low lane
// holds pixels 0-3, 8-11, 16-19 and 24-27, the high lane the four between,
// and each interleave then gives eight pixels in order.
VISTREL_AVX2 int64_t Convert4Avx2(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables& t) {
    const __m256i blue = _mm256_broadcastsi128_si256(_mm_load_si128(In128(t.channels[0])));
    const __m256i green = _mm256_broadcastsi128_si256(_mm_load_si128(In128(t.channels[1])));
    const __m256i red = _mm256_broadcastsi128_si256(_mm_load_si128(In128(t.channels[2])));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i zero = _mm256_setzero_si256();
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i x = _mm_loadu_si128(In128(src + i / 2));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
        const __m128i low = _mm_and_si128(x, nibble);
        const __m256i inOrder = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi8(high, low)),
                                                        _mm_unpackhi_epi8(high, low), 1);
        const __m256i index = _mm256_permutevar8x32_epi32(inOrder, order);
        const __m256i b = _mm256_shuffle_epi8(blue, index);
        const __m256i g = _mm256_shuffle_epi8(green, index);
        const __m256i r = _mm256_shuffle_epi8(red, index);
        const __m256i bg0 = _mm256_unpacklo_epi8(b, g);
        const __m256i bg1 = _mm256_unpackhi_epi8(b, g);
        const __m256i r0 = _mm256_unpacklo_epi8(r, zero);
        const __m256i r1 = _mm256_unpackhi_epi8(r, zero);
        _mm256_storeu_si256(Out256(dst + i), _mm256_unpacklo_epi16(bg0, r0));
        _mm256_storeu_si256(Out256(dst + i + 8), _mm256_unpackhi_epi16(bg0, r0));
        _mm256_storeu_si256(Out256(dst + i + 16), _mm256_unpacklo_epi16(bg1, r1));
        _mm256_storeu_si256(Out256(dst + i + 24), _mm256_unpackhi_epi16(bg1, r1));
    }
    return i;
}

VISTREL_AVX2 int64_t Convert1Avx2(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables& t) {
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (int k = 0; k < 4; ++k)
            _mm256_storeu_si256(Out256(dst + i + 8 * k), _mm256_load_si256(In256(t.octets[src[i / 8 + k]])));
    }
    for (; i + 8 <= count; i += 8) _mm256_storeu_si256(Out256(dst + i), _mm256_load_si256(In256(t.octets[src[i / 8]])));
    return i;
}

bool CpuHas(DibKernels level) {
    switch (level) {
    case DibKernels::Avx2:
        return __builtin_cpu_supports("avx2");
    case DibKernels::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case DibKernels::Plain:
    default:
        return true;
    }
}

}  // namespace

DibRowKernel FindDibRowKernel(int bits, DibKernels level) {
    switch (level) {
    case DibKernels::Avx2:
        switch (bits) {
        case 1: return Convert1Avx2;
        case 4: return Convert4Avx2;
        case 8: return Convert8Avx2;
        case 24: return Convert24Avx2;
        case 32: return Convert32Avx2;
        default: return nullptr;
        }
    case DibKernels::Ssse3:
        switch (bits) {
        case 1: return Convert1Ssse3;
        case 4: return Convert4Ssse3;
        case 24: return Convert24Ssse3;
        case 32: return Convert32Ssse3;
        default: return nullptr;  // 8 bits: no gather below AVX2
        }
    case DibKernels::Plain:
    default:
        return nullptr;
    }
}

}  // namespace platform::gdi

platform::DibKernels platform::WidestDibKernels() {
    static const DibKernels widest = gdi::CpuHas(DibKernels::Avx2)    ? DibKernels::Avx2
                                     : gdi::CpuHas(DibKernels::Ssse3) ? DibKernels::Ssse3
                                                                       : DibKernels::Plain;
    return widest;
}

#else  // no vector kernels on other processors

namespace platform::gdi {
DibRowKernel FindDibRowKernel(int, DibKernels) { return nullptr; }
}  // namespace platform::gdi

platform::DibKernels platform::WidestDibKernels() { return DibKernels::Plain; }

#endif
