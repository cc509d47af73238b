#pragma once
// Where GL drawing goes. The renderer draws through whatever context it is given, so the same drawing
// code serves an offscreen run (EGL without any display) and a desktop window (GLFW).
#include <memory>
#include <string>

namespace tg {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes this context current on the calling thread; false when the context is unusable.
    virtual bool make_current() = 0;
    // Shows the finished frame (swaps a window's buffers); offscreen contexts do nothing.
    virtual void present() {}
    // True for contexts with a visible surface whose size comes from the surface itself.
    virtual bool has_surface() const { return false; }
    // Size of the visible surface in pixels; 0 for offscreen contexts, which draw at the screen size
    // the renderer is configured with.
    virtual int surface_width() const { return 0; }
    virtual int surface_height() const { return 0; }
    virtual std::string description() const = 0;
};

// A GL 3.3 core context with no display at all, on Mesa's surfaceless EGL platform (software
// rendering on a headless machine). nullptr with a reason in *error when none can be opened.
std::unique_ptr<GlContext> create_offscreen_context(std::string* error = nullptr);

// Waits until the current context's GL has finished everything asked of it, as a window's buffer
// swap waits for its frame: what an offscreen stand-in for a window calls to present.
void finish_gl();

}  // namespace tg
