/*
 * Reads and writes an animation set in two forms: big-endian bytes and a line-based text source.
 * encode and decode walk the same field order: the base path, a 4-byte animation count, then for
 * each animation its name, texture, size, loop flag and start, flip flags and frames of 13 bytes
 * each. Input reads through the bytes in order and records the first shortage with its byte
 * offset. TextParser skips blank and '#' lines, requires 'anim' first and passes each later
 * statement to the animation opened last. toText writes the statements that parseText reads back.
 */
#include "tools/anim/AnimFile.h"

#include <cstdlib>
#include <sstream>

#include "tools/formats/TextUtil.h"

namespace tools::anim {

namespace {

// Appends the low `bytes` bytes of value, most significant first: 0x0102 with bytes 2 gives 0x01
// then 0x02. Any higher bytes are dropped.
void putBE(std::string& out, u32 value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// A two-byte length, then the raw bytes. The text parser keeps texts at 65535 bytes at most, so
// the length fits.
void putString(std::string& out, const std::string& s) {
    putBE(out, static_cast<u32>(s.size()), 2);
    out += s;
}

// Sequential big-endian reader over a byte string that it refers to but does not own, so the
// string must outlive it. Each reader returns false on a shortage and leaves the message in error.
class Input {
public:
    explicit Input(const std::string& bytes) : bytes_(bytes) {}

    bool take(int count, u32& value, const char* what) {
        // pos_ never passes the end, so the subtraction cannot wrap.
        if (bytes_.size() - pos_ < static_cast<size_t>(count))
            return fail(std::string("cut short in ") + what);
        value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | static_cast<u8>(bytes_[pos_++]);
        return true;
    }
    bool s16v(s16& v, const char* what) {
        u32 raw = 0;
        if (!take(2, raw, what))
            return false;
        // Goes through u16 so that 0xFFFF reads back as -1, undoing encode's cast of s16 to u16.
        v = static_cast<s16>(static_cast<u16>(raw));
        return true;
    }
    bool s32v(s32& v, const char* what) {
        u32 raw = 0;
        if (!take(4, raw, what))
            return false;
        v = static_cast<s32>(raw);
        return true;
    }
    bool flag(bool& v, const char* what) {
        u32 raw = 0;
        if (!take(1, raw, what))
            return false;
        v = raw != 0;
        return true;
    }
    // The length prefix and the body are checked separately, so a length larger than the bytes
    // remaining fails before anything is copied.
    bool string(std::string& s, const char* what) {
        u32 length = 0;
        if (!take(2, length, what))
            return false;
        if (bytes_.size() - pos_ < length)
            return fail(std::string("cut short in ") + what);
        s = bytes_.substr(pos_, length);
        pos_ += length;
        return true;
    }
    size_t left() const { return bytes_.size() - pos_; }
    // Appends the current position, so each message names the byte where reading stopped.
    bool fail(const std::string& message) {
        error = message + " at byte " + std::to_string(pos_);
        return false;
    }

    std::string error;

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

// A base-10 whole number that must use the whole string and lie within [min, max]; "12x" and ""
// are refused.
bool number(const std::string& s, long min, long max, long& value) {
    if (s.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 10);
    return *end == '\0' && value >= min && value <= max;
}

class TextParser {
public:
    TextParser(const std::string& text, AnimFile& file, std::string& error)
        : lines_(text::splitAll(text, '\n')), file_(file), error_(error) {}

    // Starts from an empty AnimFile, so a failed parse leaves only what was read so far, not the
    // caller's earlier contents.
    bool run() {
        file_ = AnimFile();
        bool started = false;
        while (next()) {
            const std::string& keyword = args_[0];
            // Only a bare 'anim' line may open the source; any other statement before it fails.
            if (!started) {
                if (keyword != "anim" || args_.size() != 1)
                    return fail("the first statement is 'anim'");
                started = true;
            } else if (keyword == "base") {
                if (!quoted(file_.basePath))
                    return false;
            } else if (keyword == "animation") {
                file_.animations.emplace_back();
                if (!quoted(file_.animations.back().name))
                    return false;
            } else if (file_.animations.empty()) {
                return fail("'" + keyword + "' belongs to an animation");
            } else if (!animationStatement(file_.animations.back())) {
                return false;
            }
        }
        // Reached by an empty or comment-only source.
        if (!started)
            return fail("the first statement is 'anim'");
        if (file_.animations.empty())
            return fail("a set needs at least one animation");
        return true;
    }

private:
    // line_ counts the lines already taken, so once a line is read it equals that line's 1-based
    // number, which fail reports.
    bool next() {
        while (line_ < lines_.size()) {
            current_ = text::trim(lines_[line_++]);
            if (current_.empty() || current_[0] == '#')
                continue;
            args_ = text::words(current_);
            return true;
        }
        return false;
    }

    bool fail(const std::string& message) {
        error_ = "line " + std::to_string(line_) + ": " + message;
        return false;
    }

    // Reads the quoted text after the keyword; nothing but blanks may follow the closing quote.
    bool quoted(std::string& out) {
        const std::string rest = text::trim(current_.substr(args_[0].size()));
        size_t used = 0;
        std::string why;
        if (!text::unquote(rest, out, used, why))
            return fail(why);
        if (used != rest.size())
            return fail("text after the closing quote");
        // encode stores each text length in two bytes.
        if (out.size() > 0xFFFF)
            return fail("a text is at most 65535 bytes");
        return true;
    }

    // A missing argument and a bad one both get the message naming the allowed range.
    bool value(size_t index, long min, long max, long& out, const char* what) {
        if (index >= args_.size() || !number(args_[index], min, max, out))
            return fail(std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max));
        return true;
    }

    bool animationStatement(Animation& a) {
        const std::string& keyword = args_[0];
        long v = 0, w = 0;
        if (keyword == "texture")
            return quoted(a.texture);
        if (keyword == "size") {
            // With exactly three words, value has already set the message, so plain false is
            // returned; any other count reports the usage line.
            if (args_.size() != 3 || !value(1, -32768, 32767, v, "a width") || !value(2, -32768, 32767, w, "a height"))
                return args_.size() == 3 ? false : fail("size WIDTH HEIGHT");
            a.width = static_cast<s16>(v);
            a.height = static_cast<s16>(w);
            return true;
        }
        if (keyword == "loop" || keyword == "loopstart") {
            if (args_.size() != 2 || !value(1, INT32_MIN, INT32_MAX, v, "a loop start"))
                return args_.size() == 2 ? false : fail(keyword + " START");
            // Both keywords store the start, but only 'loop' sets the flag. This is how a start
            // kept on a non-looping animation survives a trip through toText.
            a.loop = keyword == "loop";
            a.loopStart = static_cast<s32>(v);
            return true;
        }
        if (keyword == "flip") {
            if (args_.size() != 2 || (args_[1] != "x" && args_[1] != "y" && args_[1] != "xy"))
                return fail("flip x, flip y or flip xy");
            // 'x' sets only flipX, 'y' only flipY, 'xy' both.
            a.flipX = args_[1] != "y";
            a.flipY = args_[1] != "x";
            return true;
        }
        if (keyword == "frame" || keyword == "frames")
            return frames(a, keyword == "frames");
        return fail("unknown statement '" + keyword + "'");
    }

    // frame DURATION cell N [move DX DY] [offset X Y] [alpha A]
    // frames DURATION cells FIRST-LAST [hold N] [move DX DY] [offset X Y] [alpha A]
    bool frames(Animation& a, bool range) {
        // One Frame is filled from the options and then copied for every cell; the duration range
        // 0 to 255 fits u8.
        Frame f;
        long v = 0, w = 0;
        if (!value(1, 0, 255, v, "a duration"))
            return false;
        f.duration = static_cast<u8>(v);
        long first = 0, last = 0;
        if (args_.size() < 4 || args_[2] != (range ? "cells" : "cell"))
            return fail(range ? "frames DURATION cells FIRST-LAST ..." : "frame DURATION cell N ...");
        if (range) {
            // "2-5" gives first 2 and last 5; a lone "3" is one piece, so first and last are both
            // 3.
            const std::vector<std::string> ends = text::splitAll(args_[3], '-');
            if (ends.size() > 2 || !number(ends[0], 0, 32767, first) ||
                !number(ends.back(), 0, 32767, last) || last < first)
                return fail("cells N or cells FIRST-LAST, FIRST at most LAST");
        } else if (!value(3, -32768, 32767, first, "a cell")) {
            return false;
        } else {
            last = first;
        }
        // hold is accepted only on 'frames'; a 'frame' line always adds one copy.
        long hold = 1;
        // Options follow the cell word in any order; a repeated option overwrites the earlier one.
        for (size_t i = 4; i < args_.size();) {
            const std::string& key = args_[i];
            if (key == "hold" && range) {
                if (!value(i + 1, 1, 1000, hold, "a hold count"))
                    return false;
                i += 2;
            } else if (key == "move" || key == "offset") {
                if (!value(i + 1, -32768, 32767, v, "a pixel value") || !value(i + 2, -32768, 32767, w, "a pixel value"))
                    return false;
                (key == "move" ? f.dx : f.offsetX) = static_cast<s16>(v);
                (key == "move" ? f.dy : f.offsetY) = static_cast<s16>(w);
                i += 3;
            } else if (key == "alpha") {
                if (!value(i + 1, -32768, 32767, v, "an alpha"))
                    return false;
                f.alpha = static_cast<s16>(v);
                i += 2;
            } else {
                return fail("unknown frame field '" + key + "'");
            }
        }
        // Each cell gets hold identical frames: "frames 4 cells 2-3 hold 2" appends cells 2, 2, 3,
        // 3, each shown for 4 ticks.
        for (long cell = first; cell <= last; ++cell) {
            f.cell = static_cast<s16>(cell);
            a.frames.insert(a.frames.end(), static_cast<size_t>(hold), f);
        }
        return true;
    }

    std::vector<std::string> lines_;
    size_t line_ = 0;
    std::string current_;
    std::vector<std::string> args_;
    AnimFile& file_;
    std::string& error_;
};

} // namespace

// The field order must match decode's, field for field.
std::string encode(const AnimFile& file) {
    std::string out;
    putString(out, file.basePath);
    putBE(out, static_cast<u32>(file.animations.size()), 4);
    for (const Animation& a : file.animations) {
        putString(out, a.name);
        putString(out, a.texture);
        // Signed values are stored as their two's-complement bits, and decode casts them back.
        putBE(out, static_cast<u16>(a.width), 2);
        putBE(out, static_cast<u16>(a.height), 2);
        out.push_back(a.loop ? 1 : 0);
        putBE(out, static_cast<u32>(a.loopStart), 4);
        out.push_back(a.flipX ? 1 : 0);
        out.push_back(a.flipY ? 1 : 0);
        putBE(out, static_cast<u32>(a.frames.size()), 4);
        for (const Frame& f : a.frames) {
            out.push_back(static_cast<char>(f.duration));
            // One duration byte, then these six values in this order: 13 bytes a frame.
            for (s16 v : {f.offsetX, f.offsetY, f.dx, f.dy, f.cell, f.alpha})
                putBE(out, static_cast<u16>(v), 2);
        }
    }
    return out;
}

// Fails on any shortage, an animation count of zero or below, or bytes left over; error receives
// Input's message with its byte offset.
bool decode(const std::string& bytes, AnimFile& file, std::string& error) {
    Input in(bytes);
    file = AnimFile();
    s32 count = 0;
    bool ok = in.string(file.basePath, "the base path") && in.s32v(count, "the animation count");
    // An empty set is refused, as parseText also requires at least one animation.
    if (ok && count <= 0)
        ok = in.fail("the animation count " + std::to_string(count) + " is not above 0");
    for (s32 i = 0; ok && i < count; ++i) {
        // 19 bytes is the smallest animation: two 2-byte string lengths (4), width and height (4),
        // loop flag (1), loop start (4), two flip flags (2) and the frame count (4).
        if (in.left() < 19) {
            ok = in.fail("cut short: " + std::to_string(count - i) + " animations are missing");
            break;
        }
        Animation a;
        s32 frames = 0;
        ok = in.string(a.name, "an animation name") && in.string(a.texture, "a texture name") &&
             in.s16v(a.width, "a frame width") && in.s16v(a.height, "a frame height") && in.flag(a.loop, "a loop flag") &&
             in.s32v(a.loopStart, "a loop start") && in.flag(a.flipX, "a flip flag") && in.flag(a.flipY, "a flip flag") &&
             in.s32v(frames, "a frame count");
        // Each frame needs 13 bytes, so a count above left/13 cannot be satisfied; with 40 bytes
        // left, at most 3 frames fit.
        if (ok && (frames < 0 || static_cast<size_t>(frames) > in.left() / 13))
            ok = in.fail("the frame count " + std::to_string(frames) + " of \"" + a.name + "\" does not fit");
        for (s32 k = 0; ok && k < frames; ++k) {
            Frame f;
            u32 duration = 0;
            ok = in.take(1, duration, "a frame") && in.s16v(f.offsetX, "a frame") && in.s16v(f.offsetY, "a frame") &&
                 in.s16v(f.dx, "a frame") && in.s16v(f.dy, "a frame") && in.s16v(f.cell, "a frame") &&
                 in.s16v(f.alpha, "a frame");
            f.duration = static_cast<u8>(duration);
            a.frames.push_back(f);
        }
        file.animations.push_back(std::move(a));
    }
    // The data must end exactly after the last animation.
    if (ok && in.left() != 0)
        ok = in.fail(std::to_string(in.left()) + " bytes left over");
    if (!ok)
        error = in.error;
    return ok;
}

bool parseText(const std::string& text, AnimFile& file, std::string& error) {
    return TextParser(text, file, error).run();
}

// Values equal to the reader's defaults are left out. A frame has no move or offset when both
// parts are 0 and no alpha when it is -1, and there is no flip line when neither flag is set.
std::string toText(const AnimFile& file) {
    std::ostringstream out;
    out << "anim\n";
    out << "base " << text::quote(file.basePath) << "\n";
    for (const Animation& a : file.animations) {
        out << "\nanimation " << text::quote(a.name) << "\n";
        out << "  texture " << text::quote(a.texture) << "\n";
        out << "  size " << a.width << " " << a.height << "\n";
        if (a.loop)
            out << "  loop " << a.loopStart << "\n";
        else if (a.loopStart != 0)
            out << "  loopstart " << a.loopStart << "\n";
        if (a.flipX || a.flipY)
            out << "  flip " << (a.flipX ? "x" : "") << (a.flipY ? "y" : "") << "\n";
        for (const Frame& f : a.frames) {
            // Cast so that the u8 duration prints as a number, not a character. Each frame gets
            // its own 'frame' line, so a 'frames' range in the source comes back written out in
            // full.
            out << "  frame " << static_cast<int>(f.duration) << " cell " << f.cell;
            if (f.dx != 0 || f.dy != 0)
                out << " move " << f.dx << " " << f.dy;
            if (f.offsetX != 0 || f.offsetY != 0)
                out << " offset " << f.offsetX << " " << f.offsetY;
            if (f.alpha != -1)
                out << " alpha " << f.alpha;
            out << "\n";
        }
    }
    return out.str();
}

} // namespace tools::anim
