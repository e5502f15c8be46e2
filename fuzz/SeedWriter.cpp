// Writes the harnesses' seed inputs with the project's own writers and
// encoders: fuzz_seeds <folder> fills <folder>/<harness>/. Run it again when
// a format changes and commit the result (fuzz/seeds/).
#define QX_AUDIO_FIXTURES_OGG
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qx/app/StartupState.h"
#include "qx/compression/Compression.h"
#include "qx/engine/renderer/AssetCache.h"
#include "qx/engine/resource/FileUtils.h"
#include "qx/fs/FileFunctions.h"
#include "qx/fs/MemoryFileSystem.h"
#include "qx/json/BinaryJson.h"
#include "qx/loc/LocStr.h"
#include "tests/qx/audio/AudioFixtures.h"
#include "tests/qx/compression/Fixtures.h"
#include "tests/qx/engine/renderer/ImageFixtures.h"
#include "tests/pibwren/online/MessageWriter.h"
#include "tests/support/ByteWriter.h"
#include "tools/formats/HiveFormat.h"
#include "tools/formats/SheetFormat.h"
#include "tools/glyph/GlyphFile.h"

namespace {

namespace stdfs = std::filesystem;
using qx::test::ByteWriter;

// The seed folder from the command line; every put writes below it, so main sets it before any
// writer runs.
stdfs::path gRoot;

// Writes bytes to <root>/<harness>/<name>, creating the harness folder first; trunc makes a second
// run replace a seed of the same name instead of appending to it.
void put(const std::string& harness, const std::string& name, const std::string& bytes) {
    const stdfs::path folder = gRoot / harness;
    stdfs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Byte vectors from the encoders are copied into a string and go through the same writer.
void put(const std::string& harness, const std::string& name, const std::vector<u8>& bytes) {
    put(harness, name, std::string(bytes.begin(), bytes.end()));
}

// ------------------------------------------------------------------ data files

void hive() {
    tools::hive::Hive h;
    std::string error;
    // The text gives each value kind its own line, a string with an escaped tab, and a namespace
    // with no values, so the encoded file holds each of them.
    tools::hive::parseText("string root.name = \"pib\\tw\"\n"
                           "real root.game.speed = 1.5\n"
                           "integer root.game.lives = 3\n"
                           "bool root.game.music = true\n"
                           "namespace root.empty\n",
                           h, error);
    put("hive", "game.bcfg", tools::hive::encode(h));
}

void loc() {
    tools::sheet::Sheet sheet;
    sheet.languages = {"de", "en"};
    // Each record holds one text per language, in the order of languages; one key is a bare number
    // rather than a hashed name, and one English text is empty.
    sheet.records = {{qx::loc::hashKey("title"), {u"Titel", u"Title"}},
                     {qx::loc::hashKey("empty"), {u"leer", u""}},
                     {5, {u"f\u00fcnf", u"five"}}};
    put("loc", "menu.loc", tools::sheet::encode(sheet));
}

void binjson() {
    auto files = qx::fs::MemoryFileSystem::create(qx::fs::MemoryFileSystem::TEST_ID);
    const auto save = [&](const std::string& name, const Json::Value& value) {
        {
            // The file handle lives only in this block, so it is gone before the memory file
            // system's contents are copied out.
            qx::fs::FilePtr file = qx::fs::open(name, qx::fs::MODE_WRITE, qx::fs::MemoryFileSystem::TEST_ID);
            qx::json::saveBinaryJson(value, file, "PIBW", 4, 1);
        }
        put("binjson", name, files->contents(name));
    };
    Json::Value small;
    small["a"] = 7;
    small["b"] = "text";
    save("small.sav", small);
    Json::Value large;
    // Twelve entries with values 2^40 up to 2^51, all past 32 bits; together they make the file
    // long enough to be compressed, unlike small.sav.
    for (int i = 0; i < 12; ++i) large["d"]["level" + std::to_string(i)] = qx::json::toJson(u64(1) << (40 + i));
    save("compressed.sav", large);  // long enough to be compressed
}

// Alpha is filled row by row, width * height bytes: 40 where x + y is a multiple of 3, else 255;
// e.g. (0,0) gives 40, (1,0) 255, (2,1) 40.
qx::tools::glyph::GlyphImage glyphImage(u16 code, u16 width, u16 height, s16 descent, u16 advance) {
    qx::tools::glyph::GlyphImage g;
    g.code = code;
    g.width = width;
    g.height = height;
    g.descent = descent;
    g.advance = advance;
    for (u16 y = 0; y < height; ++y)
        for (u16 x = 0; x < width; ++x) g.alpha.push_back(u8((x + y) % 3 ? 255 : 40));
    return g;
}

void glyph() {
    // One file per depth, 8 and 4; 'g' is 7 high with a descent of 2, every other glyph 6 high
    // with none.
    for (u16 depth : {u16(8), u16(4)}) {
        qx::tools::glyph::GlyphFileData data;
        data.pointSize = 8;
        data.depth = depth;
        for (u16 c : {u16('H'), u16('e'), u16('l'), u16('o'), u16('X'), u16('?'), u16('g')})
            data.glyphs.push_back(glyphImage(c, 4, c == 'g' ? 7 : 6, c == 'g' ? 2 : 0, 5));
        std::vector<u8> bytes;
        qx::tools::glyph::writeGlyphFile(data, bytes);
        put("glyph", "depth" + std::to_string(depth) + ".glyph", bytes);
    }
}

void compression() {
    using namespace qx::compression;
    // Each encoder writes into the shared out buffer and returns its size; write copies those
    // bytes before the next call overwrites them, and a size of 0 writes nothing.
    const auto source = qx::compression::test::levelLike(600);
    std::vector<u8> out(source.size() + 8);
    const auto write = [&](const char* name, u32 size) {
        if (!size) return;
        const std::vector<u8> block(out.begin(), out.begin() + size);
        put("compression", name, block);
        // Stored blocks go only to the compression harness; blocks of every other type also seed
        // the incremental harness.
        if (getCompressionType(block.data()) != TypeStored) put("incremental", name, block);
    };
    write("stored.bin", storeUncompressed(source.data(), u32(source.size()), out.data()));
    write("lz.bin", compressLZ(source.data(), u32(source.size()), out.data(), false));
    write("lz-extended.bin", compressLZ(source.data(), u32(source.size()), out.data(), true));
    write("huffman8.bin", compressHuffman(source.data(), u32(source.size()), out.data(), false));
    write("huffman4.bin", compressHuffman(source.data(), u32(source.size()), out.data(), true));
    write("rl.bin", compressRL(source.data(), u32(source.size()), out.data()));
}

// ------------------------------------------------------------------ audio

void audio() {
    using namespace qx::audio::test;
    const std::vector<s16> mono = sine(300);
    std::vector<s16> stereo;
    // Stereo interleaves each sample with its negation, so the two channels differ.
    for (s16 s : mono) stereo.insert(stereo.end(), {s, s16(-s)});
    put("wav", "pcm16-mono.wav", wavPcm16(1, 8000, mono));
    put("wav", "pcm16-stereo.wav", wavPcm16(2, 8000, stereo));
    Bytes eight;
    // 8-bit samples are the high byte shifted to unsigned: 0x1234 gives 0x12 + 128 = 146, and -256
    // gives -1 + 128 = 127.
    for (s16 s : mono) eight.push_back(u8((s >> 8) + 128));
    put("wav", "pcm8.wav", wavPcm8(1, 8000, eight));
    put("wav", "ima-mono.wav", wavImaMono(mono, 65).bytes);

    // Both depths use the first 100 sine samples in two channels; at 8 bits the right channel
    // stays at 128, at 16 bits it is the left one negated.
    for (s32 bits : {8, 16}) {
        WiiveSpec spec;
        spec.channels = 2;
        spec.bits = bits;
        spec.blockLength = 32;
        spec.samples.resize(2);
        for (s16 s : std::vector<s16>(mono.begin(), mono.begin() + 100)) {
            spec.samples[0].push_back(bits == 8 ? (s >> 8) + 128 : s);
            spec.samples[1].push_back(bits == 8 ? 128 : -s);
        }
        put("wiive", "stereo" + std::to_string(bits) + ".wiive", wiiveFile(spec));
    }
    put("qxadpcm", "mono.qxadpcm", qxadpcmFile({mono}).bytes);
    // The second channel is the first one reversed.
    put("qxadpcm", "stereo.qxadpcm", qxadpcmFile({mono, std::vector<s16>(mono.rbegin(), mono.rend())}).bytes);
    put("ogg", "mono.ogg", oggSine(1, 8000, 400));

    put("sndsettings", "game.xgs", "qxsnd-settings 1\n# categories\ncategory Effects\ncategory Ambient 0.8\n");
    put("soundbank", "sfx.xsb",
        "qxsnd-soundbank 1\n# cues\ncue jump category=Effects limit=2 waves=a,b\n"
        "cue forest_falls category=Ambient loop waves=a\n");
    // The second wave line has a doubled space, a trailing space and a CRLF ending.
    put("wavebank", "sfx.xwb", "qxsnd-wavebank 1\n# waves\nwave a w.wav\nwave b  w.wav \r\n");
    put("playlist", "music.qxim", "# intro then the body\nroot=audio/;\nw.wav\nloop:\nw.wav\ngoto loop\n");
}

// ------------------------------------------------------------------ images and resources

void images() {
    using qx::engine::renderer::testing::ddsBytes;
    using qx::engine::renderer::testing::pngBytes;
    std::vector<u32> argb(4 * 3);
    // Twelve pixels (4 x 3) with alpha 0x80 and every colour byte i * 0x15, e.g. i = 2 gives
    // 0x802A2A2A; the largest, 11 * 0x15 = 231, never carries into the next byte.
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0x80000000u | u32(i * 0x151515);
    std::vector<u8> rgb;
    for (u32 p : argb) rgb.insert(rgb.end(), {u8(p >> 16), u8(p >> 8), u8(p)});
    // The stb writers hand over output in pieces; each piece is appended to the string passed as
    // context.
    const auto collect = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    std::string tga, bmp, jpg;
    stbi_write_tga_to_func(collect, &tga, 4, 3, 3, rgb.data());
    stbi_write_bmp_to_func(collect, &bmp, 4, 3, 3, rgb.data());
    stbi_write_jpg_to_func(collect, &jpg, 4, 3, 3, rgb.data(), 80);
    // The image and texture harnesses get the same five images.
    for (const char* harness : {"image", "texture"}) {
        put(harness, "small.png", pngBytes(4, 3, argb));
        put(harness, "small.tga", tga);
        put(harness, "small.bmp", bmp);
        put(harness, "small.jpg", jpg);
        put(harness, "small.dds", ddsBytes(4, 3, 0, argb));
    }
    put("dds", "plain.dds", ddsBytes(4, 3, 0, argb));
    // Two copies of the pixels make the two slices of the volume; plain.dds passes a depth of 0.
    std::vector<u32> volume(argb);
    volume.insert(volume.end(), argb.begin(), argb.end());
    put("dds", "volume.dds", ddsBytes(4, 3, 2, volume));
}

// A curve record: a zero word, the default value, the key count, then three floats per key.
ByteWriter curveRecord(f32 def, const std::vector<std::array<f32, 3>>& keys) {
    ByteWriter w;
    w.u32v(0).f32v(def).s32v(s32(keys.size()));
    for (const auto& k : keys) w.f32v(k[0]).f32v(k[1]).f32v(k[2]);
    return w;
}

void resources() {
    using qx::engine::AssetID;
    using qx::engine::RESOURCE_HEADER_SIZE;
    // Playback clock, a node transform, a texture matrix.
    ByteWriter controllers;
    controllers.f32v(0).f32v(10).u32v(1).s32v(2);
    // Nine curves keyed at 0 and 10, the last three (i 6 to 8) defaulting to 1, the rest to 0;
    // then five more keyed at 0 and 5, the first two defaulting to 1.
    for (int i = 0; i < 9; ++i) controllers.append(curveRecord(i >= 6 ? 1.0f : 0.0f, {{0, 0, 0}, {10, 5, 0.5f}}));
    controllers.f32v(10);
    for (int i = 0; i < 5; ++i) controllers.append(curveRecord(i < 2 ? 1.0f : 0.0f, {{0, 0, 1}, {5, 90, 0}}));
    put("controllers", "clock-transform-texture.key", controllers.bytes);

    // Animations: one alone, one whose child is the second animation ("b").
    const AssetID second("b", "fuzz");
    for (bool withChild : {false, true}) {
        ByteWriter w;
        w.zeros(RESOURCE_HEADER_SIZE).f32v(0).f32v(10).u32v(1).s32v(2);
        // The child is named by the name and namespace hashes of "b" in "fuzz"; zeros mean no
        // child.
        w.u32v(withChild ? second.nameHash : 0).u32v(withChild ? second.namespaceHash : 0).u32v(0).u32v(0);
        for (int i = 0; i < 9; ++i) w.append(curveRecord(i == 0 ? 2.0f : (i >= 6 ? 1.0f : 0.0f), {{0, 1, 0}}));
        put("animation", withChild ? "with-child.ean" : "alone.ean", w.bytes);
    }

    // A material of two stages, one texture matrix and its controller.
    ByteWriter m;
    // The name is written as its length, 4, then the text "mat1", followed by the stage count.
    m.zeros(RESOURCE_HEADER_SIZE).u16v(4).text("mat1").u32v(2);
    for (u32 stage = 0; stage < 2; ++stage) {
        const AssetID texture("tex" + std::to_string(stage), "fuzz");
        // Each stage names its texture, tex0 or tex1 in "fuzz", by hashes, and carries its own
        // stage index.
        m.u32v(texture.nameHash).u32v(texture.namespaceHash).u32v(2).u32v(2).zeros(8).u32v(stage).u32v(0).u32v(stage);
    }
    m.u8v(10).u8v(20).u8v(30).u8v(40).u8v(255).u8v(0).u8v(0).u8v(255).zeros(4).u8v(0).u8v(0).u8v(255).u8v(255);
    m.f32v(8.0f).s32v(3).s32v(-1).u32v(0);
    m.u32v(1).f32v(1).f32v(1).f32v(0).f32v(0).f32v(0);
    m.u32v(1).u32v(0);
    // Five controller values: the first two 1, the third 45, the last two 0.
    for (int c = 0; c < 5; ++c) m.u32v(0).f32v(c == 2 ? 45.0f : (c < 2 ? 1.0f : 0.0f)).s32v(0);
    m.s32v(1).s32v(5);
    put("material", "two-stages.ema", m.bytes);

    put("startup", "running.rec", qx::app::StartupState::buildRecord(3, 7, qx::app::StartupState::STEP_RUNNING));
    put("startup", "shutdown.rec", qx::app::StartupState::buildRecord(2, 9, qx::app::StartupState::STEP_SHUTDOWN));

    ByteWriter ids;
    // Two dotted names, one per line.
    ids.text("fx.shaders\nlevels.world1\n");
    put("assetid", "namespace.txt", ids.bytes);
}

// ------------------------------------------------------------------ text readers

void texts() {
    put("keybindings_xml", "keys.xml",
        "<?xml version=\"1.0\"?>\n<keybindings>\n  <action name=\"jump\">\n"
        "    <key controller=\"keyboard\" code=\"w\"/>\n    <key controller=\"keyboard\" code=\"VK_SPACE\"/>\n"
        "    <key controller=\"mouse\" code=\"left\"/>\n  </action>\n</keybindings>\n");
    // Leading spaces with a sign, an exponent, a comma-separated pair and a hex prefix each seed a
    // different number form.
    put("number", "integer.txt", "  -42");
    put("number", "real.txt", "1.5e3");
    put("number", "range.txt", "0.25,4");
    put("number", "hex.txt", "0x1F");
    put("utf8", "mixed.txt", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9D\x84\x9E");
    put("utf8", "invalid.txt", "ok\xC3(\xED\xA0\x80\xF4\x90\x80\x80");
    // The stat names and the achievement match what startOnlineOn reads ("deaths", "time",
    // "ACH_A"), so those reads find values.
    put("stats", "stats.json",
        "{\"stats\": {\"deaths\": 12, \"time\": 3.5},\n"
        " \"achievements\": {\"ACH_A\": {\"achieved\": true, \"name\": \"First\", \"desc\": \"Do it\"}}}\n");
    put("online_settings", "online_settings.json",
        "{\n  \"persona_name\": \"Pib Fan\",\n  \"groups\": [103582791429521408, \"42\"],\n"
        "  \"language\": \"german\",\n  \"running\": true\n}\n");
}

} // namespace

// ------------------------------------------------------------------ network messages

void messages() {
    using namespace pibwren::online::testing;
    // The seeds of data/config/config.hive, as the harness uses them.
    const u32 messageSeed = 1297303367u, textSeed = 1415936116u;
    // Every message uses the same pair of seeds; the seeds must match the harness's for the
    // message to unscramble.
    put("message", "hello.msg", writeMessage(innerText(u"Hello from Pibwren \u00e9"), messageSeed, textSeed));
    put("message", "empty.msg", writeMessage(innerText(u""), messageSeed, textSeed));
    put("message", "odd_count.msg", writeMessage(innerText(u"Hi", 3), messageSeed, textSeed));
    MessageFields longer;
    // The length field is overridden to 0xFFFFFFF0, far more than the message holds.
    longer.length = 0xFFFFFFF0u;
    put("message", "long_length.msg", writeMessage(innerText(u"Hi"), messageSeed, textSeed, longer));
    // Eight bytes, "MSG" and five zeros, scrambled directly, with no text after them.
    put("message", "header_only.msg", scramble(std::string("MSG\0\0\0\0\0", 8), messageSeed));
}

// Exactly one argument, the seed folder, is required; a wrong count prints usage and returns 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <seed folder>\n");
        return 2;
    }
    // The root must be set before the writers, which all build their paths from it; each writer
    // fills its own harness folders.
    gRoot = argv[1];
    hive();
    loc();
    binjson();
    glyph();
    compression();
    audio();
    images();
    resources();
    texts();
    messages();
    return 0;
}
