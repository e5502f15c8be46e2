#pragma once
// Counts the fragment-shader runs of the OpenGL context current on this
// thread between begin and end, through the driver's pipeline statistics
// (GL_ARB_pipeline_statistics_query, core from OpenGL 4.6; Mesa's llvmpipe
// has it). Everything the driver shades counts, its own passes included
// (the copy of the back buffer to the window at the present).
//
//   qx::test::FragmentCounter counter; // after the device is open
//   if (!counter.supported()) skip;
//   counter.begin(); ...draw and present...; counter.end();
//   const u64 runs = counter.result();
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <cstring>

#include "qx/code/Types.h"

namespace qx::test {

class FragmentCounter {
public:
    // Needs a current context; without one, or without the statistics,
    // supported() is false and the other calls do nothing.
    FragmentCounter() {
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        bool have = major > 4 || (major == 4 && minor >= 6);
        GLint extensions = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
        for (GLint i = 0; i < extensions && !have; ++i) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            have = e && std::strcmp(e, "GL_ARB_pipeline_statistics_query") == 0;
        }
        if (have)
            glGenQueries(1, &query_);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    ~FragmentCounter() {
        if (query_)
            glDeleteQueries(1, &query_);
    }
    FragmentCounter(const FragmentCounter&) = delete;
    FragmentCounter& operator=(const FragmentCounter&) = delete;

    bool supported() const { return query_ != 0; }

    void begin() {
        if (query_)
            glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, query_);
    }
    void end() {
        if (query_)
            glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    }
    // The runs between the last begin and end; waits for the driver to finish them.
    u64 result() const {
        GLuint64 runs = 0;
        if (query_)
            glGetQueryObjectui64v(query_, GL_QUERY_RESULT, &runs);
        return u64(runs);
    }

private:
    GLuint query_ = 0;
};

} // namespace qx::test
