#pragma once
// Samples of the blurred images to double and back: rounded to nearest and clamped to the
// channel range for integers (NaN gives 0), plain conversions for float. The four-sample forms
// give the same values with SSE2.

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <class T> T fromDouble(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        constexpr double top = std::numeric_limits<T>::max();
        const double low = v > 0 ? v : 0.0;
        return static_cast<T>((low < top ? low : top) + 0.5);
    }
}

template <class T> void widen4(const T* p, double* out) {
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, float>) {
        const __m128 v = _mm_loadu_ps(p);
        _mm_storeu_pd(out, _mm_cvtps_pd(v));
        _mm_storeu_pd(out + 2, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
    } else {
        const __m128i zero = _mm_setzero_si128();
        __m128i v;
        if constexpr (std::is_same_v<T, uint8_t>) {
            int32_t bytes;
            std::memcpy(&bytes, p, 4);
            v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
        } else {
            v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        }
        v = _mm_unpacklo_epi16(v, zero);
        _mm_storeu_pd(out, _mm_cvtepi32_pd(v));
        _mm_storeu_pd(out + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))));
    }
#else
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<double>(p[c]);
#endif
}

template <class T> void narrow4(const double* in, T* p) {
#if defined(__SSE2__)
    const __m128d a = _mm_loadu_pd(in), b = _mm_loadu_pd(in + 2);
    if constexpr (std::is_same_v<T, float>) {
        _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
    } else {
        // max(v, 0) is 0 for NaN as well, like v > 0 ? v : 0.
        const __m128d zero = _mm_setzero_pd(), half = _mm_set1_pd(0.5);
        const __m128d top = _mm_set1_pd(std::numeric_limits<T>::max());
        auto round = [&](__m128d v) {
            return _mm_cvttpd_epi32(_mm_add_pd(_mm_min_pd(_mm_max_pd(v, zero), top), half));
        };
        const __m128i v = _mm_unpacklo_epi64(round(a), round(b)); // four int32 within T's range
        if constexpr (std::is_same_v<T, uint8_t>) {
            const __m128i w = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
            const int32_t bytes = _mm_cvtsi128_si32(w);
            std::memcpy(p, &bytes, 4);
        } else { // packed with signed saturation, so shifted into int16 and back
            const __m128i w = _mm_packs_epi32(_mm_sub_epi32(v, _mm_set1_epi32(32768)), v);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                             _mm_add_epi16(w, _mm_set1_epi16(-32768)));
        }
    }
#else
    for (int c = 0; c < 4; ++c)
        p[c] = fromDouble<T>(in[c]);
#endif
}
