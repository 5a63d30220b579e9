// Field values as the DBF stores them: numbers as right-aligned ASCII text,
// dates as YYYYMMDD, logicals as one letter; and the numeric index key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt::db::codec {

// Reads a stored N field: blanks, then an optional sign, digits with at
// most one point, then blanks again. A blank field reads 0. Answers false
// for any other text ("12X", "1.2.3", asterisks): the value is then that of
// its leading number (0 when none) and stands for nothing.
bool read_number(const uint8_t* text, size_t len, double* value);

// A stored N field that holds asterisks (blanks around them allowed): what a
// writer leaves for a number too wide for the field.
bool holds_asterisks(const uint8_t* text, size_t len);

// The value of read_number, text that is not a number included: for what
// only orders or probes the bytes (index keys, the fuzz targets).
double parse_number(const uint8_t* text, size_t len);

// format_number would write v without asterisks.
bool number_fits(double v, uint32_t len, uint32_t dec);

// Writes v into a field of width len with dec decimals: rounded with halves
// away from zero, right-aligned, blank-padded; asterisks when it does not
// fit. Answers false on that overflow.
bool format_number(double v, uint32_t len, uint32_t dec, uint8_t* out);

// T t Y y are true; everything else (F f N n blank ?) false.
bool parse_logical(uint8_t c);

// The index key of a number for a key of width len with dec decimals: the
// number's text with leading zeros instead of blanks; a negative number
// stores each digit d as the byte 0x2C - d so that it sorts before every
// positive one (uncertain: one public description only).
void numeric_key(double v, uint32_t len, uint32_t dec, uint8_t* out);

}  // namespace rt::db::codec
