// Compressed blocks against zlib on the same two inputs: 1 MiB of level-like
// tile bytes (runs and repeated rows) and 1 MiB of text. Throughput is in
// uncompressed bytes per second for every benchmark; the "ratio" counter is
// the block size over the input size.
#include <cctype>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "qx/compression/Compression.h"

namespace {

using Bytes = std::vector<u8>;
// Both inputs are exactly 1 MiB, so their throughputs compare directly.
constexpr size_t InputSize = 1u << 20;

// A fixed-seed linear congruential generator, so every run builds byte-for-byte the same inputs.
struct Lcg {
    u32 state;
    u32 next() {
        // The 32-bit wrap-around of the unsigned arithmetic is the modulus.
        state = state * 1664525u + 1013904223u;
        // The low bits of a power-of-two-modulus generator repeat with short periods, so only the
        // top 24 bits are returned.
        return state >> 8;
    }
};

// Rows of 64 tiles: open air, ground and wall runs, platforms, scattered
// items, with many rows repeating an earlier one.
Bytes levelData() {
    Bytes out;
    out.reserve(InputSize + 256);
    Lcg rng{12345};
    while (out.size() < InputSize) {
        const size_t rowStart = out.size();
        // Once eight rows exist, about a third of rows copy one of the previous eight. For
        // example, a draw of 2 copies the row three back, at rowStart - 192.
        if (rowStart >= 64 * 8 && rng.next() % 3 == 0) {
            const size_t from = rowStart - 64 * (1 + rng.next() % 8);
            for (size_t i = 0; i < 64; ++i)
                out.push_back(out[from + i]);
            // Half of the copied rows get one tile changed to a value from 0 to 39, so they are
            // near repeats rather than exact ones.
            if (rng.next() % 2)
                out[rowStart + rng.next() % 64] = u8(rng.next() % 40);
            continue;
        }
        // The row is filled with pieces of 1 to 20 bytes: half runs of air, three in ten runs of a
        // value from 1 to 6, and two in ten a single item from 8 to 47.
        while (out.size() - rowStart < 64) {
            const u32 pick = rng.next() % 10;
            const size_t left = 64 - (out.size() - rowStart);
            size_t n = 1 + rng.next() % 20;
            // A piece is cut to what the row still holds; with 5 bytes left and a draw of 17, only
            // 5 are written, so each row ends at exactly 64.
            if (n > left)
                n = left;
            if (pick < 5)
                out.insert(out.end(), n, 0); // air
            else if (pick < 8)
                out.insert(out.end(), n, u8(1 + rng.next() % 6)); // ground, wall, platform
            else
                out.push_back(u8(8 + rng.next() % 40)); // items, eggs, monsters
        }
    }
    // Trims anything past 1 MiB, so the input size is exact whatever the last row did.
    out.resize(InputSize);
    return out;
}

// Sentences from a vocabulary of a few hundred words with a skewed choice,
// numbers and punctuation.
Bytes textData() {
    static const char* words[] = {
        "the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on", "are",
        "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had", "by", "word",
        "but", "not", "what", "all", "were", "we", "when", "your", "can", "said", "there", "use", "an",
        "each", "which", "she", "do", "how", "their", "if", "will", "up", "other", "about", "out", "many",
        "then", "them", "these", "so", "some", "her", "would", "make", "like", "him", "into", "time", "has",
        "look", "two", "more", "write", "go", "see", "number", "no", "way", "could", "people", "my", "than",
        "first", "water", "been", "call", "who", "oil", "its", "now", "find", "long", "down", "day", "did",
        "get", "come", "made", "may", "part", "over", "new", "sound", "take", "only", "little", "work",
        "know", "place", "year", "live", "me", "back", "give", "most", "very", "after", "thing", "our",
        "just", "name", "good", "sentence", "man", "think", "say", "great", "where", "help", "through",
        "much", "before", "line", "right", "too", "mean", "old", "any", "same", "tell", "boy", "follow",
        "came", "want", "show", "also", "around", "form", "three", "small", "set", "put", "end", "does",
        "another", "well", "large", "must", "big", "even", "such", "because", "turn", "here", "why", "ask",
        "went", "men", "read", "need", "land", "different", "home", "us", "move", "try", "kind", "hand",
        "picture", "again", "change", "off", "play", "spell", "air", "away", "animal", "house", "point",
        "page", "letter", "mother", "answer", "found", "study", "still", "learn", "should", "world",
        "high", "every", "near", "add", "food", "between", "own", "below", "country", "plant", "last",
        "school", "father", "keep", "tree", "never", "start", "city", "earth", "eye", "light", "thought",
        "head", "under", "story", "saw", "left", "few", "while", "along", "might", "close", "something",
        "seem", "next", "hard", "open", "example", "begin", "life", "always", "those", "both", "paper",
        "together", "got", "group", "often", "run", "important", "until", "children", "side", "feet",
        "car", "mile", "night", "walk", "white", "sea", "began", "grow", "took", "river", "four", "carry",
        "state", "once", "book", "hear", "stop", "without", "second", "later", "miss", "idea", "enough",
        "eat", "face", "watch", "far", "really", "almost", "let", "above", "girl", "sometimes", "mountain",
        "cut", "young", "talk", "soon", "list", "song", "being", "leave", "family", "bridge", "crate", "egg"};
    // The number of words in the table.
    const u32 count = sizeof(words) / sizeof(words[0]);
    std::string s;
    s.reserve(InputSize + 64);
    Lcg rng{777};
    bool capital = true;
    while (s.size() < InputSize) {
        // Skewed choice: the product of two uniform draws favours early words.
        const u32 a = rng.next() % count, b = rng.next() % count;
        // Since a and b are at most count - 1, the index is below count. With count 300, a = 150
        // and b = 150 give word 75, while a = 299 and b = 299 give word 298.
        std::string w = words[(u64(a) * b) / count];
        // About one word in 40 becomes a number from 0 to 4999.
        if (rng.next() % 40 == 0)
            w = std::to_string(rng.next() % 5000);
        if (capital && !w.empty())
            w[0] = char(std::toupper(static_cast<unsigned char>(w[0])));
        s += w;
        capital = false;
        // After each word: 7 in 100 end a sentence with ". ", 1 in 100 end a paragraph, 5 in 100
        // add a comma, and the rest add a space.
        const u32 p = rng.next() % 100;
        if (p < 7) {
            s += ". ";
            capital = true;
        } else if (p < 8) {
            s += ".\n\n";
            capital = true;
        } else if (p < 13) {
            s += ", ";
        } else {
            s += ' ';
        }
    }
    // The last word can run past 1 MiB; it is cut off here.
    s.resize(InputSize);
    return Bytes(s.begin(), s.end());
}

// Function-local statics build each input once, on first use, and every benchmark then shares it;
// 0 picks the level data and any other value the text.
const Bytes& input(int which) {
    static const Bytes level = levelData();
    static const Bytes text = textData();
    return which == 0 ? level : text;
}

const char* inputName(int which) { return which == 0 ? "level" : "text"; }

void finish(benchmark::State& state, size_t inputSize, size_t blockSize) {
    // Bytes are counted as uncompressed input per iteration. A 1 MiB input over 100 iterations
    // counts 104857600 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(inputSize));
    // For example, a block of 262144 bytes from a 1 MiB input gives a ratio of 0.25.
    state.counters["ratio"] = double(blockSize) / double(inputSize);
    state.SetLabel(inputName(int(state.range(0))));
}

Bytes lzBlock(const Bytes& in, bool extended) {
    Bytes out(in.size() + 8);
    // compressLZ returns the block's length, which shrinks the buffer to the block itself.
    out.resize(qx::compression::compressLZ(in.data(), u32(in.size()), out.data(), extended));
    return out;
}

void BM_LZEncode(benchmark::State& state) {
    const Bytes& in = input(int(state.range(0)));
    const bool extended = state.range(1) != 0;
    Bytes out(in.size() + 8);
    // Only the last iteration's length reaches the ratio, since every iteration compresses the
    // same input.
    u32 n = 0;
    for (auto _ : state) {
        n = qx::compression::compressLZ(in.data(), u32(in.size()), out.data(), extended);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, in.size(), n);
}
// ArgsProduct runs all four pairings of input (level, text) and extended (off, on).
BENCHMARK(BM_LZEncode)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"input", "extended"})->Unit(benchmark::kMillisecond);

// Times decode(block, out) back to in; an error or different bytes skip the run.
template <typename Decode>
void runDecode(benchmark::State& state, const Bytes& in, const Bytes& block, Decode decode) {
    Bytes out(in.size());
    for (auto _ : state) {
        if (decode(block, out) != qx::compression::Result::Ok)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // The output is checked once, after timing, because every iteration rewrites the same bytes
    // into it.
    if (out != in)
        state.SkipWithError("decoded bytes differ");
    finish(state, in.size(), block.size());
}

void BM_LZDecode(benchmark::State& state) {
    const Bytes& in = input(int(state.range(0)));
    // The block is compressed once before runDecode, so only decoding is timed.
    runDecode(state, in, lzBlock(in, state.range(1) != 0), [](const Bytes& block, Bytes& out) {
        return qx::compression::uncompressLZ(block.data(), block.size(), out.data(), out.size());
    });
}
BENCHMARK(BM_LZDecode)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"input", "extended"})->Unit(benchmark::kMillisecond);

void BM_HuffmanDecode(benchmark::State& state) {
    const Bytes& in = input(int(state.range(0)));
    Bytes block(in.size() + 8);
    block.resize(qx::compression::compressHuffman(in.data(), u32(in.size()), block.data(), false));
    runDecode(state, in, block, [](const Bytes& block, Bytes& out) {
        return qx::compression::uncompressHuffman(block.data(), block.size(), out.data(), out.size());
    });
}
BENCHMARK(BM_HuffmanDecode)->Arg(0)->Arg(1)->ArgName("input")->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate6(benchmark::State& state) {
    const Bytes& in = input(int(state.range(0)));
    // compressBound is zlib's worst-case compressed size for this input, so compress2 always has
    // room.
    Bytes out(compressBound(uLong(in.size())));
    uLongf n = 0;
    for (auto _ : state) {
        // compress2 uses n as the buffer size going in and writes the compressed length back, so
        // it is reset each iteration.
        n = uLongf(out.size());
        compress2(out.data(), &n, in.data(), uLong(in.size()), 6);
        benchmark::DoNotOptimize(out.data());
    }
    finish(state, in.size(), n);
}
BENCHMARK(BM_ZlibDeflate6)->Arg(0)->Arg(1)->ArgName("input")->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& in = input(int(state.range(0)));
    Bytes block(compressBound(uLong(in.size())));
    uLongf n = uLongf(block.size());
    // Level 6 matches the deflate benchmark, so both zlib rows measure the same block.
    compress2(block.data(), &n, in.data(), uLong(in.size()), 6);
    block.resize(n);
    Bytes out(in.size());
    for (auto _ : state) {
        // As with compress2, uncompress overwrites outSize with the bytes produced, so it is reset
        // before each call.
        uLongf outSize = uLongf(out.size());
        if (uncompress(out.data(), &outSize, block.data(), uLong(block.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    if (out != in)
        state.SkipWithError("inflated bytes differ");
    finish(state, in.size(), block.size());
}
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->ArgName("input")->Unit(benchmark::kMillisecond);

} // namespace
