#pragma once

#include <cairo.h>

#include "base/colour.h"
#include "base/result.h"
#include "platform/handle.h"

namespace mozaru::platform {

using Surface =
    Handle<cairo_surface_t, cairo_surface_reference, cairo_surface_destroy>;
using Context = Handle<cairo_t, cairo_reference, cairo_destroy>;

// An image surface of width x height, cleared, or what cairo said when it
// refused one (no memory for it, a size beyond its limits), so that no
// caller draws on a surface in error. The error's code is ENOMEM when the
// memory was wanting.
Result<Surface> CreateImageSurface(cairo_format_t format, int width,
                                   int height);
// An image surface over memory that the caller keeps until the surface is
// finished or gone, or why cairo refused it.
Result<Surface> CreateImageSurface(unsigned char* data, cairo_format_t format,
                                   int width, int height, int stride);
// A context that draws on `target`, or why cairo refused it.
Result<Context> CreateContext(cairo_surface_t* target);

// Sets the source to the opaque colour.
void SetColour(cairo_t* cr, Rgb colour);

}  // namespace mozaru::platform
