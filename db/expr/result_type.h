// The type tables of the expression compiler: the result type of each
// arithmetic and bit operator, the type in which logical and relational
// operators take their operands, and which conversions exist.
#pragma once

#include "lg/db.h"

namespace lg_expr {

// Indexed [left type][right type], types 0 (none) to 7 (regexp); 0 means
// the pair has no type, which the evaluator refuses.
constexpr int B = dbBOOLEAN, I = dbINTEGER, R = dbREAL, T = dbTIME, Y = dbYEARDAY, S = dbSTRING;

inline constexpr int Plus_result[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, I, R, T, Y, I, 0},
    {0, 0, R, R, T, T, R, 0},
    {0, 0, T, T, 0, 0, 0, 0},
    {0, 0, Y, T, 0, 0, Y, 0},
    {0, 0, I, R, 0, Y, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// time - time is a real number of seconds.
inline constexpr int Minus_result[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, I, R, T, 0, I, 0},
    {0, 0, R, R, T, T, R, 0},
    {0, 0, T, T, R, R, 0, 0},
    {0, 0, Y, T, R, 0, Y, 0},
    {0, 0, I, R, 0, Y, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// For * / % and ^ (the compiler makes an integer power real).
inline constexpr int Multiply_result[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, B, I, R, R, I, R, 0},
    {0, I, I, R, R, I, R, 0},
    {0, R, R, R, R, R, R, 0},
    {0, R, R, R, R, R, R, 0},
    {0, I, I, R, R, I, R, 0},
    {0, R, R, R, R, R, R, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// | & >> <<: integers for every typed pair, a pattern on the right included.
inline constexpr int Bit_result[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, I, I, I, I, I, I, I},
    {0, I, I, I, I, I, I, I},
    {0, I, I, I, I, I, I, I},
    {0, I, I, I, I, I, I, I},
    {0, I, I, I, I, I, I, I},
    {0, I, I, I, I, I, I, I},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// || &&: both operands as booleans.
inline constexpr int Logical_eval[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, B, B, B, B, B, B, B},
    {0, B, B, B, B, B, B, B},
    {0, B, B, B, B, B, B, B},
    {0, B, B, B, B, B, B, B},
    {0, B, B, B, B, B, B, B},
    {0, B, B, B, B, B, B, B},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// The type in which a relational operator compares: a text against a
// time is read as a time, against a number as that number.
inline constexpr int Boolean_eval[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, B, B, B, B, B, B, 0},
    {0, B, I, R, T, Y, I, 0},
    {0, B, R, R, T, T, R, 0},
    {0, B, T, T, T, T, T, 0},
    {0, B, Y, T, T, Y, Y, 0},
    {0, B, I, R, T, Y, S, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// [from][to]: 0 no conversion needed (same representation), 1 a
// conversion node, -1 no conversion exists (a node of no type).
inline constexpr int type_convert[8][8] = {
    {-1, -1, -1, -1, -1, -1, -1, -1},
    {-1, 0, 0, 1, -1, -1, 1, -1},
    {-1, 0, 0, 1, 1, 0, 1, -1},
    {-1, 1, 1, 0, 0, 1, 1, -1},
    {-1, 1, 1, 0, 0, 1, 1, -1},
    {-1, 0, 0, 1, 1, 0, 1, -1},
    {-1, 1, 1, 1, 1, 1, 0, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1},
};

// A cell of one of the tables above; types outside 0..7 count as none.
inline int type_cell(const int (&table)[8][8], int left, int right) {
    if (left < 0 || left > 7 || right < 0 || right > 7) return 0;
    return table[left][right];
}

}  // namespace lg_expr
