// AVX2 kernel of the float-path key-only rule: eight pixels per step, every branch of the
// scalar rule turned into a lane mask. Same operations in the same order as the scalar code,
// so results are identical bit for bit (the build keeps -ffp-contract=off).

#include <immintrin.h>

#include "engine/keying_simd.h"

namespace vek_detail {

namespace {

inline __m256 abs_ps(__m256 v) {
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
}
inline __m256 gt(__m256 a, __m256 b) {
    return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
}
inline __m256 lt(__m256 a, __m256 b) {
    return _mm256_cmp_ps(a, b, _CMP_LT_OQ);
}
inline __m256 pick(__m256 m, __m256 a, __m256 b) {
    return _mm256_blendv_ps(b, a, m);
} // m ? a : b
inline __m256i pick(__m256 m, __m256i a, __m256i b) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), m));
}
inline __m256i bits(__m256 m, int v) {
    return _mm256_and_si256(_mm256_castps_si256(m), _mm256_set1_epi32(v));
}

// The face whose cone holds the direction (dr, dg, db): the octant, then the comparison tree
// of the scalar lookup with every comparison evaluated and the path chosen by masks.
inline __m256i face_of(__m256 dr, __m256 dg, __m256 db) {
    const __m256 zero = _mm256_setzero_ps(), three = _mm256_set1_ps(3.0f);
    const __m256 pr = gt(dr, zero), pg = gt(dg, zero), pb = gt(db, zero);
    const __m256i octant = _mm256_or_si256(_mm256_or_si256(bits(pr, 1), bits(pg, 2)), bits(pb, 4));
    const __m256 odd = _mm256_xor_ps(_mm256_xor_ps(pr, pg), pb); // octants 1, 2, 4, 7
    const __m256 ar = abs_ps(dr), ag = abs_ps(dg), ab = abs_ps(db);

    const __m256 b = ag, c = _mm256_add_ps(ar, ab);
    const __m256 d = pick(odd, ab, ar);
    const __m256 e = pick(odd, _mm256_add_ps(ar, ag), _mm256_add_ps(ag, ab));
    const __m256 f = pick(odd, ar, ab);
    const __m256 g = pick(odd, _mm256_add_ps(ag, ab), _mm256_add_ps(ar, ag));
    const __m256 b3 = _mm256_mul_ps(three, b), c3 = _mm256_mul_ps(three, c);
    const __m256 d3 = _mm256_mul_ps(three, d), e3 = _mm256_mul_ps(three, e);
    const __m256 f3 = _mm256_mul_ps(three, f), g3 = _mm256_mul_ps(three, g);

    const __m256 m1 = gt(b, c), m2 = gt(d, e), m3 = gt(f, g);
    const __m256 in1 = _mm256_andnot_ps(m1, m2);
    const __m256 in2 = _mm256_andnot_ps(_mm256_or_ps(m1, m2), m3);
    const __m256 in3 = _mm256_andnot_ps(_mm256_or_ps(_mm256_or_ps(m1, m2), m3),
                                        _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
    const __m256i group =
        _mm256_or_si256(_mm256_or_si256(bits(in1, 8), bits(in2, 16)), bits(in3, 24));

    const __m256 t1 = pick(m1, gt(b, c3), pick(in3, gt(c, b3), gt(b3, c)));
    const __m256 t2 = pick(in1, gt(d, e3), pick(in3, gt(e, d3), gt(d3, e)));
    const __m256 t3 = pick(in2, gt(f, g3), pick(in3, gt(g, f3), gt(f3, g)));
    __m256i sub = _mm256_set1_epi32(96);
    sub = pick(t3, _mm256_set1_epi32(64), sub);
    sub = pick(t2, _mm256_set1_epi32(32), sub);
    sub = pick(t1, _mm256_setzero_si256(), sub);
    return _mm256_add_epi32(_mm256_add_epi32(octant, group), sub);
}

// num / q with q = (nx*R + ny*G) + nz*B - nbk of each lane's face; 0 where q is 0.
inline __m256 ratio(const float (*plane)[4], const float* nbk, const float* num, __m256i face,
                    __m256 r, __m256 g, __m256 b) {
    const __m256i at = _mm256_slli_epi32(face, 2);
    const float* n = &plane[0][0];
    __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_i32gather_ps(n, at, 4), r),
                             _mm256_mul_ps(_mm256_i32gather_ps(n + 1, at, 4), g));
    q = _mm256_add_ps(q, _mm256_mul_ps(_mm256_i32gather_ps(n + 2, at, 4), b));
    q = _mm256_sub_ps(q, _mm256_i32gather_ps(nbk, face, 4));
    const __m256 t = _mm256_div_ps(_mm256_i32gather_ps(num, face, 4), q);
    return _mm256_andnot_ps(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_EQ_OQ), t);
}

// Clamp to 0..65535, then truncate (NaN gives 0, as in the scalar code).
inline __m256i clamp16(__m256 v) {
    return _mm256_cvttps_epi32(
        _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f)));
}

} // namespace

bool avx2_available() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

int key_float_key_only_avx2(const pixeli* fg, pixeli* out, int count, const fixcoef* key) {
    const __m256 kr = _mm256_set1_ps(key->backing[0]), kg = _mm256_set1_ps(key->backing[1]),
                 kb = _mm256_set1_ps(key->backing[2]), tol = _mm256_set1_ps(key->center_tol);
    const __m256 one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(65535.0f);
    const __m256i opaque_alpha = _mm256_set1_epi64x(int64_t(0xffff) << 48);
    // Per 128-bit lane of two pixels: R0 R1 G0 G1 B0 B1 A0 A1 as 16-bit units.
    const __m256i by_channel =
        _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                         11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i four_by_channel = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const int n8 = count & ~7;
    for (int i = 0; i < n8; i += 8) {
        // Load eight pixels and split them into channel vectors.
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fg + i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fg + i + 4));
        const __m256i s0 =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v0, by_channel), four_by_channel);
        const __m256i s1 =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v1, by_channel), four_by_channel);
        const __m256i rb = _mm256_unpacklo_epi64(s0, s1), ga = _mm256_unpackhi_epi64(s0, s1);
        const __m256i pr = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(rb));
        const __m256i pg = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(ga));
        const __m256i pb = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(rb, 1));
        const __m256 r = _mm256_cvtepi32_ps(pr), g = _mm256_cvtepi32_ps(pg),
                     b = _mm256_cvtepi32_ps(pb);
        const __m256 dr = _mm256_sub_ps(r, kr), dg = _mm256_sub_ps(g, kg),
                     db = _mm256_sub_ps(b, kb);
        __m256i* dst = reinterpret_cast<__m256i*>(out + i);

        // Near the backing or inside the inner surface: transparent.
        const __m256 near = _mm256_and_ps(_mm256_and_ps(lt(abs_ps(dr), tol), lt(abs_ps(dg), tol)),
                                          lt(abs_ps(db), tol));
        const __m256i face = face_of(dr, dg, db);
        const __m256 t_in = ratio(key->plane_in, key->nbk_in, key->num_in, face, r, g, b);
        const __m256 clear = _mm256_or_ps(near, _mm256_cmp_ps(t_in, one, _CMP_GE_OQ));
        const int clear_bits = _mm256_movemask_ps(clear);
        if (clear_bits == 0xff) {
            _mm256_storeu_si256(dst, _mm256_setzero_si256());
            _mm256_storeu_si256(dst + 1, _mm256_setzero_si256());
            continue;
        }

        // On or outside the outer surface: the pixel itself, opaque.
        const __m256 t_out = ratio(key->plane_out, key->nbk_out, key->num_out, face, r, g, b);
        const __m256 opaque = _mm256_cmp_ps(t_out, one, _CMP_LE_OQ);
        if (_mm256_movemask_ps(opaque) == 0xff && clear_bits == 0) {
            _mm256_storeu_si256(dst, _mm256_or_si256(v0, opaque_alpha));
            _mm256_storeu_si256(dst + 1, _mm256_or_si256(v1, opaque_alpha));
            continue;
        }

        // Between: the colour moved onto the outer surface, alpha ramped up to the middle one.
        const __m256 t_mid = ratio(key->plane_mid, key->nbk_mid, key->num_mid, face, r, g, b);
        const __m256 ramp = _mm256_mul_ps(
            _mm256_div_ps(_mm256_sub_ps(one, t_in), _mm256_sub_ps(t_mid, t_in)), full);
        const __m256i max16 = _mm256_set1_epi32(65535), zero = _mm256_setzero_si256();
        __m256i a = pick(gt(t_mid, one), clamp16(ramp), max16);
        __m256i qr = clamp16(_mm256_add_ps(_mm256_mul_ps(dr, t_out), kr));
        __m256i qg = clamp16(_mm256_add_ps(_mm256_mul_ps(dg, t_out), kg));
        __m256i qb = clamp16(_mm256_add_ps(_mm256_mul_ps(db, t_out), kb));
        qr = pick(clear, zero, pick(opaque, pr, qr));
        qg = pick(clear, zero, pick(opaque, pg, qg));
        qb = pick(clear, zero, pick(opaque, pb, qb));
        a = pick(clear, zero, pick(opaque, max16, a));

        // Interleave back into R, G, B, A 16-bit pixels.
        const __m256i rg = _mm256_or_si256(qr, _mm256_slli_epi32(qg, 16));
        const __m256i ba = _mm256_or_si256(qb, _mm256_slli_epi32(a, 16));
        const __m256i lo = _mm256_unpacklo_epi32(rg, ba); // pixels 0, 1 | 4, 5
        const __m256i hi = _mm256_unpackhi_epi32(rg, ba); // pixels 2, 3 | 6, 7
        _mm256_storeu_si256(dst, _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return n8;
}

} // namespace vek_detail
