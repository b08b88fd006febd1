#pragma once
// The body encoding of the web exchanges: a message travels as the Base64
// text of its XXTEA cipher text, and the cipher text carries the message
// length in a trailing little-endian word, so zero bytes anywhere in the
// message survive.  Plain functions on byte strings; none keeps state.
//
// Block layout: message (n bytes), zero bytes up to a multiple of 4, then n
// as a 32-bit signed little-endian word.  The block is read as
// little-endian 32-bit words and enciphered with XXTEA under a 16-byte key
// (a shorter key is padded with zero bytes, a longer one cut to 16).

#include <string>

// The cipher text of `data`; empty when the key or the data is empty, or the
// data is too long for its length word.
std::string XXTeaEncrypt(const std::string& key, const std::string& data);

// The message the cipher text `data` carries; empty when the text is empty,
// not a multiple of 4 bytes, too long, the key is empty, or the length word
// does not fit the block.
std::string XXTeaDecrypt(const std::string& key, const std::string& data);

// The XXTEA block step: enciphers `length` bytes at `buffer` in place
// (length a multiple of 4 and at least 8); returns the length, or 0 when the
// buffer or the key is not usable.
size_t TagDataEncrypt(unsigned char* buffer, size_t length, const std::string& key);

// RFC 4648 Base64 with the standard alphabet and padding, one line.
std::string Base64Encode(const std::string& data);

// Decodes up to the first "=" or the first character outside the alphabet
// (a line break included); whatever comes after is ignored.  A rest of 2 or
// 3 characters gives 1 or 2 bytes, a single character gives nothing.
std::string Base64Decode(const std::string& text);
