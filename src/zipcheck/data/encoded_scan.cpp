#include "zipcheck/data/encoded_scan.h"

#include "zipcheck/data/byte_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// x86 processors without AVX2 are still about, so its loop is chosen when the program runs.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRIX_SCAN_AVX2 1
#endif

namespace kestrix::zipcheck {

namespace {

bool is_line_end(std::byte b) { return b == std::byte{'\n'} || b == std::byte{'\r'}; }

bool stops_at(std::span<const std::byte> bytes, std::size_t from, std::size_t i) {
    return !is_text_byte(bytes[i]) || (bytes[i] == std::byte{'b'} && (i == from || is_line_end(bytes[i - 1])));
}

// The vector loops test whole blocks from `from` + 1 on, where the byte before each place exists;
// they return `end` when no block holds a stop and leave the last bytes to this.
std::size_t finish_bytewise(std::span<const std::byte> bytes, std::size_t from, std::size_t i, std::size_t end) {
    for (; i < end; ++i)
        if (stops_at(bytes, from, i)) return i;
    return end;
}

std::size_t scan_bytewise(std::span<const std::byte> bytes, std::size_t from, std::size_t end) {
    return finish_bytewise(bytes, from, from, end);
}

// Every block is tested whole: a printable byte plus one is a signed byte of at least 0x21 (0x7f
// becomes -128, bytes from 0x80 are negative already, 0xff wraps to 0), and the bytes one place
// earlier, loaded as a block of their own, tell which places follow a terminator.
#if defined(__SSE2__)
std::size_t scan_sse2(std::span<const std::byte> bytes, std::size_t from, std::size_t end) {
    if (from >= end || stops_at(bytes, from, from)) return std::min(from, end);
    const std::byte* const data = bytes.data();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i lowest = _mm_set1_epi8(0x21);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i b = _mm_set1_epi8('b');
    std::size_t i = from + 1;
    for (; i + 16 <= end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 1));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
        const __m128i not_text = _mm_andnot_si128(ends, _mm_cmplt_epi8(_mm_add_epi8(v, one), lowest));
        const __m128i after_end = _mm_or_si128(_mm_cmpeq_epi8(before, lf), _mm_cmpeq_epi8(before, cr));
        const __m128i opens = _mm_and_si128(_mm_cmpeq_epi8(v, b), after_end);
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(not_text, opens)));
        if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops));
    }
    return finish_bytewise(bytes, from, i, end);
}
#endif

#if defined(KESTRIX_SCAN_AVX2)
__attribute__((target("avx2"))) std::size_t scan_avx2(std::span<const std::byte> bytes, std::size_t from,
                                                       std::size_t end) {
    if (from >= end || stops_at(bytes, from, from)) return std::min(from, end);
    const std::byte* const data = bytes.data();
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i lowest = _mm256_set1_epi8(0x21);
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i b = _mm256_set1_epi8('b');
    std::size_t i = from + 1;
    for (; i + 32 <= end; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i - 1));
        const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr));
        const __m256i not_text = _mm256_andnot_si256(ends, _mm256_cmpgt_epi8(lowest, _mm256_add_epi8(v, one)));
        const __m256i after_end = _mm256_or_si256(_mm256_cmpeq_epi8(before, lf), _mm256_cmpeq_epi8(before, cr));
        const __m256i opens = _mm256_and_si256(_mm256_cmpeq_epi8(v, b), after_end);
        const auto stops = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(not_text, opens)));
        if (stops != 0) return i + static_cast<std::size_t>(std::countr_zero(stops));
    }
    return finish_bytewise(bytes, from, i, end);
}
#endif

struct Scans {
    std::array<BeginScan, 3> ways{};
    std::size_t count = 0;
};

Scans usable_scans() {
    Scans s;
#if defined(KESTRIX_SCAN_AVX2)
    if (__builtin_cpu_supports("avx2")) s.ways[s.count++] = {"avx2", scan_avx2};
#endif
#if defined(__SSE2__)
    s.ways[s.count++] = {"sse2", scan_sse2};
#endif
    s.ways[s.count++] = {"bytewise", scan_bytewise};
    return s;
}

const Scans& scans() {
    static const Scans s = usable_scans();
    return s;
}

}  // namespace

std::span<const BeginScan> begin_scans() { return std::span(scans().ways).first(scans().count); }

std::size_t next_begin_candidate(std::span<const std::byte> bytes, std::size_t from, std::size_t end) {
    static const BeginScanFn fastest = scans().ways.front().next;
    return fastest(bytes, from, end);
}

}  // namespace kestrix::zipcheck
