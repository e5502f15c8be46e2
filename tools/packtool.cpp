// packtool: packs a file into a compressed block of a chosen type, unpacks a
// block, or shows what a block holds. Fixture writer for level files and save
// payloads, and a way to look inside them.
//
//   packtool pack <format> <input> <output>
//       format: stored, rl, lz, lzx (extended lengths), huffman8, huffman4,
//               diff8, diff16 (difference filter over bytes / 16-bit units)
//   packtool unpack [--max BYTES] <input> <output>
//   packtool info <input>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qx/compression/Compression.h"

namespace {

using namespace qx::compression;
using Bytes = std::vector<u8>;

// The decode cap when unpack gets no --max, and the only cap info's trial decode uses: 256 << 20 =
// 268435456 bytes.
constexpr u32 DefaultMaxSize = 256u << 20;

// Exit code 2 marks a bad command line; main returns it straight through.
int usage() {
    std::fprintf(stderr,
                 "usage: packtool pack <stored|rl|lz|lzx|huffman8|huffman4|diff8|diff16> <input> <output>\n"
                 "       packtool unpack [--max BYTES] <input> <output>\n"
                 "       packtool info <input>\n");
    return 2;
}

// Replaces out with the whole file; the only failure it reports is a file that cannot be opened.
bool readFile(const char* path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "packtool: cannot open %s\n", path);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Truncates any existing file. A failed open or write leaves the stream in a failed state, which
// the check after the write catches.
bool writeFile(const char* path, const u8* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out) {
        std::fprintf(stderr, "packtool: cannot write %s\n", path);
        return false;
    }
    return true;
}

// Difference filter: each unit becomes its difference to the one before.
u32 filterDiff(const Bytes& in, u8* out, bool wide) {
    // pack rejects inputs above 0xFFFFFFF0 bytes, so the size always fits in 32 bits here.
    const u32 size = u32(in.size());
    // The first byte marks the filter's width: 0x81 for 16-bit units, 0x80 for bytes.
    out[0] = wide ? 0x81 : 0x80;
    u32 header = 4;
    // Sizes at or above the threshold get three zero size bytes, then the full 32-bit size in host
    // byte order, giving an 8-byte header.
    if (size >= ExtendedSizeThreshold) {
        out[1] = out[2] = out[3] = 0;
        std::memcpy(out + 4, &size, 4);
        header = 8;
    } else {
        // Otherwise the size goes in three little-endian bytes; for example, 0x012345 is written
        // as 45 23 01.
        out[1] = u8(size);
        out[2] = u8(size >> 8);
        out[3] = u8(size >> 16);
    }
    u8* body = out + header;
    // Byte mode: each output byte is the input byte minus the one before, starting from 0. Input
    // 10 12 11 becomes 10 2 255.
    if (!wide) {
        u8 last = 0;
        for (u32 i = 0; i < size; ++i) {
            body[i] = u8(in[i] - last);
            last = in[i];
        }
    } else {
        u16 last = 0;
        for (u32 i = 0; i < size; i += 2) {
            // Units are little-endian byte pairs. An odd trailing byte forms a unit with a high
            // byte of 0, and only its low difference byte is written. Bytes 01 00 03 00 become
            // units 1 and 3, written as 01 00 02 00.
            const u16 unit = u16(in[i] | (i + 1 < size ? in[i + 1] << 8 : 0));
            const u16 d = u16(unit - last);
            body[i] = u8(d);
            if (i + 1 < size)
                body[i + 1] = u8(d >> 8);
            last = unit;
        }
    }
    // The block length before padding. out has 16 spare bytes, enough for the 8-byte header.
    return header + size;
}

int pack(const std::string& format, const char* inPath, const char* outPath) {
    Bytes in;
    if (!readFile(inPath, in))
        return 1;
    if (in.empty()) {
        // A 24-bit size of 0 announces an extended size, so an empty block
        // cannot be written with the short header.
        std::fprintf(stderr, "packtool: %s is empty\n", inPath);
        return 1;
    }
    // Keeps the size, plus an 8-byte header and the rounding to a whole word, inside 32 bits:
    // 0xFFFFFFF0 + 8 rounds to 0xFFFFFFF8.
    if (in.size() > 0xFFFFFFF0u) {
        std::fprintf(stderr, "packtool: %s is too large\n", inPath);
        return 1;
    }
    const u32 size = u32(in.size());
    // Value-initialised to zeros, so the padding bytes written after n is rounded up are 0.
    Bytes out(in.size() + 16);
    u32 n = 0;
    if (format == "stored") {
        // The header length is added to what storeUncompressed returns: 8 bytes at or above the
        // threshold, otherwise 4.
        n = storeUncompressed(in.data(), size, out.data()) + (size >= ExtendedSizeThreshold ? 8 : 4);
    } else if (format == "rl") {
        n = compressRL(in.data(), size, out.data());
    } else if (format == "lz" || format == "lzx") {
        n = compressLZ(in.data(), size, out.data(), format == "lzx");
    } else if (format == "huffman8" || format == "huffman4") {
        n = compressHuffman(in.data(), size, out.data(), format == "huffman4");
    } else if (format == "diff8" || format == "diff16") {
        n = filterDiff(in, out.data(), format == "diff16");
    } else {
        return usage();
    }
    // 0 from an encoder means its output would not be smaller than the input; the message points
    // to stored as the fallback.
    if (n == 0) {
        std::fprintf(stderr, "packtool: %s does not get smaller as %s; pack it as stored\n", inPath,
                     format.c_str());
        return 1;
    }
    // Blocks are kept whole words long, as the encoders pad them.
    n = (n + 3) & ~3u;
    // n is rounded up to a multiple of 4; for example, 13 becomes 16, and the three extra bytes
    // are zeros.
    return writeFile(outPath, out.data(), n) ? 0 : 1;
}

// For LZ, any nonzero parameter is read as extended lengths. For Huffman, only parameter 4 is read
// as 4-bit symbols, and everything else as 8-bit.
const char* formatName(const BlockHeader& h) {
    switch (h.type) {
    case TypeStored: return "stored";
    case TypeLZ: return h.parameter ? "lz (extended lengths)" : "lz";
    case TypeHuffman: return h.parameter == 4 ? "huffman (4-bit symbols)" : "huffman (8-bit symbols)";
    case TypeRL: return "run-length";
    case TypeDiff: return h.parameter == 1 ? "difference filter (16-bit)" : "difference filter (8-bit)";
    default: return "unknown";
    }
}

int unpack(const char* inPath, const char* outPath, u32 maxSize) {
    Bytes in, out;
    if (!readFile(inPath, in))
        return 1;
    // Decoding stops with an error instead of producing more than maxSize bytes, and describe(r)
    // names that error.
    const Result r = uncompressToBuffer(in.data(), in.size(), maxSize, out);
    if (r != Result::Ok) {
        std::fprintf(stderr, "packtool: %s: %s\n", inPath, describe(r));
        return 1;
    }
    return writeFile(outPath, out.data(), out.size()) ? 0 : 1;
}

// Prints the header fields, then decodes the whole block as a check; the exit code is 0 only when
// that decode succeeds.
int info(const char* inPath) {
    Bytes in, out;
    if (!readFile(inPath, in))
        return 1;
    BlockHeader h;
    Result r = readHeader(in.data(), in.size(), h);
    if (r != Result::Ok) {
        std::fprintf(stderr, "packtool: %s: %s\n", inPath, describe(r));
        return 1;
    }
    std::printf("format:       %s (type 0x%02X, parameter %u)\n", formatName(h), h.type, h.parameter);
    std::printf("header:       %u bytes%s\n", h.headerSize, h.headerSize == 8 ? " (extended size)" : "");
    std::printf("uncompressed: %u bytes\n", h.size);
    std::printf("block:        %zu bytes", in.size());
    // Guards the ratio against a size of 0. For example, a 500-byte block of a 2000-byte payload
    // prints 25.0%.
    if (h.size)
        std::printf(" (%.1f%%)", 100.0 * double(in.size()) / double(h.size));
    std::printf("\n");
    // Uses the default cap, because info takes no --max.
    r = uncompressToBuffer(in.data(), in.size(), DefaultMaxSize, out);
    std::printf("decodes:      %s\n", describe(r));
    return r == Result::Ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "pack" && argc == 5)
        return pack(argv[2], argv[3], argv[4]);
    if (command == "unpack") {
        u32 maxSize = DefaultMaxSize;
        int at = 2;
        // --max is recognised only as the first argument after unpack, and only with exactly six
        // arguments.
        if (argc == 6 && std::strcmp(argv[2], "--max") == 0) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(argv[3], &end, 10);
            // Rejects trailing characters after the digits and values above 32 bits.
            if (!end || *end || v > 0xFFFFFFFFull)
                return usage();
            maxSize = u32(v);
            // Skips past the option and its value, so the input and output paths follow.
            at = 4;
        } else if (argc != 4) {
            return usage();
        }
        return unpack(argv[at], argv[at + 1], maxSize);
    }
    if (command == "info" && argc == 3)
        return info(argv[2]);
    return usage();
}
