// The text operations of GlyphSet: measuring, line breaking, drawing and
// splitting into pages.
#include "qx/engine/glyph/GlyphSet.h"

#include "qx/str/StringUtils.h"

#include <algorithm>
#include <cstring>

namespace qx::engine::glyph {

// ---------------------------------------------------------------- alignment

namespace {
// Position i holds the name of Alignment(i), so both lookups below depend on this list following
// the enum's order.
constexpr const char* kAlignmentNames[] = {"center", "left", "right", "top", "bottom"};

// The units of a character array up to its first 0 or count (-1: no limit).
std::u16string fromChars(const u16* text, s32 count) {
    // A null pointer gives an empty string; the first 0 unit ends the copy even when count allows
    // more, e.g. {'a','b',0,'c'} with count 4 gives "ab".
    std::u16string out;
    if (!text) return out;
    for (s32 i = 0; (count < 0 || i < count) && text[i] != 0; ++i) out.push_back(char16_t(text[i]));
    return out;
}

// The units of a wide string up to its first 0 or count.
size_t usedLength(const std::u16string& text, s32 count) {
    // A std::u16string may hold 0 units; the text is cut at the first one, then clamped to count
    // when count is not negative, e.g. u"abc" with count 2 gives 2 and with count 10 gives 3.
    size_t n = text.find(u'\0');
    if (n == std::u16string::npos) n = text.size();
    if (count >= 0) n = std::min(n, size_t(count));
    return n;
}
} // namespace

// The match is exact and case-sensitive; an unknown name falls back to center rather than failing.
Alignment getAlignmentFromName(const std::string& name) {
    for (s32 i = 0; i < 5; ++i)
        if (name == kAlignmentNames[i]) return Alignment(i);
    return ALIGN_CENTER;
}

// Values outside 0..4 give "<unknown>" instead of reading past the table.
const char* getAlignmentName(Alignment alignment) {
    const s32 i = s32(alignment);
    return i >= 0 && i < 5 ? kAlignmentNames[i] : "<unknown>";
}

// Center counts as both a horizontal and a vertical alignment.
bool isHorizontalAlignment(Alignment a) { return a == ALIGN_CENTER || a == ALIGN_LEFT || a == ALIGN_RIGHT; }
bool isVerticalAlignment(Alignment a) { return a == ALIGN_CENTER || a == ALIGN_TOP || a == ALIGN_BOTTOM; }

// ---------------------------------------------------------------- measuring

s32 GlyphSet::getAdvance(const Glyph* glyph) const {
    // A null glyph (a space or a blank) moves the pen by the word width alone, with no character
    // spacing added.
    return glyph ? s32(glyph->advance) + charSpacing : s32(wordWidth);
}

// The result is added to the pen before b. It pulls b left by the narrowest horizontal gap between
// the two glyphs' ink, and kerning is added on top. For example, if a has width 6 and advance 6,
// and the tightest shared row has a 3-column gap, then d is 3 when the bearing bound allows it,
// and with no kerning the result is -3.
s32 GlyphSet::getGlyphSpacing(const Glyph* a, const Glyph* b) const {
    if (!a || !b) return 0;
    const s32 wA = a->width, hA = a->height, wB = b->width, hB = b->height;
    const s32 ascA = a->getBaselineRow(), ascB = b->getBaselineRow();
    // wA + wB is the starting bound; any row the walk visits can only lower it.
    s32 gap = wA + wB;
    // Rows aligned at the baseline.
    const s32 common = std::min(ascA, ascB);
    // Two glyphs without columns have no ink to bring together (gap 0 as
    // the walk would find); skip walking their rows.
    if (wA > 0 || wB > 0) {
        // Both row indices start the same distance above the baseline. For example, with ascents
        // 10 and 7, common is 7, so rowA starts at 3 and rowB at 0. The walk stops when either
        // glyph runs out of rows.
        for (s32 rowA = ascA - common, rowB = ascB - common; rowA >= 0 && rowA < hA && rowB >= 0 && rowB < hB;
             ++rowA, ++rowB)
            gap = std::min(gap, a->getRightEmpty(rowA, true) + b->getLeftEmpty(rowB));
    }
    // Overhang is how far a's ink reaches past its advance; that part is already covered, so it is
    // subtracted from the pull.
    const s32 overhang = wA - s32(a->advance);
    s32 d = gap - overhang;
    d = std::min(d, a->getRightBearing(true) + b->getLeftBearing() + 1 - overhang);
    const s32 k = getKerning(a->code, b->code);
    // The pull is never more than a's width, so a glyph with few inked rows cannot drag b back
    // past a's start.
    return d > wA ? k - wA : k - d;
}

// Widths are built up character by character, with the spacing correction applied to each pair,
// and then trimmed by inkWidth. An empty span is 0.
s32 GlyphSet::widthOf(const char16_t* text, size_t count) const {
    if (count == 0) return 0;
    s32 sum = 0;
    const Glyph* previous = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const Glyph* g = getGlyph(u16(text[i]));
        sum += getAdvance(g) + getGlyphSpacing(previous, g);
        previous = g;
    }
    return inkWidth(sum, previous);
}

// The sum already holds the last glyph's advance and character spacing; they are swapped for its
// width less its right bearing. For example, a sum of 20 with width 8, advance 7, spacing 1 and
// bearing 2 gives 20 + 8 - 1 - 7 - 2 = 18. A trailing blank keeps its full word width.
s32 GlyphSet::inkWidth(s32 sum, const Glyph* last) const {
    // The width ends at the last ink column of a final glyph.
    if (!last) return sum;
    return sum + s32(last->width) - charSpacing - s32(last->advance) - last->getRightBearing(false);
}

// The running sum is compared untrimmed, so the last character's advance counts in full, and the
// result can differ from widthOf for that character. For example, with width 10 and sums 4, 8 and
// 12, the result is 2.
s32 GlyphSet::indexAtWidth(const char16_t* text, size_t count, s32 width) const {
    s32 sum = 0;
    const Glyph* previous = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const Glyph* g = getGlyph(u16(text[i]));
        sum += getAdvance(g) + getGlyphSpacing(previous, g);
        previous = g;
        if (sum > width) return s32(i);
    }
    return -1;
}

// Unlike the wide-string forms, this form replaces no custom keys.
s32 GlyphSet::getCharsPixelWidth(const u16* text, s32 count) const {
    const std::u16string s = fromChars(text, count);
    return widthOf(s.data(), s.size());
}

// Keys are replaced before count applies, so count is measured in units of the replaced text.
s32 GlyphSet::getStringPixelWidth(const std::u16string& text, s32 count) const {
    const std::u16string s = replaceCustomKeys(text);
    return widthOf(s.data(), usedLength(s, count));
}

// The height is the set's span from maxAscent to minBottom. It does not depend on the text, so an
// empty string still has it.
math::Point2 GlyphSet::getStringSize(const std::u16string& text, s32 count) const {
    return math::Point2(getStringPixelWidth(text, count), s32(maxAscent) - minBottom);
}

s32 GlyphSet::getCharIndexAtWidth(const u16* text, s32 width) const {
    const std::u16string s = fromChars(text, -1);
    return indexAtWidth(s.data(), s.size(), width);
}

s32 GlyphSet::getCharIndexAtWidth(const std::u16string& text, s32 width) const {
    const std::u16string s = replaceCustomKeys(text);
    return indexAtWidth(s.data(), usedLength(s, -1), width);
}

// For example, with fontHeight 10, lineSpacing 2, maxAscent 12, minBottom -3 and 3 lines: 3*12 - 2
// = 34, plus 2 for the extra ascent and 3 for the depth below the baseline, gives 39. A single
// line is just 12 + 3 = 15.
s32 GlyphSet::getTextHeight(s32 lines) const {
    if (lines <= 0) return 0;
    if (lines == 1) return s32(maxAscent) - minBottom;
    s32 h = lines * (s32(fontHeight) + lineSpacing) - lineSpacing;
    if (maxAscent - s32(fontHeight) > 0) h += maxAscent - s32(fontHeight);
    if (minBottom < 0) h += -s32(minBottom);
    return h;
}

s32 GlyphSet::lineStep() const {
    // A set without height would never advance a line.
    return std::max(s32(fontHeight) + lineSpacing, 1);
}

// ---------------------------------------------------------------- drawing

void GlyphSet::drawSpan(const char16_t* text, size_t count, s32 x, s32 y, TextureLock& target,
                        const ColorRGBA& color) const {
    // A blank moves the pen by the word width and leaves previous null, so the glyph after it gets
    // no spacing correction, which matches how widthOf measures.
    s32 pen = x;
    const Glyph* previous = nullptr;
    const s32 w = target.getWidth(), h = target.getHeight();
    for (size_t i = 0; i < count; ++i) {
        const Glyph* g = getGlyph(u16(text[i]));
        if (!g) {
            pen += wordWidth;
        } else {
            pen += getGlyphSpacing(previous, g);
            const s32 a = s16(getAdvance(g));
            // Glyphs that lie wholly left, right, above or below the target are skipped but still
            // move the pen. y is the baseline, hence the glyph height margin on both sides.
            if (pen > -a && y > -s32(g->height) && pen < w && y < h + s32(g->height)) g->draw(pen, y, target, color);
            pen += a;
        }
        previous = g;
    }
}

// Drawn as given, with no custom key replacement.
void GlyphSet::drawChars(const u16* text, s32 x, s32 y, TextureLock& target, const ColorRGBA& color,
                         s32 count) const {
    const std::u16string s = fromChars(text, count);
    drawSpan(s.data(), s.size(), x, y, target, color);
}

void GlyphSet::drawString(const std::u16string& text, s32 x, s32 y, TextureLock& target, const ColorRGBA& color,
                          s32 count) const {
    const std::u16string s = replaceCustomKeys(text);
    drawSpan(s.data(), usedLength(s, count), x, y, target, color);
}

// ---------------------------------------------------------------- line breaking

GlyphSet::Line GlyphSet::breakLine(const std::u16string& text, size_t from, s32 availableWidth) const {
    // A line runs to the next '\n' when it fits in the width; otherwise it is cut before the
    // overflow. Only the final segment of the text has last set, so a trailing '\n' yields one
    // more empty line.
    Line line;
    line.start = from;
    const size_t feed = text.find(u'\n', from);
    const size_t end = feed == std::u16string::npos ? text.size() : feed;
    const size_t length = end - from;
    const char16_t* p = text.data() + from;
    // A single character wider than the box makes a line of its own.
    if (length > 1 && widthOf(p, length) > availableWidth) {
        // The shortest prefix that is too wide, from one running sum: a
        // prefix's width is the sum up to its end, trimmed to the last ink
        // column of its final glyph.
        size_t i = 0;
        // After the loop, i counts the characters up to and including the first one whose trimmed
        // prefix overflows.
        s32 sum = 0;
        const Glyph* previous = nullptr;
        while (i < length) {
            const Glyph* g = getGlyph(u16(p[i]));
            sum += getAdvance(g) + getGlyphSpacing(previous, g);
            previous = g;
            ++i;
            if (inkWidth(sum, g) > availableWidth) break;
        }
        // The search starts at the overflowing character itself and ignores index 0, so a leading
        // space never gives an empty line. For "ab cd" overflowing at 'd', it finds the space at
        // 2: the length is 2 and the next line starts after the space.
        for (size_t j = i - 1; j >= 1; --j) {
            if (p[j] == u' ') {
                line.length = j;
                line.next = from + j + 1;
                return line;
            }
        }
        // No space to break at: cut before the character that overflows, but
        // always take one character so that the text runs out.
        line.length = std::max<size_t>(i - 1, 1);
        // A broken line never sets last, even when nothing follows, so callers call breakLine
        // again.
        line.next = from + line.length;
        return line;
    }
    // Segments of 0 or 1 units are taken whole without measuring.
    line.length = length;
    if (feed == std::u16string::npos) {
        line.next = text.size();
        line.last = true;
    } else {
        line.next = feed + 1;
    }
    return line;
}

// The first line always counts, even in a box that is too short. Each further line counts only
// while (count + 1) * step fits. With step 12 and height 30 the count is 2, the same number of
// lines drawMultiLineString's loop reaches.
s32 GlyphSet::countLinesIn(const std::u16string& text, s32 availableWidth, s32 availableHeight) const {
    const s32 step = lineStep();
    s32 count = 0;
    for (size_t pos = 0;;) {
        const Line line = breakLine(text, pos, availableWidth);
        if (count > 0 && (count + 1) * step > availableHeight) break;
        ++count;
        if (line.last) break;
        pos = line.next;
    }
    return count;
}

// The text is not passed through key replacement; the margins shrink the box before counting.
s32 GlyphSet::countLines(const u16* text, Alignment, s32, s32 width, s32 height, s32 marginLeft, s32 marginTop,
                         s32 marginRight, s32 marginBottom) const {
    return countLinesIn(fromChars(text, -1), width - marginLeft - marginRight, height - marginTop - marginBottom);
}

math::PointRect GlyphSet::drawMultiLineString(const std::u16string& rawText, TextureLock& target,
                                              const ColorRGBA& color, Alignment horizontal, Alignment vertical,
                                              s32 offsetY, s32 marginLeft, s32 marginTop, s32 marginRight,
                                              s32 marginBottom) const {
    const std::u16string text = replaceCustomKeys(rawText);
    // Cut at the first 0 unit, so that line breaking never sees it.
    const std::u16string used = text.substr(0, usedLength(text, -1));
    const s32 W = target.getWidth(), H = target.getHeight();
    const s32 availableWidth = W - marginLeft - marginRight;
    const s32 availableHeight = H - marginTop - marginBottom;
    const s32 step = lineStep();
    if (offsetY == NO_OFFSET) offsetY = 0;

    // x starts at the right edge with width 1, so lines pull x to the smallest start and widen the
    // rectangle. When no line is drawn, x stays at W.
    math::PointRect result(W, 0, 1, 1);
    const s32 n = countLinesIn(used, availableWidth, availableHeight);
    // n lines less the spacing after the last one.
    s32 h = n * step - lineSpacing;
    s32 extra = 0;
    // A single centered line gets its height from fontHeight adjusted by xBottom. Every other case
    // adds the ascent above fontHeight and the depth below the baseline, as getTextHeight does.
    if (vertical != ALIGN_CENTER || n != 1) {
        extra = std::max(s32(maxAscent) - s32(fontHeight), 0);
        h += extra;
        if (minBottom < 0) h += -s32(minBottom);
    } else {
        h += -1 - xBottom;
    }
    // Halves use >>, which floors negative values. For example, a height of 50 with h 23 adds 25 -
    // 11 = 14.
    if (vertical == ALIGN_CENTER)
        offsetY += (availableHeight >> 1) - (h >> 1);
    else if (vertical == ALIGN_BOTTOM)
        offsetY += availableHeight - h;
    result.height = h;
    result.position.y = offsetY + marginTop;

    // The first baseline sits fontHeight, plus any extra ascent, below the block's top.
    s32 baseline = marginTop + offsetY + extra + fontHeight;
    s32 drawn = 0;
    for (size_t pos = 0;;) {
        const Line line = breakLine(used, pos, availableWidth);
        const char16_t* p = used.data() + line.start;
        const s32 u = widthOf(p, line.length);
        s32 offset = 0;
        if (horizontal == ALIGN_CENTER)
            offset = (availableWidth - u) / 2;
        else if (horizontal == ALIGN_RIGHT)
            offset = availableWidth - u;
        // A line whose baseline is at or above the top edge is not drawn or counted in the
        // rectangle, but it still uses a slot and moves the baseline down.
        if (baseline > 0) {
            result.width = std::max(result.width, u);
            const s32 x = marginLeft + offset;
            result.position.x = std::min(result.position.x, x);
            drawSpan(p, line.length, x, baseline, target, color);
        }
        baseline += step;
        ++drawn;
        // Same limit as countLinesIn, so no more than the n lines reserved above are drawn.
        if (line.last || (drawn + 1) * step > availableHeight) break;
        pos = line.next;
    }
    return result;
}

void GlyphSet::drawTruncatedString(const std::u16string& rawText, TextureLock& target, const ColorRGBA& color,
                                   Alignment horizontal, Alignment vertical, s32 offsetY, s32 marginLeft,
                                   s32 marginTop, s32 marginRight, s32 marginBottom) const {
    const std::u16string text = replaceCustomKeys(rawText);
    const size_t length = usedLength(text, -1);
    const s32 availableWidth = target.getWidth() - marginLeft - marginRight;
    const s32 availableHeight = target.getHeight() - marginTop - marginBottom;
    const s32 f = widthOf(text.data(), length);
    if (offsetY == NO_OFFSET) offsetY = 0;

    // Center places a fontHeight-tall band in the middle of the box. For example, marginTop 5,
    // height 40 and fontHeight 10 give 5 + 20 - 5 + 10 = 30. Top puts the baseline fontHeight
    // down, and bottom puts it on the box's lower edge.
    s32 baseline = marginTop + offsetY;
    if (vertical == ALIGN_CENTER)
        baseline += (availableHeight >> 1) - (s32(fontHeight) >> 1) + fontHeight;
    else if (vertical == ALIGN_TOP)
        baseline += fontHeight;
    else if (vertical == ALIGN_BOTTOM)
        baseline += availableHeight;

    if (f <= availableWidth) {
        s32 offset = 0;
        if (horizontal == ALIGN_CENTER)
            offset = (availableWidth - f) / 2;
        else if (horizontal == ALIGN_RIGHT)
            offset = availableWidth - f;
        drawSpan(text.data(), length, marginLeft + offset, baseline, target, color);
        return;
    }
    // The dots are measured and drawn as their own span, so no spacing correction links them to
    // the last kept character.
    static const std::u16string dots = u"...";
    const s32 e = widthOf(dots.data(), dots.size());
    size_t kept = length;
    while (kept > 0 && availableWidth - e < widthOf(text.data(), kept)) --kept;
    const s32 keptWidth = widthOf(text.data(), kept);
    s32 offset = 0;
    if (horizontal == ALIGN_CENTER)
        offset = (availableWidth - e - keptWidth) / 2;
    else if (horizontal == ALIGN_RIGHT)
        offset = availableWidth - e - keptWidth;
    drawSpan(text.data(), kept, marginLeft + offset, baseline, target, color);
    drawSpan(dots.data(), dots.size(), marginLeft + offset + keptWidth, baseline, target, color);
}

// Lines are counted without any height limit, and the result is at least 1, even for empty text.
s32 GlyphSet::countWrappedLines(const std::u16string& rawText, s32 width, s32 marginLeft, s32 marginRight) const {
    const std::u16string text = replaceCustomKeys(rawText);
    const std::u16string used = text.substr(0, usedLength(text, -1));
    const s32 availableWidth = width - marginLeft - marginRight;
    s32 count = 0;
    for (size_t pos = 0;;) {
        const Line line = breakLine(used, pos, availableWidth);
        ++count;
        if (line.last) break;
        pos = line.next;
    }
    return count;
}

void GlyphSet::wordWrap(const std::u16string& rawText, std::vector<std::u16string>& lines, s32 width,
                        s32 marginLeft, s32 marginRight) const {
    const std::u16string text = replaceCustomKeys(rawText);
    const s32 availableWidth = width - marginLeft - marginRight;

    std::vector<std::u16string> paragraphs;
    size_t from = 0;
    // A trailing '\n' adds no empty paragraph, and empty text yields no lines at all, while "\n\n"
    // gives two empty lines.
    for (size_t feed; (feed = text.find(u'\n', from)) != std::u16string::npos; from = feed + 1)
        paragraphs.push_back(text.substr(from, feed - from));
    if (from < text.size()) paragraphs.push_back(text.substr(from));

    for (const std::u16string& paragraph : paragraphs) {
        // An empty paragraph still takes a line, so blank lines survive wrapping.
        if (paragraph.empty()) {
            lines.emplace_back();
            continue;
        }
        size_t pos = 0;
        while (pos < paragraph.size()) {
            const char16_t* p = paragraph.data() + pos;
            const size_t remaining = paragraph.size() - pos;
            // The remaining text fits, so it becomes the paragraph's last line.
            if (widthOf(p, remaining) <= availableWidth) {
                lines.emplace_back(p, remaining);
                break;
            }
            s32 f = indexAtWidth(p, remaining, availableWidth);
            // The advances fit while the ink does not: the last character is
            // the one that overflows.
            if (f < 0) f = s32(remaining) - 1;
            s32 g = -1;
            // The search starts at the overflowing character and goes back to index 0.
            for (s32 j = std::min(f, s32(remaining) - 1); j >= 0; --j)
                if (p[j] == u' ') {
                    g = j;
                    break;
                }
            // A space at index 0 is not used, since it would give an empty line; a break drops
            // exactly one space.
            if (g > 0) {
                lines.emplace_back(p, size_t(g));
                pos += size_t(g) + 1;
                continue;
            }
            // No space before the break index. The index counts whole
            // advances, so a first word whose ink fits is kept whole rather
            // than cut.
            size_t wordEnd = size_t(std::max(f, 1));
            while (wordEnd < remaining && p[wordEnd] != u' ') ++wordEnd;
            // The first word is kept whole only when a space follows it and its trimmed ink fits;
            // that space is skipped.
            if (wordEnd < remaining && widthOf(p, wordEnd) <= availableWidth) {
                lines.emplace_back(p, wordEnd);
                pos += wordEnd + 1;
                continue;
            }
            // Cut the word, at least one character per line so that the
            // text runs out.
            const size_t take = size_t(std::max(f, 1));
            // The word is cut before the overflowing character, so for example f = 4 gives a
            // 4-unit line, and the next line starts at that character.
            lines.emplace_back(p, take);
            pos += take;
        }
    }
}

void GlyphSet::splitIntoPages(const std::u16string& text, std::vector<std::u16string>& pages, s32 width,
                              s32 height, s32 marginLeft, s32 marginTop, s32 marginRight, s32 marginBottom,
                              bool countEmptyLines) const {
    // The marker is two units: a backslash then 'p'.
    static const std::u16string marker = u"\\p";
    std::vector<std::u16string> pieces;
    size_t from = 0;
    for (size_t at; (at = text.find(marker, from)) != std::u16string::npos; from = at + marker.size()) {
        const std::u16string piece = text.substr(from, at - from);
        // An empty piece between two markers becomes one space; it wraps to a blank page, which
        // the final pass removes.
        pieces.push_back(piece.empty() ? std::u16string(u" ") : piece);
    }
    // Text after the last marker; a trailing marker adds nothing.
    if (from < text.size()) pieces.push_back(text.substr(from));

    // For example, height 100 with margins 10 and 10 and step 12 gives 80 / 12 = 6 lines; a page
    // always holds at least 1.
    const s32 linesPerPage = std::max((height - marginTop - marginBottom) / lineStep(), 1);
    // Only pages appended by this call are filtered at the end; earlier entries stay untouched.
    const size_t firstNew = pages.size();
    for (const std::u16string& piece : pieces) {
        std::vector<std::u16string> lines;
        wordWrap(piece, lines, width, marginLeft, marginRight);
        std::u16string page;
        s32 count = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::u16string& line = lines[i];
            if (!page.empty()) page += u'\n';
            // Blank lines at the top of a page are left out, but they still use up page lines when
            // countEmptyLines is set. Once the page has text, blank lines are kept.
            if (!page.empty() || !str::isEmptyOrWhitespace(line)) {
                page += line;
                ++count;
            } else if (countEmptyLines) {
                ++count;
            }
            // A page closes when full or at the piece's last line, so each piece starts on a new
            // page.
            if (count >= linesPerPage || i + 1 == lines.size()) {
                pages.push_back(page);
                page.clear();
                count = 0;
            }
        }
        // An empty page pushed here is dropped by the removal below.
        if (lines.empty()) pages.push_back(page);
    }
    // Drops pages of this call that are empty or all whitespace.
    pages.erase(std::remove_if(pages.begin() + std::ptrdiff_t(firstNew), pages.end(),
                               [](const std::u16string& p) { return str::isEmptyOrWhitespace(p); }),
                pages.end());
}

} // namespace qx::engine::glyph
