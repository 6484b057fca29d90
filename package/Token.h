// Scrambled token fields (configuration field 3, web-setup field 3).
//
// Stored form: pairs of letters, each letter a hexadecimal digit with 50 added
// to its code ('0'..'9' -> 'b'..'k', 'A'..'F' -> 's'..'x'). The decoded bytes
// d(1..n) are: a random byte, P and Q, P filler bytes, the value, Q filler
// bytes, a check byte and a last byte; every byte from d(2) to d(n-1) is
// XORed with d(1) XOR d(n), and the check byte is the 8-bit sum of all the
// other stored bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>

struct UnscrambledToken {
  std::string text;      // the plain value, or a random number text when damaged
  bool damaged = false;  // callers must never take a damaged token as equal to another
};

UnscrambledToken UnscrambleToken(const std::string& stored);

// The plain value of a stored token field; a damaged token gives the decimal
// text of a random number from 0 to 99998.
std::string Unscramble(const std::string& stored);

// The exact inverse of Unscramble, with random filler taken from rng.
std::string ScrambleToken(const std::string& plain, std::mt19937_64& rng);

// True only when both tokens decode cleanly to the same value.
bool SameToken(const std::string& storedA, const std::string& storedB);
