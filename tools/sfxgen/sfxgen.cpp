// sfxgen: synthesises the game's sounds from readable sources.
//   sfxgen bank SOURCE.sfxbank OUTDIR   OUTDIR/NAME.xsb, NAME.xwb, NAME/<cue>.wav
//   sfxgen tune SOURCE.tune OUT.ogg [--playlist OUT.qxim ROOT]
//                                       the tune as Ogg Vorbis, with a playlist
//                                       that loops it (ROOT: the folder of OUT.ogg
//                                       as the game names it, e.g. "audio/music/")
//   sfxgen dump SOURCE                  what a source holds and how long it plays
#include <filesystem>
#include <iostream>

#include "tools/formats/ToolMain.h"
#include "tools/sfxgen/Sfx.h"

namespace {

const char* const HELP =
    "usage: sfxgen bank SOURCE.sfxbank OUTDIR\n"
    "       sfxgen tune SOURCE.tune OUT.ogg [--playlist OUT.qxim ROOT]\n"
    "       sfxgen dump SOURCE\n";

// The Vorbis quality passed to oggFile for every tune this tool encodes.
constexpr f32 OGG_QUALITY = 0.1f;

// tools::writeFile takes a string, so the encoded bytes are copied into one; the result is
// writeFile's success.
bool write(const std::string& path, const std::vector<u8>& bytes) {
    return tools::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// Exit status 1 covers failed reads, parses and writes; bad usage exits with 2 from main instead.
int fail(const std::string& message) {
    std::cerr << "sfxgen: " << message << "\n";
    return 1;
}

// The file name without its folder and last extension, e.g. "sounds/ui.sfxbank" gives "ui", which
// names every output of a bank.
std::string stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Nothing is written unless the whole source parses; the WAVs go into OUTDIR/NAME, and the wave
// bank is told NAME as its wave folder, which matches because the .xwb sits in OUTDIR beside that
// folder.
int bank(const std::string& source, const std::string& text, const std::string& outDir) {
    tools::sfx::Bank bank;
    std::string error;
    if (!tools::sfx::parseBank(text, bank, error))
        return fail(source + ": " + error);
    const std::string name = stem(source);
    std::filesystem::create_directories(outDir + "/" + name);
    // Each cue gets the next seed in source order (1, 2, 3, ...), so every cue's noise differs yet
    // rebuilds identically; reordering cues changes which noise each one gets.
    u32 seed = 1;
    for (const tools::sfx::Cue& cue : bank.cues) {
        const std::string path = outDir + "/" + name + "/" + cue.name + ".wav";
        if (!write(path, tools::sfx::wavFile(tools::sfx::renderCue(cue, bank.rate, seed++), bank.rate)))
            return fail("cannot write " + path);
    }
    // The bank texts are written only after every WAV succeeded, so a failed WAV leaves no new
    // .xsb or .xwb.
    if (!tools::writeFile(outDir + "/" + name + ".xsb", tools::sfx::soundBankText(bank)) ||
        !tools::writeFile(outDir + "/" + name + ".xwb", tools::sfx::waveBankText(bank, name)))
        return fail("cannot write the banks of " + name + " in " + outDir);
    return 0;
}

// The tune is rendered mono, hence 1 channel; the header says an empty result means the encoder
// refused the channels or the rate, and with one channel the message blames the rate.
int tune(const std::string& source, const std::string& text, const std::string& out, const std::string& playlist,
         const std::string& root) {
    tools::sfx::Tune tune;
    std::string error;
    if (!tools::sfx::parseTune(text, tune, error))
        return fail(source + ": " + error);
    const std::vector<u8> ogg = tools::sfx::oggFile(tools::sfx::renderTune(tune), 1, tune.rate, OGG_QUALITY);
    if (ogg.empty())
        return fail(source + ": the Vorbis encoder refuses rate " + std::to_string(tune.rate));
    if (!write(out, ogg))
        return fail("cannot write " + out);
    // With ROOT "audio/music/" and OUT "x/theme.ogg", the playlist sets root=audio/music/; then a
    // "loop" label, the bare file name "theme.ogg" and "goto loop", so the game replays the file
    // endlessly.
    if (!playlist.empty()) {
        const std::string file = std::filesystem::path(out).filename().string();
        if (!tools::writeFile(playlist, "# Made by sfxgen.\nroot=" + root + ";\nloop:\n" + file + "\ngoto loop\n"))
            return fail("cannot write " + playlist);
    }
    return 0;
}

// Tries the source as a bank first and as a tune second; both parsers write into the same error
// string.
int dump(const std::string& source, const std::string& text) {
    std::string error;
    tools::sfx::Bank bank;
    tools::sfx::Tune tune;
    if (tools::sfx::parseBank(text, bank, error)) {
        std::cout << "bank " << stem(source) << ", " << bank.rate << " Hz, " << bank.cues.size() << " cues\n";
        // Lengths come from rendering each cue with seed 1 and dividing samples by the rate, e.g.
        // 11025 samples at 22050 Hz print 0.5 s.
        for (const tools::sfx::Cue& cue : bank.cues)
            std::cout << cue.name << (cue.loop ? " (loop)" : "") << " " << cue.category << " "
                      << f32(tools::sfx::renderCue(cue, bank.rate, 1).size()) / f32(bank.rate) << " s\n";
        return 0;
    }
    if (tools::sfx::parseTune(text, tune, error)) {
        std::cout << "tune " << stem(source) << ", " << tune.rate << " Hz, " << tune.tempo << " bpm"
                  << (tune.loop ? ", loops" : "") << ", "
                  << f32(tools::sfx::renderTune(tune).size()) / f32(tune.rate) << " s\n";
        for (const tools::sfx::Voice& voice : tune.voices)
            std::cout << "voice " << voice.name << ": " << voice.notes.size() << " notes\n";
        return 0;
    }
    return fail(source + ": neither a bank nor a tune (" + error + ")");
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << HELP;
        return 0;
    }
    // argc counts the program name: bank needs exactly SOURCE and OUTDIR (4), dump only SOURCE
    // (3), and tune 4 or, with "--playlist" as argv[4], 7.
    const bool ok = (command == "bank" && argc == 4) || (command == "dump" && argc == 3) ||
                    (command == "tune" && (argc == 4 || (argc == 7 && std::string(argv[4]) == "--playlist")));
    if (!ok) {
        std::cerr << HELP;
        return 2;
    }
    std::string text;
    // The source is read before dispatching, so an unreadable file fails every command the same
    // way.
    if (!tools::readFile(argv[2], text))
        return fail(std::string("cannot read ") + argv[2]);
    if (command == "bank")
        return bank(argv[2], text, argv[3]);
    if (command == "tune")
        return tune(argv[2], text, argv[3], argc == 7 ? argv[5] : "", argc == 7 ? argv[6] : "");
    return dump(argv[2], text);
}
