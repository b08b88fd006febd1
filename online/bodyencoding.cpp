/*
 * Converts messages to and from XXTEA cipher blocks and Base64 text. XXTeaEncrypt builds the
 * padded block with its trailing length word and hands it to TagDataEncrypt. TagDataEncrypt loads
 * the block as little-endian words with loadWords, runs encipherWords under the words from
 * keyWords, and writes them back with storeWords. XXTeaDecrypt takes the same path through
 * decipherWords, then checks the length word and applies it. The Base64 pair uses the 64-character
 * kAlphabet, with alphabetIndex as its reverse lookup. Calls share only constant tables.
 */
#include "online/bodyencoding.h"

#include <cstdint>
#include <vector>

namespace {

// Added to sum once per round; decipherWords starts at rounds times this value and subtracts it,
// so both directions pass through the same sums.
constexpr uint32_t kDelta = 0x9E3779B9u;
// Longest cipher text accepted: 2,048 below the largest 32-bit signed value,
// so the length word and the block size never overflow.
constexpr size_t kMaxCipherBytes = 2147483647u - 2048u;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof(kAlphabet) == 65, "64 characters and the terminator");

// The key as four 32-bit words; mix picks one by (p & 3) ^ e.
struct KeyWords {
    uint32_t k[4];
};

KeyWords keyWords(const std::string& key)
{
    // Bytes past the key's end stay zero, so a key "abc" gives k[0] = 0x00636261 and k[1] to k[3]
    // = 0.
    unsigned char bytes[16] = {};
    for (size_t i = 0; i < 16 && i < key.size(); ++i)
        bytes[i] = static_cast<unsigned char>(key[i]);
    KeyWords w;
    for (int i = 0; i < 4; ++i)
        w.k[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16
                 | uint32_t(bytes[4 * i + 3]) << 24;
    return w;
}

std::vector<uint32_t> loadWords(const unsigned char* bytes, size_t length)
{
    // Bytes beyond a multiple of 4 are dropped; every caller passes a length that is a multiple of
    // 4.
    std::vector<uint32_t> words(length / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const unsigned char* b = bytes + 4 * i;
        words[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return words;
}

void storeWords(const std::vector<uint32_t>& words, unsigned char* bytes)
{
    // Writes 4 bytes per word, so the target must hold words.size() * 4 bytes.
    for (size_t i = 0; i < words.size(); ++i) {
        unsigned char* b = bytes + 4 * i;
        b[0] = static_cast<unsigned char>(words[i]);
        b[1] = static_cast<unsigned char>(words[i] >> 8);
        b[2] = static_cast<unsigned char>(words[i] >> 16);
        b[3] = static_cast<unsigned char>(words[i] >> 24);
    }
}

inline uint32_t mix(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const KeyWords& key)
{
    // The round function: it combines the neighbours y and z, the running sum and a key word
    // chosen by position and sum.
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key.k[(p & 3) ^ e] ^ z));
}

void encipherWords(std::vector<uint32_t>& v, const KeyWords& key)
{
    const size_t n = v.size();
    // Fewer words get more rounds: 2 words give 6 + 26 = 32, 3 words give 23, and more than 52
    // words give 6. Callers pass at least 2 words.
    unsigned rounds = unsigned(6 + 52 / n);
    uint32_t sum = 0;
    // z starts as the last word, so the first word is mixed with its wrap-around neighbour.
    uint32_t z = v[n - 1];
    uint32_t y;
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += mix(sum, y, z, p, e, key);
        }
        // The last word takes the first, already updated word as its y, which closes the ring.
        y = v[0];
        z = v[n - 1] += mix(sum, y, z, p, e, key);
    } while (--rounds);
}

void decipherWords(std::vector<uint32_t>& v, const KeyWords& key)
{
    const size_t n = v.size();
    unsigned rounds = unsigned(6 + 52 / n);
    // Starts at the sum the encipher loop ended with, e.g. 32 * kDelta (mod 2^32) for two words.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    uint32_t z;
    do {
        const uint32_t e = (sum >> 2) & 3;
        // Undoes the words from last to first, the reverse of the encipher order; y holds the
        // right neighbour that was already restored.
        size_t p = n - 1;
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mix(sum, y, z, p, e, key);
        }
        z = v[n - 1];
        y = v[0] -= mix(sum, y, z, p, e, key);
        sum -= kDelta;
    } while (--rounds);
}

// Gives -1 for '=', whitespace and every other byte, which Base64Decode takes as the end of the
// input.
int alphabetIndex(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

size_t TagDataEncrypt(unsigned char* buffer, size_t length, const std::string& key)
{
    // Fewer than 8 bytes would be a single word, and encipherWords needs at least 2.
    if (!buffer || key.empty() || length < 8 || length % 4 != 0)
        return 0;
    std::vector<uint32_t> words = loadWords(buffer, length);
    encipherWords(words, keyWords(key));
    storeWords(words, buffer);
    return length;
}

std::string XXTeaEncrypt(const std::string& key, const std::string& data)
{
    if (key.empty() || data.empty())
        return std::string();
    // Rounds up to whole words: 5 bytes give padded = 8 and a 12-byte block ending 05 00 00 00.
    const size_t padded = (data.size() + 3) / 4 * 4;
    if (data.size() > kMaxCipherBytes || padded + 4 > kMaxCipherBytes)
        return std::string();
    std::string block(padded + 4, '\0');
    // The string starts zero-filled, so the pad bytes between the data and the length word are
    // zero.
    block.replace(0, data.size(), data);
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        block[padded + i] = static_cast<char>((n >> (8 * i)) & 0xff);
    // The key is non-empty and the block is a multiple of 4 and at least 8 bytes, so this call
    // always enciphers and its result needs no check.
    TagDataEncrypt(reinterpret_cast<unsigned char*>(&block[0]), block.size(), key);
    return block;
}

std::string XXTeaDecrypt(const std::string& key, const std::string& data)
{
    const size_t length = data.size();
    if (length == 0 || length % 4 != 0 || length > kMaxCipherBytes || key.empty())
        return std::string();
    std::vector<uint32_t> words = loadWords(reinterpret_cast<const unsigned char*>(data.data()), length);
    // One word is only its length word, which can only say 0.
    if (words.size() >= 2)
        decipherWords(words, keyWords(key));
    // After deciphering, the last word is the message length. It must not reach into the length
    // word itself; a 12-byte block allows at most 8.
    const int32_t t = static_cast<int32_t>(words.back());
    if (t < 0 || size_t(t) > length - 4)
        return std::string();
    std::string plain(length, '\0');
    storeWords(words, reinterpret_cast<unsigned char*>(&plain[0]));
    // Drops the zero pad and the length word.
    plain.resize(size_t(t));
    return plain;
}

std::string Base64Encode(const std::string& data)
{
    std::string out;
    // Each 3 input bytes, and a final 1 or 2, give 4 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Packs three bytes into 24 bits and reads them out as four 6-bit indices from the top:
        // "Man" gives "TWFu".
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    const size_t rest = data.size() - i;
    // One leftover byte fills the top 8 of 12 bits and gives two characters plus "=": "M" gives
    // "TQ==".
    if (rest == 1) {
        const uint32_t group = uint32_t(bytes[i]) << 16;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (const char ch : text) {
        const int value = alphabetIndex(static_cast<unsigned char>(ch));
        if (value < 0)
            break;
        // Accumulates 6 bits per character; four characters make 3 bytes.
        group = group << 6 | uint32_t(value);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xff);
            out += static_cast<char>((group >> 8) & 0xff);
            out += static_cast<char>(group & 0xff);
            group = 0;
            count = 0;
        }
    }
    // Two leftover characters hold 12 bits, one byte in the top 8: "TQ" gives group 1232, and
    // shifting by 4 gives 77 ('M'). Three hold 18 bits, two bytes. A lone character is dropped.
    if (count == 2) {
        out += static_cast<char>((group >> 4) & 0xff);
    } else if (count == 3) {
        out += static_cast<char>((group >> 10) & 0xff);
        out += static_cast<char>((group >> 2) & 0xff);
    }
    return out;
}
