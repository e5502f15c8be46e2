// The input script of a test run, started as
//
//   QX_INPUT_SCRIPT=run.txt SDL_VIDEODRIVER=offscreen pibwren
//
// One action a line, "FRAME ACTION ARGUMENTS"; blank lines and lines starting
// with '#' are skipped. FRAME counts the frames the host has run (0 is the
// first) and may not go down from one line to the next. Coordinates are
// pixels of the picture, as the screenshots show it; where the window shows
// the picture at another size (fitted in with its shape kept, black bars on
// the other sides) they are mapped into the window through the same
// rectangle, and points past the picture's width or height land on a bar.
//
//   10 key Escape            a key tapped: down at frame 10, up at frame 11
//   10 keydown Left          held from frame 10 (until a keyup)
//   40 keyup Left
//   10 move 440 330          the pointer moves there
//   10 click 440 330         left button down there at frame 10, up at 11
//   10 rightclick 440 330    the same with the right button
//   10 mousedown 440 330 right   pressed (left, right or middle; left when
//   20 mouseup 300 330 right     not given): with moves between, a drag
//   10 wheel -2              wheel steps, up positive
//   10 text "Anna"           typed text, UTF-8; \" and \\ inside quotes
//   10 screenshot shot.bmp   the frame's picture as a BMP file
//   10 quit                  the window is closed
//   10 timeout               the run failed: "frame 10 reached" on stderr and
//                            exit status 124
//
// Key names are SDL's ("Escape", "Return", "Space", "A", "Left", "F1").
// The whole script is checked before the first frame: a malformed line stops
// the program at start with its line number on stderr.
#include "platform/host/InputScript.h"

#include <SDL.h>

#include <algorithm>
#include <sstream>

namespace platform::host {

namespace {

bool readScriptInteger(std::istringstream& in, s64& value) {
    std::string word;
    if (!(in >> word)) return false;
    size_t used = 0;
    try {
        value = std::stoll(word, &used);
    } catch (...) {
        return false;
    }
    return used == word.size();
}

bool readScriptPoint(std::istringstream& in, ScriptAction& action) {
    s64 x = 0, y = 0;
    if (!readScriptInteger(in, x) || !readScriptInteger(in, y)) return false;
    if (x < 0 || y < 0 || x > 65535 || y > 65535) return false;
    action.x = s32(x);
    action.y = s32(y);
    return true;
}

bool readScriptButton(std::istringstream& in, s32& button) {
    std::string name;
    if (!(in >> name) || name == "left") button = SDL_BUTTON_LEFT;
    else if (name == "right") button = SDL_BUTTON_RIGHT;
    else if (name == "middle") button = SDL_BUTTON_MIDDLE;
    else return false;
    return true;
}

std::string restOfScriptLine(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    const size_t first = rest.find_first_not_of(" \t");
    const size_t last = rest.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : rest.substr(first, last - first + 1);
}

// "..." with \" and \\ escapes, nothing after it.
bool unquoteScriptText(const std::string& quoted, std::string& text) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return false;
    text.clear();
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '"') return false;
        if (c == '\\') {
            if (i + 2 >= quoted.size()) return false;
            c = quoted[++i];
            if (c != '"' && c != '\\') return false;
        }
        text += c;
    }
    return true;
}

bool parseScriptLine(const std::string& line, s32 number, std::vector<ScriptAction>& actions, std::string& error) {
    std::istringstream in(line);
    ScriptAction action;
    action.line = number;
    std::string word;
    if (!readScriptInteger(in, action.frame) || action.frame < 0)
        return error = "a frame number comes first", false;
    if (!(in >> word)) return error = "an action follows the frame", false;

    bool needsEnd = true;
    if (word == "key" || word == "keydown" || word == "keyup") {
        const std::string name = restOfScriptLine(in);
        const SDL_Scancode code = SDL_GetScancodeFromName(name.c_str());
        if (name.empty() || code == SDL_SCANCODE_UNKNOWN) return error = "no key \"" + name + "\"", false;
        action.key = s32(code);
        action.kind = word == "keyup" ? ScriptAction::KEY_UP : ScriptAction::KEY_DOWN;
        actions.push_back(action);
        if (word == "key") {
            action.kind = ScriptAction::KEY_UP;
            ++action.frame;
            actions.push_back(action);
        }
        needsEnd = false;
    } else if (word == "move") {
        if (!readScriptPoint(in, action)) return error = "move wants X Y", false;
        action.kind = ScriptAction::MOVE;
        actions.push_back(action);
    } else if (word == "click" || word == "rightclick") {
        if (!readScriptPoint(in, action)) return error = word + " wants X Y", false;
        action.button = word == "click" ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        action.kind = ScriptAction::MOVE;
        actions.push_back(action);
        action.kind = ScriptAction::BUTTON_DOWN;
        actions.push_back(action);
        action.kind = ScriptAction::BUTTON_UP;
        ++action.frame;
        actions.push_back(action);
    } else if (word == "mousedown" || word == "mouseup") {
        if (!readScriptPoint(in, action)) return error = word + " wants X Y", false;
        if (!readScriptButton(in, action.button)) return error = "no button; left, right or middle", false;
        if (word == "mousedown") {
            action.kind = ScriptAction::MOVE;
            actions.push_back(action);
        }
        action.kind = word == "mousedown" ? ScriptAction::BUTTON_DOWN : ScriptAction::BUTTON_UP;
        actions.push_back(action);
    } else if (word == "wheel") {
        s64 steps = 0;
        if (!readScriptInteger(in, steps) || steps < -100 || steps > 100 || steps == 0)
            return error = "wheel wants a step count from -100 to 100, not 0", false;
        action.kind = ScriptAction::WHEEL;
        action.y = s32(steps);
        actions.push_back(action);
    } else if (word == "text") {
        if (!unquoteScriptText(restOfScriptLine(in), action.text) || action.text.empty())
            return error = "text wants one quoted, non-empty text", false;
        action.kind = ScriptAction::TEXT;
        actions.push_back(action);
        needsEnd = false;
    } else if (word == "screenshot") {
        action.text = restOfScriptLine(in);
        if (action.text.empty()) return error = "screenshot wants a file", false;
        action.kind = ScriptAction::SCREENSHOT;
        actions.push_back(action);
        needsEnd = false;
    } else if (word == "quit" || word == "timeout") {
        action.kind = word == "quit" ? ScriptAction::QUIT : ScriptAction::TIMEOUT;
        actions.push_back(action);
    } else {
        return error = "no action \"" + word + "\"", false;
    }
    if (needsEnd && in >> word) return error = "left over: " + word, false;
    return true;
}

} // namespace

bool parseInputScript(const std::string& script, std::vector<ScriptAction>& actions, std::string& error) {
    actions.clear();
    std::istringstream lines(script);
    std::string line;
    s64 lastFrame = 0;
    for (s32 number = 1; std::getline(lines, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string reason;
        const size_t before = actions.size();
        if (!parseScriptLine(line, number, actions, reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            actions.clear();
            return false;
        }
        if (actions[before].frame < lastFrame) {
            error = "line " + std::to_string(number) + ": frame " + std::to_string(actions[before].frame) +
                    " comes after frame " + std::to_string(lastFrame);
            actions.clear();
            return false;
        }
        lastFrame = actions[before].frame;
    }
    // A tap's release may fall after the next line's actions of its frame.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
    return true;
}

} // namespace platform::host
