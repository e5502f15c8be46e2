// Compiles a particle trigger from its XML form into the binary ".trigger"
// the game reads, and dumps a binary trigger back as XML.
#include "qx/engine/particles/TriggerFile.h"
#include "qx/fs/MemoryFileSystem.h"
#include "tools/formats/ToolMain.h"
#include "tools/trigger/TriggerWriter.h"

#include <iostream>

using namespace qx;
using engine::particles::TriggerData;

namespace {

// Adjacent string literals, including the TOOLS_PAIRS_HELP macro, join into one help text; the
// example fields it shows are read by the XML reader, not checked here.
const char* kHelp =
    "usage: triggertool compile XML TRIGGER [XML TRIGGER ...]   compile XML triggers into binary .trigger files\n"
    "       triggertool dump TRIGGER [XML]    write a binary trigger back as XML (to stdout without XML)\n"
    TOOLS_PAIRS_HELP
    "\n"
    "XML form (see tools/trigger/TriggerFormat.md):\n"
    "  <ParticleTrigger>\n"
    "    <GameEvent name=\"pib_land\" max_particles=\"200\"/>\n"
    "    <ParticleEmitter max_particles=\"50\" x=\"0\" y=\"-8\">   y grows downwards\n"
    "      <Texture filename=\"fx/spark.png\"/>                 below textures/\n"
    "      <Emission type=\"burst\" particles=\"20\" lifetime=\"0\"/>\n"
    "      <ParticleLife min=\"0.5\" max=\"1\"/>  <Size min_start=\"8\" .../>  ...\n"
    "    </ParticleEmitter>\n"
    "  </ParticleTrigger>\n"
    "An effect needs a GameEvent name; texture names stay below textures/ (no '..', not absolute).\n"
    "Blend modes: \"add\" or alpha. Animations give frames per second.\n";

// The readers work on a file system: the text goes into one held in memory.
std::shared_ptr<fs::MemoryFileSystem> memory(const std::string& bytes) {
    // Static, so every call returns the same file system and puts its input under the same name
    // "in", which both handlers then open through TEST_ID.
    static auto files = fs::MemoryFileSystem::create();
    files->addFile("in", bytes);
    return files;
}

// Fails with a message on unreadable XML, a missing event name or a texture outside textures/;
// otherwise the writer's own error (such as an oversize text) is passed back.
bool compile(const std::string& text, std::string& bytes, std::string& error) {
    auto files = memory(text);
    TriggerData data;
    if (!engine::particles::readTriggerXmlFile("in", fs::MemoryFileSystem::TEST_ID, data)) {
        error = "not an XML file";
        return false;
    }
    if (data.eventName.empty()) {
        error = "no GameEvent name";
        return false;
    }
    for (size_t i = 0; i < data.settings.size(); ++i) {
        const auto& s = data.settings[i];
        // An emitter with max_particles of zero or less only warns and skips its texture check,
        // but it stays in data and is still written to the binary.
        if (s.maxParticles <= 0) {
            std::cerr << "triggertool: emitter " << i << " has max_particles " << s.maxParticles
                      << " and makes nothing\n";
            continue;
        }
        if (!engine::particles::isDataRelativePath(s.textureFile)) {
            error = "emitter " + std::to_string(i) + ": texture \"" + s.textureFile +
                    "\" is not a name below textures/";
            return false;
        }
    }
    return tools::trigger::writeTriggerBinary(data, bytes, &error);
}

// Always succeeds: a short or damaged binary still yields XML, with unread fields at their
// defaults, and the error argument is never set.
bool dump(const std::string& bytes, std::string& text, std::string&) {
    auto files = memory(bytes);
    TriggerData data;
    fs::FilePtr file = fs::open("in", 1, fs::MemoryFileSystem::TEST_ID);
    streams::BIFStream in(file);
    // The whole input length is the read limit, so a file that ends early makes the reader return
    // false rather than read past it.
    if (!engine::particles::readTriggerBinary(in, s64(bytes.size()), data))
        std::cerr << "triggertool: the file ends early; missing fields are shown with their defaults\n";
    std::vector<std::string> warnings;
    // Settings the XML form cannot express go to stderr as warnings, not into the output text.
    text = tools::trigger::writeTriggerXml(data, &warnings);
    for (const std::string& w : warnings)
        std::cerr << "triggertool: " << w << "\n";
    return true;
}

} // namespace

int main(int argc, char** argv) { return tools::runTool(argc, argv, kHelp, compile, dump); }
