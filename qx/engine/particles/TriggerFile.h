#pragma once
// The two forms of a trigger file, read into TriggerData.
//
// Binary ".trigger": little-endian, no signature. s16 name length and the
// event name, s32 budget (-1 none), s16 emitter count, then per emitter a
// block of settings (see tools/trigger/TriggerFormat.md). A file that ends
// early leaves every later field at its default; counts and lengths larger
// than the bytes left end the reading there instead of allocating for them.
//
// XML: a "GameEvent" element with "name" and "max_particles", then
// "ParticleEmitter" elements whose children set one emitter's settings;
// offsets have y upwards negated, animations give frames per second.
#include "qx/code/Types.h"
#include "qx/engine/particles/ParticleEmitter.h"
#include "qx/streams/BinaryStream.h"
#include "qx/xml/XmlReader.h"

#include <string>
#include <vector>

namespace qx::engine::particles {

struct TriggerData {
    std::string eventName;
    s32 budget = -1;  // -1: no budget
    std::vector<EmitterSettings> settings;

    bool operator==(const TriggerData&) const = default;
};

// Reads the binary form from a stream holding size bytes. What is missing
// keeps its default (the game accepts short files); returns whether every
// field was there.
bool readTriggerBinary(streams::BIStream& in, s64 size, TriggerData& out);
// Reads the binary form of a file on a file system; false when it cannot be opened.
bool readTriggerBinaryFile(const std::string& path, s32 fileSystemId, TriggerData& out);

// The XML elements whose attributes are all reals, each attribute with the
// setting it holds (a null attribute ends a shorter list).
struct XmlRealElement {
    const char* element;
    struct {
        const char* attribute;
        f32 EmitterSettings::*field;
    } values[4];
};
extern const XmlRealElement XML_REAL_ELEMENTS[8];

// Reads the XML form token by token. Elements outside a "ParticleEmitter"
// are ignored (except "GameEvent"). A "max_particles" of -1, like a missing
// one, sets no budget.
void readTriggerXml(xml::IXmlReader& reader, TriggerData& out);
// False when the file cannot be opened.
bool readTriggerXmlFile(const std::string& path, s32 fileSystemId, TriggerData& out);

// textureName and textureNamespace from textureFile: "textures/" + file,
// compacted on the file system; the directory with its separators turned
// into "." is the namespace, the file name without extension the name.
void deriveTextureNames(EmitterSettings& settings, s32 fileSystemId);

// Whether a name read from a file stays inside the data folder: not empty,
// not absolute (no leading separator, no drive), no ".." segment.
bool isDataRelativePath(const std::string& path);

} // namespace qx::engine::particles
