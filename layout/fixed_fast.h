// The short path of F fields: a value whose rounded decimal form fits a
// 64-bit integer is written straight into the field, with the same
// characters as the general digit generator gives.
#pragma once

#include <cstdint>

namespace layout {

// The Fw.d field of the finite value v, whose decimals are made from
// v * 10^shift (shift = d plus the scale factor), rounded halfway away from
// zero. Takes values whose binary mantissa times 5^shift and the rounded
// result fit in 64 bits; returns false without writing anything for any
// other (the caller then writes the field the general way). The caller has
// already written the asterisks of a field with d >= w.
bool put_fixed_short(char* p, int w, int d, double v, int64_t shift, bool plus);

// Writes one field Fw.d of v (no scale factor) the general way.
using FieldWriter = void (*)(char* p, int w, int d, double v, bool plus);

// n fields Fw.d (d <= 8 < w, no scale factor) of n 32-bit reals stored one
// after another, side by side from p, with the characters of the short
// path; a value it cannot take (not finite, or of 16 digits and more with
// its decimals) goes to `other`. False, with nothing written, for any other
// d or w.
bool put_fixed_floats(char* p, int w, int d, const unsigned char* data, int32_t n, bool plus, FieldWriter other);

// The same run, d <= 8 < w: put_fixed_floats_wide four values at a time in
// vector registers where the processor has AVX2 (eight at a time with
// AVX-512) and the run at least four values and two columns before the
// point (false, with nothing written, otherwise); put_fixed_floats_scalar
// one value at a time.
bool put_fixed_floats_wide(char* p, int w, int d, const unsigned char* data, int32_t n, bool plus, FieldWriter other);
bool put_fixed_floats_scalar(char* p, int w, int d, const unsigned char* data, int32_t n, bool plus,
                             FieldWriter other);

// n fields Fw.d of n 32-bit reals stored one after another, side by side
// from p, under scale factor `scale`: the same characters as one F field
// per value.
void put_real_f_run(char* p, int w, int d, const unsigned char* data, int32_t n, int scale, bool plus);

// Turns the short path of F fields on (the default) or off, so that tests
// can compare it with the general conversion.
void set_write_fast_paths(bool on);

// The widest groups put_fixed_floats_wide takes, so that tests reach each
// kind on any processor that has it: 2 (the default) groups of eight where
// the processor has AVX-512, 1 groups of four only, 0 none.
void set_write_vector_width(int level);

}  // namespace layout
