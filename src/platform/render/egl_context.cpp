/*
 * Opens an OpenGL 3.3 core context through EGL with no window or display server, and wraps it as a
 * GlContext. Creation goes step by step from display to initialisation, API, config and context,
 * and the first failure that rules out a context ends it with a reason and a null result. On
 * success the context is already current on the calling thread. It has no default surface, so
 * drawing must go to framebuffer objects.
 */
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include "platform/render/gl_context.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

namespace tg {
namespace {

std::string egl_error_text(EGLint e) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%04x", unsigned(e));
    return buf;
}

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~EglContext() override {
        // EGL puts off destroying a context while it is current, so it is released first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        // The display is never terminated: EGL hands every caller the same display, and terminating
        // it would pull the ground from under other contexts that are still alive in this process.
    }
    bool make_current() override {
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    std::string description() const override {
        // glGetString returns null when no context is current, and a std::string must not be built
        // from null.
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return std::string("offscreen EGL (") + (renderer ? renderer : "unknown renderer") + ")";
    }

private:
    EGLDisplay display_;
    EGLContext context_;
};

}  // namespace

std::unique_ptr<GlContext> create_offscreen_context(std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<GlContext> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // This is an extension entry point, so it is looked up at run time instead of being linked.
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return fail("EGL lacks eglGetPlatformDisplayEXT, so no surfaceless display can be opened");
    EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        return fail("no surfaceless EGL display (error " + egl_error_text(eglGetError()) + ")");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return fail("cannot initialise the surfaceless EGL display (error " + egl_error_text(eglGetError()) + ")");
    // The bound API is per thread and starts as OpenGL ES, so this must come before
    // eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL cannot bind the desktop OpenGL API");
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // The result is not checked because configs stays 0 on failure, which selects the path without
    // a config below.
    eglChooseConfig(display, config_attribs, &config, 1, &configs);
    // Rendering goes to framebuffer objects, so a context without a config serves just as well.
    const EGLint context_attribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context =
        eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attribs);
    if (context == EGL_NO_CONTEXT)
        return fail("cannot create a GL 3.3 core context on EGL (error " + egl_error_text(eglGetError()) + ")");
    // Wrapped before it is made current, so that the early return below destroys the context.
    auto ctx = std::make_unique<EglContext>(display, context);
    if (!ctx->make_current()) return fail("cannot make the offscreen GL context current");
    return ctx;
}

void finish_gl() { glFinish(); }

}  // namespace tg
